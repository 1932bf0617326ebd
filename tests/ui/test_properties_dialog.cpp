// The properties dialog's widgets, the data file chooser, the about box, the help viewer
// and the main window's commands that open them.
#include "about_box.h"
#include "acq_data.h"
#include "chart_control.h"
#include "component_factory.h"
#include "data_file_chooser.h"
#include "driver_catalog.h"
#include "help_file.h"
#include "help_viewer.h"
#include "kestrova_sr.h"
#include "main_window.h"
#include "properties_dialog.h"
#include "simulated_components.h"
#include "test_settings.h"
#include "window_rig.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>

#include <memory>

using namespace kestrova;
using C = PropControl;

namespace {

using kestrova::testing::TestSettings;
using kestrova::testing::WindowOptions;
using kestrova::testing::WindowRig;

// Places the data file inside the given folder, so a test that passes its temporary directory
// keeps whatever it writes there and loses it again with the directory.
AppSettings Defaults(const QString& folder) {
    return TestSettings{.fileName = QDir(folder).filePath(QStringLiteral("vantor.dat"))}.Build();
}

/// A dialog over the simulated drivers, as the main window builds it.
struct DialogRig {
    // Member order matters here: the settings' initializer calls dir.path(), so the directory must
    // come first. Members are destroyed in reverse, so the folder is also removed last, after
    // everything that may name a file in it.
    QTemporaryDir dir;
    AppSettings settings = Defaults(dir.path());
    std::shared_ptr<const DriverCatalog> catalog =
        std::make_shared<const DriverCatalog>(DriverCatalog::BuiltIn());
    ComponentFactory factory;
    int helpCalls = 0;
    // Each press of the chooser button appends the path it was asked with here. The answer below
    // is what the hook returns, and an empty optional stands for a cancelled chooser.
    QStringList chooserAsked;
    std::optional<QString> chooserAnswer;
    // Read only while Make() runs, so set it before building the dialog; a dialog already built
    // keeps the value it got.
    bool codeX = false;

    DialogRig() { RegisterSimulatedComponents(factory, *catalog); }

    // Builds a fresh dialog over this rig's settings, which is how tests see commits in
    // rig.settings. The hooks capture this, so the rig has to outlive the dialog; tests declare
    // the rig first for that reason. Changes to the settings that a test wants shown belong before
    // this call, because Load() runs at its end.
    std::unique_ptr<PropertiesDialog> Make() {
        PropertiesHost host;
        host.codeXAvailable = codeX;
        host.enableHistos = [] {};
        host.changeChartDataFormat = [] {};
        PropertiesDialog::Hooks hooks;
        hooks.showHelp = [this] { ++helpCalls; };
        hooks.chooseFile = [this](const QString& current) {
            chooserAsked << current;
            return chooserAnswer;
        };
        auto dialog = std::make_unique<PropertiesDialog>(
            PropertiesParts{settings, host, factory, std::make_unique<KestrovaSR>(catalog), true,
                            QLocale::c()},
            std::move(hooks));
        dialog->Load();
        return dialog;
    }
};

template <class W>
W* Find(QWidget& parent, const char* name) {
    // The search is recursive and matches both the type and the object name, giving null if either
    // differs. Callers mostly use the result at once, so a widget renamed in the dialog must be
    // renamed in these tests too.
    return parent.findChild<W*>(QLatin1String(name));
}

/// A main window with everything real, built as the program builds it, its data and
/// settings files in a folder of its own; with or without the simulated components created
/// by identifier.
WindowOptions Options(bool withLocator, const QString& driver = QStringLiteral("ZB7710")) {
    return {.settings = {.driver = driver},
            .settingsFile = QStringLiteral("settings.ini"),
            .simulatedComponents = withLocator};
}

// Runs `act` on the modal dialog once it is shown, then closes it by its Close button.
void WhenModalShown(const std::function<void(QWidget&)>& act) {
    // The command that opens the dialog blocks in a nested event loop, so this must be called
    // before it: the zero timer then fires inside that loop, with the dialog up. The action is
    // copied into the timer because this function has returned by then, but whatever it captures
    // by reference must live until the dialog closes.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal != nullptr);
        act(*modal);
        // Calling accept() ends the dialog's event loop, and with it the blocked command in the
        // test, which can then check what the action recorded.
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->accept();
        }
    });
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase. Tests build
// their own rigs and objects, so none relies on what an earlier one left behind.
class TestPropertiesDialog : public QObject {
    Q_OBJECT

private slots:
    // Fixes the default locale, so numbers typed or compared as text use a decimal point whatever
    // the machine's regional settings are.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void pagesAndButtonsHaveTheirCaptions();
    void fieldsAreNamedByTheirLabels();
    void tabOrderRunsTopToBottom();
    void widgetsShowTheInterlocks();
    void typedValuesCommitOnEveryWayOfClosing();
    void codePageHiddenWithoutComponent();
    void helpAndFileChooserButtons();
    void chooserAsksBeforeAnExistingFile();
    void aboutBoxShowsTheProgramVersion();
    void helpFileHasContentsAndIndex();
    void helpFileFoundBesideOrInstalled();
    void hiddenPassNormalisesTheSettings();
    void propertiesCommandOpensTheDialog();
    void bothHelpCommandsOpenOneViewer();
    void helpIsUsableBesideTheOpenDialog();
    void accessibilityToggleIsStoredLikeAClick();
    void chooserFilterListsEveryFile();
};

