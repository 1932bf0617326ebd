/*
 * Builds the five settings pages as Qt widgets and keeps them in step with a PropertiesForm, which
 * holds the actual state. A click or list choice goes through a signal to the form, and Sync()
 * then copies the form's states back into the widgets with their signals blocked; typed text goes
 * to the form without that copy back. Both directions meet in m_widgets, which Add() fills while
 * the pages are built and Sync() walks. The constructor only builds: Load() has to open the form
 * and fill the widgets before the dialog is of use, and done() closes the form.
 */
#include "properties_dialog.h"

#include "data_file_chooser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrova {

namespace {

using C = PropControl;

// What a screen reader says for a control named by a caption with an access key.
QString Spoken(const QString& caption) {
    // Removes each "&" that no other "&" follows, so "D&evice:" becomes "Device:" and a doubled
    // "&&" leaves one literal "&". Trimming drops the end blank of captions such as
    // "Overhead/b&uffer (µs) = ".
    QString text = caption;
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text.trimmed();
}

QGroupBox* Frame(const char* name, const QString& caption, QWidget* parent) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QLatin1String(name));
    return frame;
}

// The form keeps a check box as 0 (off), 1 (on) or 2 (partial), which differs from Qt's own
// numbering, where partial is 1 and checked is 2. Sync() does the reverse mapping, so the two must
// change together.
int CheckValue(Qt::CheckState state) {
    switch (state) {
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

PropertiesDialog::PropertiesDialog(PropertiesParts parts, Hooks hooks, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_form(std::move(parts)),
      m_hooks(std::move(hooks)) {
    // Without a chooser from the caller, the dialog uses DataFileChooser. An empty showHelp is
    // left empty, and the Help button tests for it when clicked.
    if (!m_hooks.chooseFile) {
        m_hooks.chooseFile = [this](const QString& current) {
            return DataFileChooser::Choose(current, DataFileChooser::Dialogs(this));
        };
    }
    setObjectName(QStringLiteral("frmProps"));
    setWindowTitle(QStringLiteral("Properties"));
    // It blocks the window it belongs to (the main window), not the help viewer that its
    // Help button opens beside it; without an owner it blocks the whole program.
    setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    Build();
}

PropertiesDialog::~PropertiesDialog() = default;

// Registers a widget under its control, which is what lets Sync() and Widget() find it. The array
// holds plain pointers: the widgets belong to their Qt parents. The concrete type is returned so
// that callers can connect its signals without a cast.
template <class W>
W* PropertiesDialog::Add(PropControl control, W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    m_widgets[static_cast<std::size_t>(control)] = widget;
    return widget;
}

// The parent must already have a layout, since the box is added to it here. An ordinary click
// passes through both connections: stateChanged takes the new state and leaves a mark, then
// clicked finds the mark and does nothing.
void PropertiesDialog::AddCheckBox(PropControl control, const char* name, const QString& caption,
                                   QWidget* parent) {
    auto* box = Add(control, new QCheckBox(caption, parent), name);
    parent->layout()->addWidget(box);
    const auto take = [this, control, box] {
        m_form.SetCheckBox(control, CheckValue(box->checkState()));
        Sync();
    };
    // A click changes the state first; a change without a click (the accessibility
    // "Toggle" action) is taken the same way.
    connect(box, &QCheckBox::stateChanged, this, [this, control, take] {
        NoteTakenBeforeClick(control);
        take();
    });
    connect(box, &QCheckBox::clicked, this, [this, control, take] {
        if (!ClickAlreadyTaken(control)) {
            take();
        }
    });
}

// Qt makes radio buttons with the same parent exclude each other, so the parent passed here
// decides which options form a group. As with check boxes, the parent needs its layout first.
void PropertiesDialog::AddOption(PropControl control, const char* name, const QString& caption,
                                 QWidget* parent) {
    auto* option = Add(control, new QRadioButton(caption, parent), name);
    parent->layout()->addWidget(option);
    const auto take = [this, control] {
        m_form.ClickOption(control);
        Sync();
    };
    // When an option comes on, the one that goes off in its frame signals as well: only
    // the one coming on is taken, as its click would be.
    connect(option, &QRadioButton::toggled, this, [this, control, take](bool on) {
        if (on) {
            NoteTakenBeforeClick(control);
            take();
        }
    });
    // Clicking the option that is already on emits clicked() but not toggled(), so there is no
    // mark and the click still reaches the form from here.
    connect(option, &QRadioButton::clicked, this, [this, control, take] {
        if (!ClickAlreadyTaken(control)) {
            take();
        }
    });
}

void PropertiesDialog::NoteTakenBeforeClick(PropControl control) {
    // Sync() shows the form's states with the signals blocked, so what arrives here is
    // the user's change. When a click made it, its clicked() follows at once and finds
    // it taken; the mark is cleared at the next turn of the event loop either way.
    m_takenBeforeClick = control;
    // One pending timer is enough: a second change before it fires replaces the mark and shares
    // the clearing. Without the clearing, a change made without a click would leave its mark
    // behind and swallow the next real click on that control.
    if (!m_clearTakenQueued) {
        m_clearTakenQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_clearTakenQueued = false;
            m_takenBeforeClick.reset();
        });
    }
}

bool PropertiesDialog::ClickAlreadyTaken(PropControl control) {
    // An empty mark compares unequal to every control, so this also covers the case where nothing
    // was noted.
    if (m_takenBeforeClick != control) {
        return false;
    }
    // The mark is good for one click only; the next click on the same control has to count again.
    m_takenBeforeClick.reset();
    return true;
}

// The field must be created with a parent that already has a QGridLayout, because the label is
// given the same parent and both go into that grid. Each call opens a new row, so the order of
// calls is the order on the page.
void PropertiesDialog::AddField(PropControl label, const char* labelName, const QString& caption,
                                PropControl field, const char* fieldName, QWidget* fieldWidget) {
    auto* text = Add(label, new QLabel(caption, fieldWidget->parentWidget()), labelName);
    Add(field, fieldWidget, fieldName);
    // The buddy makes the access key in the label's caption move the focus to the field.
    text->setBuddy(fieldWidget);
    fieldWidget->setAccessibleName(Spoken(caption));
    auto* grid = qobject_cast<QGridLayout*>(fieldWidget->parentWidget()->layout());
    const int row = grid->rowCount();
    grid->addWidget(text, row, 0);
    grid->addWidget(fieldWidget, row, 1);
    if (auto* edit = qobject_cast<QLineEdit*>(fieldWidget)) {
        // textEdited fires for the user's typing but not for setText(), so filling the field from
        // Sync() is not mistaken for input. No Sync() follows: other controls show an effect of
        // the typing only after the next one.
        connect(edit, &QLineEdit::textEdited, this,
                [this, field](const QString& typed) { m_form.SetText(field, typed); });
    }
}

void PropertiesDialog::Build() {
    auto* column = new QVBoxLayout(this);
    // Ties the dialog to its layout's size hint, so the user can't resize it and it follows its
    // content when the tab row changes.
    column->setSizeConstraint(QLayout::SetFixedSize);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("SSTab1"));
    // Every page caption stays in full view: the dialog grows to the tab row instead.
    m_pages->setUsesScrollButtons(false);
    // The order of these calls fixes the page indexes 0 to 4 that are exchanged with the form.
    // Sync() relies on Code Generation being page 4.
    m_pages->addTab(BuildAcquisitionPage(), QStringLiteral("Data Acquisition"));
    m_pages->addTab(BuildProcessingPage(), QStringLiteral("Data Processing"));
    m_pages->addTab(BuildDisplayPage(), QStringLiteral("Data Display"));
    m_pages->addTab(BuildStreamingPage(), QStringLiteral("Data Streaming"));
    m_pages->addTab(BuildCodePage(), QStringLiteral("Code Generation"));
    // Connected after the pages are added, because adding the first tab already makes it current
    // and would otherwise report page 0 to the form.
    connect(m_pages, &QTabWidget::currentChanged, this,
            [this](int page) { m_form.SetCurrentPage(page); });
    column->addWidget(m_pages);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    help->setObjectName(QStringLiteral("cmdHelp"));
    // Keeps Close as the button that Enter presses; an auto-default button would take that role
    // while it has the focus.
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, [this] {
        if (m_hooks.showHelp) {
            m_hooks.showHelp();
        }
    });
    buttons->addWidget(close);
    buttons->addWidget(help);
    column->addLayout(buttons);
}

QWidget* PropertiesDialog::BuildAcquisitionPage() {
    // Created without a parent, like the other pages: addTab() hands it to the tab widget, which
    // then owns it.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    QGroupBox* frame = Frame("frameDataGen", QStringLiteral("Parameters"), page);
    auto* grid = new QGridLayout(frame);
    grid->setColumnMinimumWidth(1, 160);
    auto* drivers = new QComboBox(frame);
    AddField(C::lbDriver, "lbDriver", QStringLiteral("Kestrova &driver:"), C::lstDriver,
             "lstDriver", drivers);
    auto* devices = new QComboBox(frame);
    AddField(C::lbDevice, "lbDevice", QStringLiteral("D&evice:"), C::lstDevice, "lstDevice",
             devices);
    AddField(C::lbSamplingRate, "lbSamplingRate", QStringLiteral("Sampling &rate (Hz):"),
             C::txtSamplingRate, "txtSamplingRate", new QLineEdit(frame));
    AddField(C::lbSampleNumber, "lbSampleNumber", QStringLiteral("Samples/&buffer:"),
             C::txtSampleNumber, "txtSampleNumber", new QLineEdit(frame));
    AddField(C::lbBufferNumber, "lbBufferNumber", QStringLiteral("&Number of buffers:"),
             C::txtBufferNumber, "txtBufferNumber", new QLineEdit(frame));
    // activated fires only for a choice by the user, not when Sync() refills the list or sets its
    // index. The Sync() that follows shows whatever else the form changed in answer to the choice.
    connect(drivers, &QComboBox::activated, this, [this](int index) {
        m_form.SelectDriver(index);
        Sync();
    });
    connect(devices, &QComboBox::activated, this, [this](int index) {
        m_form.SelectDevice(index);
        Sync();
    });
    column->addWidget(frame);
    AddCheckBox(C::chkDisableDataAcquisition, "chkDisableDataAcquisition",
                QStringLiteral("Disable data &acquisition"), page);
    column->addStretch(1);
    return page;
}