void TestPropertiesDialog::pagesAndButtonsHaveTheirCaptions() {
    DialogRig rig;
    auto dialog = rig.Make();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Properties"));
    // The order is the tab index. Other tests select pages by number, such as 2 for Data Display,
    // 3 for Data Streaming and 4 for Code Generation, so moving a page means changing them as
    // well.
    const QStringList pages{"Data Acquisition", "Data Processing", "Data Display", "Data Streaming",
                            "Code Generation"};
    for (int i = 0; i < pages.size(); ++i) {
        QCOMPARE(dialog->Pages()->tabText(i), pages[i]);
    }
    QCOMPARE(Find<QPushButton>(*dialog, "cmdClose")->text(), QStringLiteral("&Close"));
    QCOMPARE(Find<QPushButton>(*dialog, "cmdHelp")->text(), QStringLiteral("&Help"));
    // Options and boxes read as their captions, each with an access key.
    const QList<std::pair<C, QString>> captions{
        {C::chkDisableDataAcquisition, "Disable data acquisition"},
        {C::chkEnableDataConversion, "Convert data to volts"},
        {C::chkBufferIntervalHisto, "Calculate last buffer interval histogram"},
        {C::optDisplayType2, "Display data at a fixed interval"},
        {C::ChkShowRealTime, "Show real time results"},
        {C::optAsync, "Async write"},
        {C::OptNoBuffer, "Do not use write cache"},
        {C::OptWriteThrough, "Use write through cache"},
        {C::OptRandom, "Random access"},
        {C::ChkDisableDiskStream, "Disable disk streaming"},
        {C::optCodeX2, "Delphi Language"},
    };
    for (const auto& [control, caption] : captions) {
        auto* button = qobject_cast<QAbstractButton*>(dialog->Widget(control));
        // Checked before the ampersand is stripped, since the caption comparison below would pass
        // just as well for a button without an access key.
        QVERIFY(button->text().contains(QLatin1Char('&')));
        QCOMPARE(QString(button->text()).remove(QLatin1Char('&')), caption);
    }
    // Each page reaches every control by its own access key, apart from Close and Help.
    const auto key = [](const QString& text) {
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        return at >= 0 ? text.at(at + 1).toLower() : QChar();
    };
    for (int page = 0; page < dialog->Pages()->count(); ++page) {
        // The list starts afresh for each page, because only one page shows at a time and two
        // pages may share a letter. It is seeded with the keys of Close and Help, which are
        // reachable from every page and so may not be reused on any.
        QList<QChar> keys{QLatin1Char('c'), QLatin1Char('h')};
        for (QWidget* widget : dialog->Pages()->widget(page)->findChildren<QWidget*>()) {
            // Stays empty for widgets that are neither labels nor buttons; the key is then null
            // and the widget is skipped.
            QString text;
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                text = label->text();
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                text = button->text();
            }
            const QChar letter = key(text);
            if (!letter.isNull()) {
                QVERIFY2(!keys.contains(letter), qPrintable(text));
                keys << letter;
            }
        }
    }
}

void TestPropertiesDialog::fieldsAreNamedByTheirLabels() {
    DialogRig rig;
    auto dialog = rig.Make();
    const QList<std::tuple<C, C, QString>> fields{
        {C::lbDriver, C::lstDriver, "Kestrova driver:"},
        {C::lbDevice, C::lstDevice, "Device:"},
        {C::lbSamplingRate, C::txtSamplingRate, "Sampling rate (Hz):"},
        {C::lbSampleNumber, C::txtSampleNumber, "Samples/buffer:"},
        {C::lbBufferNumber, C::txtBufferNumber, "Number of buffers:"},
        {C::lbBufferOverhead, C::txtBufferOverhead, "Overhead/buffer (µs) ="},
        {C::lbSampleOverhead, C::txtSampleOverhead, "Overhead/sample (µs) ="},
        {C::lbFileName, C::txtFileName, "File name:"},
    };
    for (const auto& [labelId, fieldId, caption] : fields) {
        auto* label = qobject_cast<QLabel*>(dialog->Widget(labelId));
        QWidget* field = dialog->Widget(fieldId);
        // The buddy link is what makes a label's access key move the focus to its field.
        QCOMPARE(label->buddy(), field);
        QCOMPARE(QString(label->text()).remove(QLatin1Char('&')).trimmed(), caption);
        // The accessible name is the caption without its ampersand, so a screen reader does not
        // read the marker aloud.
        QCOMPARE(field->accessibleName(), caption);
    }
    // This button is not in the label table above, so it is only required to have some accessible
    // name of its own.
    QVERIFY(!dialog->Widget(C::cmdOpenFile)->accessibleName().isEmpty());
}

void TestPropertiesDialog::tabOrderRunsTopToBottom() {
    DialogRig rig;
    auto dialog = rig.Make();
    const QList<QWidget*> expected{
        dialog->Widget(C::lstDriver),       dialog->Widget(C::lstDevice),
        dialog->Widget(C::txtSamplingRate), dialog->Widget(C::txtSampleNumber),
        dialog->Widget(C::txtBufferNumber), dialog->Widget(C::chkDisableDataAcquisition),
    };
    QWidget* at = expected.first();
    for (QWidget* next : expected.mid(1)) {
        // The focus chain also holds widgets that Tab passes over, such as labels. The loop steps
        // at least once and stops at the next widget that accepts Tab, so the comparison follows
        // what the user's key presses would reach.
        do {
            at = at->nextInFocusChain();
        } while (!(at->focusPolicy() & Qt::TabFocus));
        QCOMPARE(at, next);
    }
    // The two buttons come after the pages.
    QWidget* close = Find<QPushButton>(*dialog, "cmdClose");
    // No skipping here: Help must directly follow Close in the chain.
    QCOMPARE(close->nextInFocusChain(), Find<QPushButton>(*dialog, "cmdHelp"));
}