QWidget* PropertiesDialog::BuildProcessingPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;

    QGroupBox* options = Frame("Frame2", QStringLiteral("Buffer options"), page);
    auto* optionsColumn = new QVBoxLayout(options);
    AddCheckBox(C::chkEnableDataConversion, "chkEnableDataConversion",
                QStringLiteral("Con&vert data to volts"), options);
    AddCheckBox(C::chkAddCPUOverhead, "chkAddCPUOverhead", QStringLiteral("Add in CPU &overhead"),
                options);
    // AddField() needs a grid on the field's parent, while the group box has a column layout for
    // its check boxes, so the two fields get a container of their own.
    auto* overheads = new QWidget(options);
    auto* grid = new QGridLayout(overheads);
    grid->setContentsMargins(0, 0, 0, 0);
    AddField(C::lbBufferOverhead, "lbBufferOverhead", QStringLiteral("Overhead/b&uffer (µs) = "),
             C::txtBufferOverhead, "txtBufferOverhead", new QLineEdit(overheads));
    AddField(C::lbSampleOverhead, "lbSampleOverhead", QStringLiteral("Overhead/sa&mple (µs) = "),
             C::txtSampleOverhead, "txtSampleOverhead", new QLineEdit(overheads));
    // Both fields get the width of an eleven-character number (four digits, a point, six decimals)
    // plus 12 pixels. Widget() can find them here only because AddField() has just registered
    // them.
    for (C field : {C::txtBufferOverhead, C::txtSampleOverhead}) {
        Widget(field)->setFixedWidth(
            Widget(field)->fontMetrics().horizontalAdvance(QStringLiteral("0000.000000")) + 12);
    }
    optionsColumn->addWidget(overheads);
    optionsColumn->addStretch(1);
    row->addWidget(options);

    QGroupBox* histograms = Frame("Frame1", QStringLiteral("Histogram"), page);
    auto* histogramColumn = new QVBoxLayout(histograms);
    AddCheckBox(C::chkBufferIntervalHisto, "chkBufferIntervalHisto",
                QStringLiteral("Calculate &last buffer interval histogram"), histograms);
    AddCheckBox(C::ChkDiskWriteHisto, "ChkDiskWriteHisto",
                QStringLiteral("Calculate disk &write histogram"), histograms);
    AddCheckBox(C::chkTotalTimeHisto, "chkTotalTimeHisto",
                QStringLiteral("Calculate &total time histogram"), histograms);
    histogramColumn->addStretch(1);
    row->addWidget(histograms);

    column->addLayout(row);
    AddCheckBox(C::ChkDisableBufferProcessing, "ChkDisableBufferProcessing",
                QStringLiteral("Disable data &processing"), page);
    column->addStretch(1);
    return page;
}