void TestPropertiesDialog::widgetsShowTheInterlocks() {
    DialogRig rig;
    // Both switches are set before the dialog is built, so the first checks cover the interlocks
    // as applied on loading, and the click further down covers them as applied on a change.
    rig.settings.DisableDataAcquisition = 1;
    rig.settings.DisableDiskStream = 1;
    auto dialog = rig.Make();
    dialog->show();
    QVERIFY(!dialog->Widget(C::txtSamplingRate)->isEnabled());
    QVERIFY(!dialog->Widget(C::lstDriver)->isEnabled());
    // Disabling acquisition greys the sampling rate and the driver but leaves the samples per
    // buffer editable. Likewise the file name field is disabled while its label stays enabled.
    QVERIFY(dialog->Widget(C::txtSampleNumber)->isEnabled());
    QVERIFY(!dialog->Widget(C::txtFileName)->isEnabled());
    QVERIFY(dialog->Widget(C::lbFileName)->isEnabled());
    auto* box = qobject_cast<QCheckBox*>(dialog->Widget(C::chkDisableDataAcquisition));
    QVERIFY(box->isChecked());
    // Clicking goes through the same signals as the user's click, so the fields must come back at
    // once, without the dialog being closed or reloaded.
    box->click();
    QVERIFY(!box->isChecked());
    QVERIFY(dialog->Widget(C::txtSamplingRate)->isEnabled());
    QVERIFY(dialog->Widget(C::lstDevice)->isEnabled());
    // The lists show what the probe let through.
    auto* drivers = qobject_cast<QComboBox*>(dialog->Widget(C::lstDriver));
    QCOMPARE(drivers->count(), 2);
    QCOMPARE(drivers->currentText(), QStringLiteral("ZB7710"));
}

void TestPropertiesDialog::typedValuesCommitOnEveryWayOfClosing() {
    const QList<std::function<void(PropertiesDialog&)>> closers{
        [](PropertiesDialog& d) {
            QTest::mouseClick(Find<QPushButton>(d, "cmdClose"), Qt::LeftButton);
        },
        [](PropertiesDialog& d) { d.close(); },
        [](PropertiesDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
    };
    // A new rig for every way of closing, so a value committed by one cannot make the next one
    // pass.
    for (const auto& close : closers) {
        DialogRig rig;
        auto dialog = rig.Make();
        dialog->show();
        auto* field = qobject_cast<QLineEdit*>(dialog->Widget(C::txtSampleNumber));
        field->selectAll();
        // Typed key by key so that the field sees real edits. The value is a fraction on purpose:
        // 13.5 must be stored as the whole number 14. Rounding half up and rounding half to even
        // both give 14, so this case does not tell them apart.
        QTest::keyClicks(field, QStringLiteral("13.5"));
        auto* option = qobject_cast<QRadioButton*>(dialog->Widget(C::optDisplayType1));
        dialog->Pages()->setCurrentIndex(2);
        option->click();
        QCOMPARE(rig.settings.DisplayType, 1);  // at the click
        close(*dialog);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(rig.settings.SampleNumber, 14);
    }
}

void TestPropertiesDialog::codePageHiddenWithoutComponent() {
    DialogRig rig;
    auto hidden = rig.Make();
    // The tab is hidden, not removed, so index 4 stays valid in both cases.
    QVERIFY(!hidden->Pages()->isTabVisible(4));
    QCOMPARE(hidden->Pages()->currentIndex(), 0);
    // The flag reaches a dialog only through Make(), hence a second dialog. Its page is visible,
    // yet the Delphi option on it is still disabled.
    rig.codeX = true;
    auto shown = rig.Make();
    QVERIFY(shown->Pages()->isTabVisible(4));
    QVERIFY(!shown->Widget(C::optCodeX2)->isEnabled());
}

void TestPropertiesDialog::helpAndFileChooserButtons() {
    DialogRig rig;
    // Not a usable path, which shows that the chooser is handed the field's text exactly as it
    // stands and that cancelling leaves that text alone.
    rig.settings.FileName = QStringLiteral("not/a valid:path?");
    auto dialog = rig.Make();
    dialog->show();
    QTest::mouseClick(Find<QPushButton>(*dialog, "cmdHelp"), Qt::LeftButton);
    QCOMPARE(rig.helpCalls, 1);

    auto* chooser = Find<QPushButton>(*dialog, "cmdOpenFile");
    auto* field = qobject_cast<QLineEdit*>(dialog->Widget(C::txtFileName));
    // Brings the Data Streaming page forward, so that the mouse click lands on a button that is
    // showing.
    dialog->Pages()->setCurrentIndex(3);
    QTest::mouseClick(chooser, Qt::LeftButton);  // cancelled
    QCOMPARE(rig.chooserAsked, QStringList({"not/a valid:path?"}));
    QCOMPARE(field->text(), QStringLiteral("not/a valid:path?"));
    // QLineEdit::clear() does not emit textEdited. Typing a character and deleting it does, ending
    // with an empty text, just as when a user empties the field. The cancelled chooser must then
    // leave it empty and not bring the earlier path back.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("x"));
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::mouseClick(chooser, Qt::LeftButton);  // an empty field, cancelled again
    QCOMPARE(field->text(), QString());
    rig.chooserAnswer = QStringLiteral("/data/run.dat");
    QTest::mouseClick(chooser, Qt::LeftButton);
    QCOMPARE(field->text(), QStringLiteral("/data/run.dat"));
    // The chosen path has so far only been checked in the field; accepting the dialog must carry
    // it into the settings.
    dialog->accept();
    QCOMPARE(rig.settings.FileName, QStringLiteral("/data/run.dat"));
}

void TestPropertiesDialog::chooserAsksBeforeAnExistingFile() {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("old.dat"));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    const QString fresh = dir.filePath(QStringLiteral("new.dat"));

    QStringList shownAt;
    QStringList asked;
    // Scripted replies, one taken for each time the chooser opens. takeFirst() needs a non-empty
    // list, so each scenario must supply as many answers as the openings it expects.
    QList<std::optional<QString>> answers;
    bool confirm = false;
    DataFileChooser::Prompts prompts;
    prompts.pickFile = [&](const QString& initial) {
        shownAt << initial;
        return answers.takeFirst();
    };
    prompts.confirmOverwrite = [&](const QString& path) {
        asked << path;
        return confirm;
    };

    answers = {std::nullopt};
    QCOMPARE(DataFileChooser::Choose(QStringLiteral("start.dat"), prompts), std::nullopt);
    QCOMPARE(shownAt, QStringList({"start.dat"}));
    QVERIFY(asked.isEmpty());

    // Declining the existing file opens the chooser again at it; a new name is taken.
    shownAt.clear();
    // Traced: the chooser opens at start.dat and returns the existing file, the overwrite question
    // gets false, the chooser opens again at the existing file and returns the new name. That name
    // is not on disk, so no second question is asked.
    answers = {existing, fresh};
    QCOMPARE(DataFileChooser::Choose(QStringLiteral("start.dat"), prompts),
             std::optional<QString>(fresh));
    QCOMPARE(shownAt, QStringList({"start.dat", existing}));
    QCOMPARE(asked, QStringList({existing}));

    confirm = true;
    answers = {existing};
    QCOMPARE(DataFileChooser::Choose(QString(), prompts), std::optional<QString>(existing));
    // The file was written with "keep me", which is 7 bytes; a chooser that opened it for writing
    // would have truncated it to 0.
    QVERIFY(QFileInfo(existing).size() == 7);  // choosing never touches the file
}