QWidget* PropertiesDialog::BuildDisplayPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    QGroupBox* frame = Frame("Frame3", QStringLiteral("Display type"), page);
    // The frame owns this layout, and AddOption() and AddCheckBox() reach it through
    // parent->layout(), so no variable is kept.
    new QVBoxLayout(frame);
    AddOption(C::optDisplayType0, "optDisplayType_0",
              QStringLiteral("Display data when CPU is &idle"), frame);
    AddOption(C::optDisplayType1, "optDisplayType_1",
              QStringLiteral("Display data as soon as it is &ready"), frame);
    AddOption(C::optDisplayType2, "optDisplayType_2",
              QStringLiteral("Display data at a fi&xed interval"), frame);
    AddCheckBox(C::ChkShowRealTime, "ChkShowRealTime", QStringLiteral("Show real time res&ults"),
                frame);
    column->addWidget(frame);
    AddCheckBox(C::chkDisableDataDisplay, "chkDisableDataDisplay",
                QStringLiteral("Disable data &display"), page);
    column->addStretch(1);
    return page;
}

QWidget* PropertiesDialog::BuildStreamingPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    QGroupBox* streaming = Frame("Frame4", QStringLiteral("Streaming options"), page);
    auto* rows = new QVBoxLayout(streaming);

    // Builds one framed choice between two options. The separate frame is needed for the
    // exclusion: with all the options directly in the streaming box, choosing a write mode would
    // switch off the caching choice.
    const auto pair = [this](QWidget* parent, const char* frameName, const QString& caption,
                             C upper, const char* upperName, const QString& upperCaption, C lower,
                             const char* lowerName, const QString& lowerCaption) {
        QGroupBox* frame = Frame(frameName, caption, parent);
        new QVBoxLayout(frame);
        AddOption(upper, upperName, upperCaption, frame);
        AddOption(lower, lowerName, lowerCaption, frame);
        return frame;
    };
    auto* top = new QHBoxLayout;
    top->addWidget(pair(streaming, "frameOverlap", QStringLiteral("Write mode"), C::optSync,
                        "optSync", QStringLiteral("S&ync write"), C::optAsync, "optAsync",
                        QStringLiteral("&Async write")));
    top->addWidget(pair(streaming, "Frame5", QStringLiteral("Caching"), C::OptHasBuffer,
                        "OptHasBuffer", QStringLiteral("&Use write cache"), C::OptNoBuffer,
                        "OptNoBuffer", QStringLiteral("Do &not use write cache")));
    top->addWidget(pair(streaming, "Frame7", QStringLiteral("Write cache option"),
                        C::OptNoWriteThrough, "OptNoWriteThrough",
                        QStringLiteral("Use la&zy write cache"), C::OptWriteThrough,
                        "OptWriteThrough", QStringLiteral("Use &write through cache")));
    rows->addLayout(top);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(pair(streaming, "Frame6", QStringLiteral("File access mode"),
                           C::OptSequential, "OptSequential", QStringLiteral("Se&quential access"),
                           C::OptRandom, "OptRandom", QStringLiteral("Ran&dom access")),
                      0, Qt::AlignTop);
    // This row repeats by hand what AddField() does, because it sits in a horizontal layout with a
    // button at its end rather than in a grid.
    auto* fileRow = new QHBoxLayout;
    auto* label =
        Add(C::lbFileName, new QLabel(QStringLiteral("&File name:"), streaming), "lbFileName");
    auto* fileName = Add(C::txtFileName, new QLineEdit(streaming), "txtFileName");
    fileName->setMinimumWidth(fileName->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 34);
    fileName->setAccessibleName(QStringLiteral("File name:"));
    label->setBuddy(fileName);
    connect(fileName, &QLineEdit::textEdited, this,
            [this](const QString& typed) { m_form.SetText(C::txtFileName, typed); });
    auto* chooser =
        Add(C::cmdOpenFile, new QPushButton(QStringLiteral("..."), streaming), "cmdOpenFile");
    chooser->setAccessibleName(QStringLiteral("Choose data file"));
    chooser->setToolTip(QStringLiteral("Choose the data file"));
    chooser->setAutoDefault(false);
    chooser->setFixedWidth(chooser->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    connect(chooser, &QPushButton::clicked, this, &PropertiesDialog::ChooseFile);
    fileRow->addWidget(label);
    fileRow->addWidget(fileName, 1);
    fileRow->addWidget(chooser);
    bottom->addLayout(fileRow, 1);
    rows->addLayout(bottom);

    column->addWidget(streaming);
    AddCheckBox(C::ChkDisableDiskStream, "ChkDisableDiskStream",
                QStringLiteral("Disable disk &streaming"), page);
    column->addStretch(1);
    return page;
}