void TestPropertiesDialog::aboutBoxShowsTheProgramVersion() {
    QCOMPARE(AboutBox::VersionText(1, 0, 62), QStringLiteral("Version 1.0.62"));
    // A two-digit part shows that the numbers are joined as they are, without padding.
    QCOMPARE(AboutBox::VersionText(2, 10, 7), QStringLiteral("Version 2.10.7"));
    AboutBox box;
    QCOMPARE(box.windowTitle(), QStringLiteral("About Torvane"));
    QCOMPARE(Find<QLabel>(box, "lbVersion")->text(), QStringLiteral("Version 1.0.62"));
    QCOMPARE(Find<QLabel>(box, "Label1_0")->text(),
             QStringLiteral("Kestrova Application Simulator"));
    QVERIFY(!Find<QLabel>(box, "picIcon")->pixmap().isNull());
    box.show();
    QTest::mouseClick(Find<QPushButton>(box, "OKButton"), Qt::LeftButton);
    QVERIFY(!box.isVisible());
}

void TestPropertiesDialog::helpFileHasContentsAndIndex() {
    QFile file(QStringLiteral(KESTROVA_HELP_FILE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    const auto contents = HelpViewer::ContentsOf(html);
    QStringList sections;
    for (const auto& entry : contents) {
        // Level 0 marks the main sections; entries at deeper levels are left out of this
        // comparison but still count in the viewer's list below.
        if (entry.level == 0) {
            sections << entry.title;
        }
    }
    QCOMPARE(sections,
             QStringList({"What the program measures", "The statistics", "The settings",
                          "Histograms and exports", "The simulated drivers and drivers.ini",
                          "The limits of the figures"}));
    const auto index = HelpViewer::IndexOf(html);
    // A lower bound only, so entries can be added to the help text without touching this test.
    QVERIFY(index.size() > 40);
    bool found = false;
    for (const auto& entry : index) {
        found = found || (entry.word == QLatin1String("drivers.ini") && entry.anchor == "drivers");
    }
    QVERIFY(found);

    HelpViewer viewer;
    QVERIFY(viewer.OpenFinder(QStringLiteral(KESTROVA_HELP_FILE)));
    // The list has one row for each contents entry, whatever its level.
    QCOMPARE(viewer.Contents()->count(), static_cast<int>(contents.size()));
    QVERIFY(!viewer.Browser()->toPlainText().isEmpty());
    // A missing file makes the call return false, but the viewer must still replace the page it
    // was showing with a message saying so.
    QVERIFY(!viewer.OpenFinder(QStringLiteral("/nonexistent/Torvane.hlp")));
    QVERIFY(viewer.Browser()->toPlainText().contains(QStringLiteral("cannot be read")));
}

void TestPropertiesDialog::helpFileFoundBesideOrInstalled() {
    QTemporaryDir prefix;
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("share/kestrova-simulator")));
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    // Neither: the path beside the program, for the viewer to say what is missing.
    QCOMPARE(HelpFilePath(bin), QDir(bin).filePath(QStringLiteral("Torvane.hlp")));
    const QString installed =
        prefix.filePath(QStringLiteral("share/kestrova-simulator/Torvane.hlp"));
    // The installed copy goes in first and alone, to prove that it is found at all. Adding the
    // copy beside the program afterwards then shows which of the two wins.
    QVERIFY(QFile::copy(QStringLiteral(KESTROVA_HELP_FILE), installed));
    QCOMPARE(HelpFilePath(bin), installed);
    const QString beside = QDir(bin).filePath(QStringLiteral("Torvane.hlp"));
    QVERIFY(QFile::copy(QStringLiteral(KESTROVA_HELP_FILE), beside));
    QCOMPARE(HelpFilePath(bin), beside);
}

void TestPropertiesDialog::hiddenPassNormalisesTheSettings() {
    // A stale driver no longer makes every start fail.
    WindowRig stale(Options(true, QStringLiteral("ZB9999")));
    QCOMPARE(stale.data.Settings.Driver, QStringLiteral("ZB7710"));
    QCOMPARE(stale.data.Settings.Device, 0);
    QVERIFY(!stale.window->CodeXAvailable());
    // The pass gave the histogram commands their state.
    QVERIFY(stale.window->Action(UiCommand::MenuHistoBufInterval)->isEnabled());

    // Without the locator no driver is listed, and the driver is stored empty.
    WindowRig bare(Options(false));
    QCOMPARE(bare.data.Settings.Driver, QString());
}

void TestPropertiesDialog::propertiesCommandOpensTheDialog() {
    WindowRig app(Options(true));
    QString shown;
    WhenModalShown([&](QWidget& modal) {
        shown = modal.objectName();
        auto* field = modal.findChild<QLineEdit*>(QStringLiteral("txtSamplingRate"));
        field->setText(QStringLiteral("250"));
        // setText() does not emit textEdited, so the signal is sent by hand to make the change
        // count as the user's typing.
        Q_EMIT field->textEdited(field->text());
    });
    // Returns only after the helper has accepted the dialog, so the settings can be checked on the
    // next lines.
    app.window->Action(UiCommand::MenuProperties)->trigger();
    QCOMPARE(shown, QStringLiteral("frmProps"));
    QCOMPARE(app.data.Settings.SamplingRate, 250);

    // The helper serves a single dialog, so it is armed again before the toolbar opens the second
    // one.
    WhenModalShown([&](QWidget& modal) { shown = modal.objectName(); });
    app.window->OnToolbarKey(QStringLiteral("Properties"));
    QCOMPARE(shown, QStringLiteral("frmProps"));
}

void TestPropertiesDialog::bothHelpCommandsOpenOneViewer() {
    WindowRig app(Options(true));
    // The viewer does not exist until a help command first asks for it.
    QVERIFY(app.window->Help() == nullptr);
    app.window->findChild<QAction*>(QStringLiteral("mnu_HelpContents"))->trigger();
    HelpViewer* viewer = app.window->Help();
    QVERIFY(viewer != nullptr);
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->windowModality(), Qt::NonModal);
    QVERIFY(viewer->HelpFile().endsWith(QStringLiteral("Torvane.hlp")));
    QVERIFY(viewer->Contents()->count() > 0);  // found beside the program
    // Closing must only hide the viewer. The same pointer is compared and used again below, after
    // the dialog's Help button has brought the window back.
    viewer->close();

    WhenModalShown([&](QWidget& modal) {
        QTest::mouseClick(modal.findChild<QPushButton*>(QStringLiteral("cmdHelp")), Qt::LeftButton);
    });
    app.window->ShowProperties();
    QCOMPARE(app.window->Help(), viewer);
    QVERIFY(viewer->isVisible());
}