// The four options have the page itself as parent, so they form one exclusive group without a
// frame.
QWidget* PropertiesDialog::BuildCodePage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    AddOption(C::optCodeX0, "optCodeX_0", QStringLiteral("&Basic Language"), page);
    AddOption(C::optCodeX1, "optCodeX_1", QStringLiteral("C &Language"), page);
    AddOption(C::optCodeX2, "optCodeX_2", QStringLiteral("Delphi Lan&guage"), page);
    AddOption(C::optCodeX3, "optCodeX_3", QStringLiteral("&Plain Text"), page);
    column->addStretch(1);
    return page;
}

// Opens the form first, since Sync() can only show states that the form has loaded. The dialog is
// not shown here; that is left to the caller.
void PropertiesDialog::Load() {
    m_form.Open();
    Sync();
    const QScreen* screen = this->screen();
    if (screen != nullptr) {
        // The size must be settled before centring, as rect() is used for the offset. In an
        // available area of 1920 by 1040 at the origin, a 400 by 300 dialog goes to (959 - 199,
        // 519 - 149) = (760, 370).
        adjustSize();
        move(screen->availableGeometry().center() - rect().center());
    }
}

void PropertiesDialog::ChooseFile() {
    if (!m_hooks.chooseFile) {
        return;
    }
    const std::optional<QString> chosen = m_hooks.chooseFile(m_form.State(C::txtFileName).text);
    // A cancelled choice leaves the form as it was. A chosen path is set in the form only, and
    // Sync() brings it into the edit field.
    if (chosen) {
        m_form.SetText(C::txtFileName, *chosen);
        Sync();
    }
}

void PropertiesDialog::Sync() {
    for (int i = 0; i < kPropControlCount; ++i) {
        QWidget* widget = m_widgets[static_cast<std::size_t>(i)];
        // A control for which no page registered a widget is skipped.
        if (widget == nullptr) {
            continue;
        }
        const PropControlState& state = m_form.State(static_cast<C>(i));
        // Without the blocker, each state set below would come back as a change by the user and
        // call Sync() again from within itself. It is released at the end of each pass of the
        // loop.
        const QSignalBlocker blocker(widget);
        widget->setEnabled(state.enabled);
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // The third state is offered only while the form holds 2. Once the user clicks out of
            // it, the form's new value turns tristate off, and further clicks switch between off
            // and on.
            box->setTristate(state.value == 2);
            box->setCheckState(state.value == 1   ? Qt::Checked
                               : state.value == 2 ? Qt::PartiallyChecked
                                                  : Qt::Unchecked);
        } else if (auto* option = qobject_cast<QRadioButton*>(widget)) {
            // Frames may show no option selected (a stored value without an option).
            option->setAutoExclusive(false);
            // Qt refuses to uncheck the selected button of an exclusive group, so this works for
            // value 0 only while the exclusion is off. It is restored right after, so that the
            // user's next choice switches the other options off.
            option->setChecked(state.value == 1);
            option->setAutoExclusive(true);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // Setting the text moves the cursor to the end, so a field that already shows the
            // right text is left alone.
            if (edit->text() != state.text) {
                edit->setText(state.text);
            }
        } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
            QStringList shown;
            for (int entry = 0; entry < list->count(); ++entry) {
                shown << list->itemText(entry);
            }
            // The list is refilled only when its entries differ. clear() also drops the selection,
            // so the index has to be set after the fill; an index of -1 shows no selection.
            if (shown != state.entries) {
                list->clear();
                list->addItems(state.entries);
            }
            list->setCurrentIndex(state.value);
        }
    }
    m_pages->setTabVisible(4, m_form.CodeGenerationPageVisible());
    // Read after the tab's visibility is set, because hiding the current tab makes Qt move to
    // another page. Blocking m_pages keeps the switch from being reported to the form, while its
    // inner tab bar and page stack still follow.
    if (m_pages->currentIndex() != m_form.CurrentPage()) {
        const QSignalBlocker blocker(m_pages);
        m_pages->setCurrentIndex(m_form.CurrentPage());
    }
}

// accept() and reject() both end here, which covers the Close button and Escape. The flag is set
// before Close() so that a repeated call can't close the form twice, and the form is closed before
// QDialog::done() tells listeners that the dialog has finished.
void PropertiesDialog::done(int result) {
    if (!m_closed) {
        m_closed = true;
        m_form.Close();
    }
    QDialog::done(result);
}

}  // namespace kestrova