// The dialog blocks the main window only: the help its Help button opens beside it takes
// the user's clicks (delivered as the window system delivers them, so that a blocked
// window drops them) while the main window's still do nothing.
void TestPropertiesDialog::helpIsUsableBesideTheOpenDialog() {
    WindowRig app(Options(true));
    app.window->show();
    // Starts at a value no row has, so the test fails if the action never gets as far as the
    // click.
    int pickedRow = -1;
    WhenModalShown([&](QWidget& modal) {
        QCOMPARE(modal.windowModality(), Qt::WindowModal);
        QTest::mouseClick(modal.findChild<QPushButton*>(QStringLiteral("cmdHelp")), Qt::LeftButton);
        HelpViewer* viewer = app.window->Help();
        QVERIFY(viewer != nullptr && viewer->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        QListWidget* contents = viewer->Contents();
        QVERIFY(contents->count() > 2);
        // Selects a row other than the one about to be clicked. Ending on row 2 can then only come
        // from the click getting through.
        contents->setCurrentRow(0);
        const QRect row = contents->visualItemRect(contents->item(2));
        // The row's rectangle is in the coordinates of the list's viewport, while the click is
        // sent to the whole window, so the point has to be mapped first.
        QTest::mouseClick(viewer->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          contents->viewport()->mapTo(viewer, row.center()));
        pickedRow = contents->currentRow();

        auto* toolbar = app.window->findChild<QToolBar*>(QStringLiteral("Toolbar1"));
        QWidget* start = toolbar->widgetForAction(app.window->Action(UiCommand::ToolStart));
        // Aimed at the middle of the Start button. If the main window were not blocked, this would
        // start a run, which the last check of the test would notice.
        QTest::mouseClick(app.window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          start->mapTo(app.window.get(), start->rect().center()));
    });
    app.window->ShowProperties();
    QCOMPARE(pickedRow, 2);
    QVERIFY(!app.controller.IsRunning());
}

// A check box or option toggled through the accessibility interface (voice control, some
// screen readers) is shown and stored as a click would be, interlocks included.
void TestPropertiesDialog::accessibilityToggleIsStoredLikeAClick() {
    DialogRig rig;
    // Each starting value is the opposite of what the toggles below should leave behind, so a
    // toggle that changed nothing cannot pass.
    rig.settings.OverlappedWrite = true;
    rig.settings.DisableDiskStream = 0;
    rig.settings.DisplayType = 0;
    rig.settings.AddCPUOverhead = 0;
    auto dialog = rig.Make();
    dialog->show();
    const auto toggle = [](QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible != nullptr && accessible->actionInterface() != nullptr);
        QAccessibleActionInterface* actions = accessible->actionInterface();
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        actions->doAction(QAccessibleActionInterface::toggleAction());
    };
    const auto checked = [&](C control) {
        return qobject_cast<QAbstractButton*>(dialog->Widget(control))->isChecked();
    };
    toggle(dialog->Widget(C::optSync));
    // The two write options exclude each other: checking one through the accessibility interface
    // must also uncheck the other, although nothing toggled that one directly.
    QVERIFY(checked(C::optSync) && !checked(C::optAsync));
    toggle(dialog->Widget(C::optDisplayType2));
    QCOMPARE(rig.settings.DisplayType, 2);  // at once, as its click stores it
    toggle(dialog->Widget(C::chkAddCPUOverhead));
    toggle(dialog->Widget(C::ChkDisableDiskStream));
    QVERIFY(!dialog->Widget(C::txtFileName)->isEnabled());  // its interlock followed
    dialog->accept();
    QCOMPARE(rig.settings.OverlappedWrite, false);
    QCOMPARE(rig.settings.DisplayType, 2);
    QCOMPARE(rig.settings.AddCPUOverhead, 1);
    QCOMPARE(rig.settings.DisableDiskStream, 1);
}

// The filter keeps its caption "*.*" and lists every file, names without a dot too.
void TestPropertiesDialog::chooserFilterListsEveryFile() {
    QTemporaryDir dir;
    // Only one name has a dot. Matched literally as a wildcard, "*.*" needs a dot and would hide
    // run1, so the pattern behind the caption has to be wider than the caption suggests.
    for (const char* name : {"run1", "run.dat"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QFileDialog dialog;
    DataFileChooser::SetUp(dialog, dir.filePath(QStringLiteral("run.dat")));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Specify a data file name"));
    // This object name, like listView below, belongs to Qt's own widget-based file dialog. A
    // native dialog has no such children, and the null checks would fail.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types != nullptr);
    QCOMPARE(types->count(), 1);
    QCOMPARE(types->currentText(), QStringLiteral("*.*"));
    dialog.show();
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(list != nullptr);
    const auto listed = [list] {
        QStringList names;
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row) {
            names << list->model()->index(row, 0, root).data().toString();
        }
        // Sorting makes the result independent of the view's order. The dot sorts before the digit
        // 1, hence run.dat ahead of run1 in the expected list.
        names.sort();
        return names;
    };
    // The file dialog's model reads the folder in the background, so the list may still be empty
    // just after show(); the comparison is retried until it matches or times out.
    QTRY_COMPARE(listed(), QStringList({"run.dat", "run1"}));
}

// Supplies main() with the application object that widgets need. The include after it brings in
// the generated meta-object code, required here because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_MAIN(TestPropertiesDialog)
#include "test_properties_dialog.moc"
