// The properties dialog without widgets: the open and close sequences, the conversions of
// typed text, the interlocks, the driver and device lists and the code language.
#include "app_error.h"
#include "component_factory.h"
#include "config_locator.h"
#include "control.h"
#include "dispids.h"
#include "driver_catalog.h"
#include "driver_locator.h"
#include "kestrova_sr.h"
#include "properties_form.h"
#include "properties_text.h"
#include "recording_control.h"
#include "test_settings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <set>

using namespace kestrova;
using C = PropControl;

namespace {

// Drivers and device keys as a script: what the dialog learns from the locator.
struct LocatorScript {
    // The order matters: the dialog lists the drivers in this order, and the tests select them by
    // index.
    std::vector<DriverLocator::DriverElement> drivers;
    // Read again at each call, so a test can make the locator fail after the dialog has opened.
    bool fails = false;
    // Counts the locators the factory has made, which shows how often the form asked for a new
    // one.
    int created = 0;
};

// The factory hands out a Control while the lists come through DriverLocator, so this double is
// both. Its generic members all raise: only the two list calls give an answer.
class ScriptedLocator : public Control, public DriverLocator {
public:
    explicit ScriptedLocator(LocatorScript& script) : m_script(script) {}
    void put(int member, const Variant&) override { RaiseMemberNotFound(member); }
    Variant get(int member) override { RaiseMemberNotFound(member); }
    Variant invoke(int member, std::span<Variant>) override { RaiseMemberNotFound(member); }
    std::vector<DriverElement> DriverGroupInfo(const QString& path) override {
        Check(path);
        return m_script.drivers;
    }
    // The name is compared exactly, case included. A name that is not in the script raises an
    // AppError, as a failing locator does.
    QStringList DriverInfo(const QString& path, const QString& driverName) override {
        Check(path);
        for (const DriverElement& driver : m_script.drivers) {
            if (driver.Key == driverName) {
                return driver.DeviceKeys;
            }
        }
        throw AppError(QStringLiteral("no driver ") + driverName);
    }

private:
    // Both list calls pass through here, so a form that asked under another path would fail just
    // like a broken locator, and the tests that expect entries would notice.
    void Check(const QString& path) const {
        if (m_script.fails || path != QLatin1String("Tessmoor\\Kestrova")) {
            throw AppError(QStringLiteral("locator failed"));
        }
    }
    // A reference, so that changes a test makes to the script reach locators already created. The
    // script must outlive them; Rig owns it.
    LocatorScript& m_script;
};

// A service request whose initialise request succeeds for the listed driver and device.
class ScriptedProbe : public Control {
public:
    explicit ScriptedProbe(const std::set<std::pair<QString, int>>& working) : m_working(working) {}
    // A probe sets more members than decide the outcome here. The others are ignored rather than
    // raised, since an error would make each probe fail.
    void put(int member, const Variant& value) override {
        if (member == dispid::sr::kDriverName) {
            m_driver = value.ToText();
        } else if (member == dispid::sr::kDeviceNumber) {
            // The form sends the device number as a real, as the recorded log "R8:12" further down
            // shows, so it is converted before it is looked up.
            m_device = value.ToInt32();
        } else if (member == dispid::sr::kRequest) {
            m_request = value.ToInt32();
        }
    }
    Variant get(int member) override {
        if (member != dispid::sr::kResult) {
            RaiseMemberNotFound(member);
        }
        return Variant(m_result);
    }
    Variant invoke(int member, std::span<Variant>) override {
        if (member != dispid::kRefresh) {
            RaiseMemberNotFound(member);
        }
        // The outcome is fixed at the refresh: the three values have to be put before it and the
        // result read after it. With request 4, ("A", 1) gives 0 for success in the default rig
        // and ("B", 0) gives 3. Any other request gives 3 as well.
        m_result = m_request == 4 && m_working.count({m_driver, m_device}) != 0 ? 0 : 3;
        return Variant();
    }

private:
    // Not a copy: a test can add or remove a pair after the form is built and the next probe sees
    // it. driverWithoutWorkingDevice() depends on that.
    const std::set<std::pair<QString, int>>& m_working;
    QString m_driver;
    int m_device = 0;
    int m_request = 0;
    std::int32_t m_result = 0;
};

// The settings of a fresh store, with the scripted driver A.
AppSettings Defaults() {
    AppSettings s = kestrova::testing::DefaultSettings();
    s.Driver = QStringLiteral("A");
    return s;
}

// A form over drivers A (devices 0 and 1 working) and B (device 0 not working), with a
// main window that records what it is asked.
struct Rig {
    // The form writes into this object, so a test reads the outcome here once the form has closed.
    // The rig must outlive the form and stay in place, as the callbacks hold its address;
    // declaring the form after the rig ensures the order.
    AppSettings settings = Defaults();
    LocatorScript script{
        {{QStringLiteral("A"), {QStringLiteral("Device0"), QStringLiteral("Device1")}},
         {QStringLiteral("B"), {QStringLiteral("Device0")}}}};
    // B's only device is left out, so B does not reach the driver list unless a test inserts {"B",
    // 0}.
    std::set<std::pair<QString, int>> working{{QStringLiteral("A"), 0}, {QStringLiteral("A"), 1}};
    ComponentFactory factory;
    QStringList calls;
    RecordingControl generator;
    // Governs two things: whether the code page is offered, fixed in Make(), and whether there is
    // a generator, looked up at each request.
    bool codeX = false;
    // Handed over by value in Make(), so it has to be set before the form is built.
    bool asyncWrites = true;
    bool histosFail = false;

    Rig() {
        // The form finds its locator under this name only. locatorFailing() replaces the factory
        // to take the registration away.
        factory.Register(QStringLiteral("Kestrova.ConfigLocator"),
                         [this]() -> std::unique_ptr<Control> {
                             ++script.created;
                             return std::make_unique<ScriptedLocator>(script);
                         });
    }

    std::unique_ptr<PropertiesForm> Make() {
        PropertiesHost host;
        host.codeXAvailable = codeX;
        host.enableHistos = [this] {
            // Recorded before the throw, so a failing step still appears in the list of calls.
            calls << QStringLiteral("EnableHistos");
            if (histosFail) {
                throw AppError(QStringLiteral("no histogram windows"));
            }
        };
        host.changeChartDataFormat = [this] { calls << QStringLiteral("ChangeChartDataFormat"); };
        host.codeGenerator = [this]() -> Control* { return codeX ? &generator : nullptr; };
        // The two handles are recognisable in the generator's log: 77 as it stands, and 0x5100 as
        // 20736.
        host.chartWindowHandle = [] { return std::int32_t{77}; };
        host.srHandle = [] { return Variant(std::int32_t{0x5100}); };
        return std::make_unique<PropertiesForm>(
            PropertiesParts{settings, host, factory, std::make_unique<ScriptedProbe>(working),
                            asyncWrites, QLocale::c()});
    }

    // Opens, lets the user act, closes.
    template <class Act>
    void Edit(Act&& act) {
        // Apart from the display type, which is stored at the click, the edits reach the settings
        // in Close(). The settings are therefore compared after Edit() has returned, not inside
        // the action.
        auto form = Make();
        form->Open();
        act(*form);
        form->Close();
    }
    // Not a no-op: closing writes the fields back even if the user touched nothing, which is how a
    // stale driver or device gets replaced.
    void OpenClose() {
        Edit([](PropertiesForm&) {});
    }
};

}  // namespace

class TestPropertiesForm : public QObject {
    Q_OBJECT

private slots:
    void openAndCloseKeepsEveryField();
    void openAndCloseNormalises_data();
    void openAndCloseNormalises();
    void integerFields_data();
    void integerFields();
    void overheadFields_data();
    void overheadFields();
    void realFieldsFollowTheLocale();
    void displayTypeIsStoredAtTheClick();
    void closeTellsTheMainWindowInOrder();
    void interlocks_data();
    void interlocks();
    void openAppliesEveryInterlock();
    void platformWithoutAsynchronousWrites();
    void deviceNumberFromKey_data();
    void deviceNumberFromKey();
    void driverAndDeviceLists();
    void storedDriverAndDeviceArePreselected();
    void deviceTwelve();
    void driverWithoutWorkingDevice();
    void emptyAndShortDeviceKeys();
    void locatorFailing();
    void realSimulatedDrivers();
    void probeAsksTheServiceRequestToInitialise();
    void codeLanguage();
    void storedDelphiStays();
    void hiddenCodePageStillCommits();
    void eachSettingHasItsControl();
};

void TestPropertiesForm::openAndCloseKeepsEveryField() {
    Rig rig;
    // It has to be a working device of driver A. One that is not listed, such as 5, would be
    // replaced by the first entry and the comparison below would fail.
    rig.settings.Device = 1;
    // The overheads pass through text on the way to the field and back. 12.25 and 0.5 need few
    // digits and are exact in binary, so they return unchanged.
    rig.settings.BufferOverhead = 12.25f;
    rig.settings.SampleOverhead = 0.5f;
    rig.settings.AddCPUOverhead = 1;
    rig.settings.DisableDiskStream = 1;
    rig.settings.DisableDataAcquisition = 1;
    rig.settings.DisableBufferProcessing = 1;
    rig.settings.DisableDataDisplay = 1;
    rig.settings.SequentialWrite = true;
    rig.settings.NoCache = true;
    rig.settings.OverlappedWrite = false;
    rig.settings.WriteThrough = false;
    rig.settings.DisplayType = 2;
    rig.settings.codex = 3;
    rig.settings.SamplingRate = -5;
    // Copied before the form exists, because the form works on the rig's settings themselves.
    const AppSettings before = rig.settings;
    rig.OpenClose();
    QCOMPARE(rig.settings, before);

    // And the defaults as they come from an empty store.
    Rig plain;
    const AppSettings defaults = plain.settings;
    plain.OpenClose();
    QCOMPARE(plain.settings, defaults);
}

void TestPropertiesForm::openAndCloseNormalises_data() {
    QTest::addColumn<QString>("driver");
    QTest::addColumn<int>("device");
    QTest::addColumn<float>("overhead");
    QTest::addColumn<QString>("expectedDriver");
    QTest::addColumn<int>("expectedDevice");
    QTest::addColumn<float>("expectedOverhead");
    // A stale driver no longer makes every start fail: the first listed one is stored.
    QTest::newRow("stale driver") << "ZB9999" << 1 << 0.0f << "A" << 0 << 0.0f;
    // Names match by exact case, so "a" is treated like an unknown driver. The stored device is
    // not sought under the substitute either: device 1 works for A, yet 0 is stored.
    QTest::newRow("driver listed only in other case") << "a" << 1 << 0.0f << "A" << 0 << 0.0f;
    // The locator does name B, but its one device fails the probe. B is thus missing from the list
    // and ends up like a stale name.
    QTest::newRow("driver without working device") << "B" << 0 << 0.0f << "A" << 0 << 0.0f;
    // The driver stays, and only the device falls back to the first entry of a list that was
    // filled to its end.
    QTest::newRow("device not listed") << "A" << 5 << 0.0f << "A" << 0 << 0.0f;
    QTest::newRow("overhead of eight digits") << "A" << 1 << 1.2345678f << "A" << 1 << 1.234568f;
}

void TestPropertiesForm::openAndCloseNormalises() {
    QFETCH(QString, driver);
    QFETCH(int, device);
    QFETCH(float, overhead);
    Rig rig;
    rig.settings.Driver = driver;
    rig.settings.Device = device;
    rig.settings.BufferOverhead = overhead;
    rig.OpenClose();
    QFETCH(QString, expectedDriver);
    QFETCH(int, expectedDevice);
    QFETCH(float, expectedOverhead);
    QCOMPARE(rig.settings.Driver, expectedDriver);
    QCOMPARE(rig.settings.Device, expectedDevice);
    QCOMPARE(rig.settings.BufferOverhead, expectedOverhead);
}

void TestPropertiesForm::integerFields_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");  // 7 = unchanged
    QTest::newRow("letters") << "abc" << 7;
    QTest::newRow("empty") << "" << 7;
    QTest::newRow("blanks only") << "   " << 7;
    // One above the largest 32-bit value, 2147483647. Out-of-range text leaves the setting alone;
    // it is neither clamped nor wrapped.
    QTest::newRow("beyond 32 bits") << "2147483648" << 7;
    QTest::newRow("below 32 bits") << "-2147483649" << 7;
    // The tie goes to the even neighbour 2147483648, which no longer fits, so the old value stays.
    QTest::newRow("rounds past the top") << "2147483647.5" << 7;
    // Group separators are refused, even correctly placed ones.
    QTest::newRow("grouped") << "1,000" << 7;
    QTest::newRow("number then word") << "12 buffers" << 7;
    // Halves round to the even neighbour: 12.5 gives 12 and 13.5 gives 14, where rounding halves
    // up would turn 12.5 into 13.
    QTest::newRow("tie to even down") << "12.5" << 12;
    QTest::newRow("tie to even up") << "13.5" << 14;
    QTest::newRow("negative") << "-5" << -5;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("surrounding blanks") << "  42 " << 42;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    // The text is read as a real number first and then rounded, so an exponent is accepted in an
    // integer field.
    QTest::newRow("exponent") << "1e3" << 1000;
}

void TestPropertiesForm::integerFields() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    // The same rule for each of the three integer fields.
    for (C field : {C::txtSampleNumber, C::txtSamplingRate, C::txtBufferNumber}) {
        Rig rig;
        // All three start at 7, a value that no row's text yields, so finding 7 afterwards means
        // the text was refused.
        rig.settings.SampleNumber = 7;
        rig.settings.SamplingRate = 7;
        rig.settings.BufferNumber = 7;
        rig.Edit([&](PropertiesForm& form) { form.SetText(field, text); });
        // Picks the setting that belongs to the field just edited.
        const int stored = field == C::txtSampleNumber   ? rig.settings.SampleNumber
                           : field == C::txtSamplingRate ? rig.settings.SamplingRate
                                                         : rig.settings.BufferNumber;
        QCOMPARE(stored, expected);
    }
}

void TestPropertiesForm::overheadFields_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("expected");  // 3 = unchanged
    QTest::newRow("empty") << "" << 3.0f;
    QTest::newRow("letters") << "fast" << 3.0f;
    // The largest single value is about 3.4e38, so this overflows and is refused instead of being
    // stored as infinity.
    QTest::newRow("beyond single range") << "1e39" << 3.0f;
    QTest::newRow("infinity word") << "inf" << 3.0f;
    QTest::newRow("half") << "2.5" << 2.5f;
    // The sign is not checked: a negative overhead is stored as typed.
    QTest::newRow("negative") << "-1" << -1.0f;
    QTest::newRow("blanks") << " 0.25 " << 0.25f;
}

void TestPropertiesForm::overheadFields() {
    QFETCH(QString, text);
    QFETCH(float, expected);
    Rig rig;
    rig.settings.BufferOverhead = 3.0f;
    rig.settings.SampleOverhead = 3.0f;
    rig.Edit([&](PropertiesForm& form) {
        form.SetText(C::txtBufferOverhead, text);
        form.SetText(C::txtSampleOverhead, text);
    });
    QCOMPARE(rig.settings.BufferOverhead, expected);
    QCOMPARE(rig.settings.SampleOverhead, expected);
}

void TestPropertiesForm::realFieldsFollowTheLocale() {
    // Shown and read with the same separator.
    const QLocale german(QLocale::German, QLocale::Germany);
    QCOMPARE(RealFieldText(2.5f, german), QStringLiteral("2,5"));
    QCOMPARE(RealFromFieldText(QStringLiteral("2,5"), german), std::optional<float>(2.5f));
    // In German the point separates groups, and "2.5" is no valid grouping. The result is empty
    // rather than 25 or 2.5.
    QCOMPARE(RealFromFieldText(QStringLiteral("2.5"), german), std::nullopt);
    // The comma is read first, giving 12.5, and the tie then goes to the even 12.
    QCOMPARE(IntegerFromFieldText(QStringLiteral("12,5"), german), std::optional<std::int32_t>(12));
    QCOMPARE(RealFieldText(4.0f, QLocale::c()), QStringLiteral("4"));
}

void TestPropertiesForm::displayTypeIsStoredAtTheClick() {
    Rig rig;
    auto form = rig.Make();
    form->Open();
    QCOMPARE(form->State(C::optDisplayType0).value, 1);
    // The click moves the selection within the group, so the option that was on goes off without a
    // call of its own.
    form->ClickOption(C::optDisplayType2);
    QCOMPARE(rig.settings.DisplayType, 2);  // before the dialog closes
    QCOMPARE(form->State(C::optDisplayType0).value, 0);
    QCOMPARE(form->State(C::optDisplayType2).value, 1);

    // A stored type that has no option selects none and is kept.
    Rig odd;
    odd.settings.DisplayType = 7;
    auto oddForm = odd.Make();
    oddForm->Open();
    for (C option : {C::optDisplayType0, C::optDisplayType1, C::optDisplayType2}) {
        QCOMPARE(oddForm->State(option).value, 0);
    }
    oddForm->Close();
    QCOMPARE(odd.settings.DisplayType, 7);
}

void TestPropertiesForm::closeTellsTheMainWindowInOrder() {
    Rig rig;
    rig.OpenClose();
    // The order is part of the contract: the histogram windows are asked for before the chart data
    // format is changed.
    QCOMPARE(rig.calls, QStringList({"EnableHistos", "ChangeChartDataFormat"}));

    // A main window part that fails is skipped; the next step still runs.
    Rig failing;
    failing.histosFail = true;
    failing.codeX = true;
    failing.Edit([](PropertiesForm& form) { form.ClickOption(C::optCodeX1); });
    QCOMPARE(failing.calls, QStringList({"EnableHistos", "ChangeChartDataFormat"}));
    QCOMPARE(failing.settings.codex, 1);
    // The thrown AppError stops neither the storing of the language nor the one call to the
    // generator.
    QCOMPARE(failing.generator.Log().size(), 1);
}

void TestPropertiesForm::interlocks_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<QList<int>>("switched");
    // The controls go into the table as plain numbers, so the column can be a QList<int>.
    // interlocks() casts them back.
    const auto list = [](std::initializer_list<C> controls) {
        QList<int> out;
        for (C c : controls) {
            out << static_cast<int>(c);
        }
        return out;
    };
    // The sample number and its label are left out on purpose: they stay usable without
    // acquisition, which openAppliesEveryInterlock() checks too.
    QTest::newRow("acquisition") << static_cast<int>(C::chkDisableDataAcquisition)
                                 << list({C::txtSamplingRate, C::txtBufferNumber, C::lstDriver,
                                          C::lstDevice, C::lbSamplingRate, C::lbBufferNumber,
                                          C::lbDriver, C::lbDevice});
    QTest::newRow("processing") << static_cast<int>(C::ChkDisableBufferProcessing)
                                << list({C::chkEnableDataConversion, C::chkAddCPUOverhead,
                                         C::lbBufferOverhead, C::lbSampleOverhead,
                                         C::txtBufferOverhead, C::txtSampleOverhead});
    QTest::newRow("display") << static_cast<int>(C::chkDisableDataDisplay)
                             << list({C::optDisplayType0, C::optDisplayType1, C::optDisplayType2});
    // The file name box and its button are switched, but the label lbFileName is not.
    QTest::newRow("streaming") << static_cast<int>(C::ChkDisableDiskStream)
                               << list({C::optSync, C::optAsync, C::OptWriteThrough,
                                        C::OptNoWriteThrough, C::OptNoBuffer, C::OptHasBuffer,
                                        C::OptSequential, C::OptRandom, C::txtFileName,
                                        C::cmdOpenFile});
}

void TestPropertiesForm::interlocks() {
    QFETCH(int, box);
    QFETCH(QList<int>, switched);
    Rig rig;
    auto form = rig.Make();
    form->Open();
    const auto expectEnabled = [&](bool checked) {
        // Walks all controls and not just the listed ones, so a box that switches a control too
        // many fails as well. This needs the enum values to run from 0 to kPropControlCount - 1; a
        // new control is covered once the count includes it.
        for (int i = 0; i < kPropControlCount; ++i) {
            const bool listed = switched.contains(i);
            // Never switched: "Delphi Language" stays disabled, everything else enabled.
            const bool expected = listed ? !checked : i != static_cast<int>(C::optCodeX2);
            QVERIFY2(form->State(static_cast<C>(i)).enabled == expected,
                     qPrintable(QStringLiteral("control %1, box checked %2").arg(i).arg(checked)));
        }
    };
    form->SetCheckBox(static_cast<C>(box), 1);
    expectEnabled(true);
    form->SetCheckBox(static_cast<C>(box), 0);
    expectEnabled(false);
    // Checked first, so that the listed controls are disabled again and going to grayed has
    // something to undo.
    form->SetCheckBox(static_cast<C>(box), 1);
    form->SetCheckBox(static_cast<C>(box), 2);  // grayed counts as not checked
    expectEnabled(false);
}

void TestPropertiesForm::openAppliesEveryInterlock() {
    Rig rig;
    rig.settings.DisableDataAcquisition = 1;
    rig.settings.DisableDiskStream = 1;
    auto form = rig.Make();
    form->Open();
    for (C c : {C::txtSamplingRate, C::txtBufferNumber, C::lstDriver, C::lstDevice, C::txtFileName,
                C::cmdOpenFile, C::optAsync}) {
        QVERIFY(!form->State(c).enabled);
    }
    QVERIFY(form->State(C::txtSampleNumber).enabled);
    QVERIFY(form->State(C::lbSampleNumber).enabled);
    QVERIFY(form->State(C::lbFileName).enabled);
    // The same rule has to work after opening, when the user clears the box.
    form->SetCheckBox(C::chkDisableDataAcquisition, 0);
    for (C c : {C::txtSamplingRate, C::txtBufferNumber, C::lstDriver, C::lstDevice}) {
        QVERIFY(form->State(c).enabled);
    }

    // The streaming box starts grayed; settings that leave it clear enable its controls.
    Rig clear;
    auto clearForm = clear.Make();
    // Before Open() the box is grayed (2), which is neither of the stored states 0 and 1. Loading
    // a clear setting is therefore a real change from 2 to 0.
    QCOMPARE(clearForm->State(C::ChkDisableDiskStream).value, 2);
    clearForm->Open();
    QCOMPARE(clearForm->State(C::ChkDisableDiskStream).value, 0);
    QVERIFY(clearForm->State(C::txtFileName).enabled);
}

void TestPropertiesForm::platformWithoutAsynchronousWrites() {
    Rig rig;
    rig.asyncWrites = false;
    // The stored choice contradicts the platform on purpose: the form must show the synchronous
    // option, and Close() must store false.
    rig.settings.OverlappedWrite = true;
    rig.settings.DisableDiskStream = 1;
    auto form = rig.Make();
    form->Open();
    QCOMPARE(form->State(C::optSync).value, 1);
    QCOMPARE(form->State(C::optAsync).value, 0);
    QVERIFY(!form->State(C::optSync).enabled);
    QVERIFY(!form->State(C::optAsync).enabled);
    // Clearing the box enables the other streaming controls, but the sync and async options must
    // stay disabled: the platform's limit outranks the interlock.
    form->SetCheckBox(C::ChkDisableDiskStream, 0);
    for (C c : {C::OptWriteThrough, C::OptNoWriteThrough, C::OptNoBuffer, C::OptHasBuffer,
                C::OptSequential, C::OptRandom, C::txtFileName, C::cmdOpenFile}) {
        QVERIFY(form->State(c).enabled);
    }
    QVERIFY(!form->State(C::optSync).enabled);
    QVERIFY(!form->State(C::optAsync).enabled);
    form->Close();
    QCOMPARE(rig.settings.OverlappedWrite, false);
}

void TestPropertiesForm::deviceNumberFromKey_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("number");
    QTest::addColumn<bool>("raises");
    // The number is read from the text after the first six characters. Blanks before it are
    // skipped, reading stops at the first character that does not belong to it ("7b" gives 7), and
    // no digits at all give 0.
    QTest::newRow("device 0") << "Device0" << 0.0 << false;
    QTest::newRow("device 12") << "Device12" << 12.0 << false;
    QTest::newRow("blanks first") << "Device  3" << 3.0 << false;
    QTest::newRow("number then text") << "Device7b" << 7.0 << false;
    QTest::newRow("no number") << "Devicexyz" << 0.0 << false;
    // Six characters leave an empty rest, which counts as 0. One fewer raises, so this is the edge
    // between the two.
    QTest::newRow("exactly six characters") << "Device" << 0.0 << false;
    // The digit does not help: with four characters there is no seventh position to start reading
    // from.
    QTest::newRow("shorter than six") << "Dev1" << 0.0 << true;
    QTest::newRow("empty") << "" << 0.0 << true;
}

void TestPropertiesForm::deviceNumberFromKey() {
    QFETCH(QString, key);
    QFETCH(bool, raises);
    QFETCH(double, number);
    if (raises) {
        // The lists depend on this error: filling the devices ends at such a key, while the driver
        // list takes it as a failed probe.
        QVERIFY_THROWS_EXCEPTION(AppError, PropertiesForm::DeviceNumberFromKey(key));
    } else {
        QCOMPARE(PropertiesForm::DeviceNumberFromKey(key), number);
    }
}

void TestPropertiesForm::driverAndDeviceLists() {
    Rig rig;
    auto form = rig.Make();
    form->Open();
    // B is missing because none of its devices passes the probe; a driver needs at least one that
    // works to be listed.
    QCOMPARE(form->State(C::lstDriver).entries, QStringList({"A"}));
    QCOMPARE(form->State(C::lstDriver).value, 0);
    QCOMPARE(form->State(C::lstDevice).entries, QStringList({"0", "1"}));
    QCOMPARE(form->State(C::lstDevice).value, 0);
    // Every fill asks a new locator: once for the drivers, once for A's devices.
    QCOMPARE(rig.script.created, 2);
}

void TestPropertiesForm::storedDriverAndDeviceArePreselected() {
    Rig rig;
    rig.settings.Device = 1;
    auto form = rig.Make();
    form->Open();
    // This is a position in the list, not a device number. The two agree here only because A lists
    // devices 0 and 1.
    QCOMPARE(form->State(C::lstDevice).value, 1);
    form->Close();
    QCOMPARE(rig.settings.Device, 1);

    // The stored driver is the second listed: its devices are filled when it is selected.
    Rig second;
    // Without a working device B would not be listed, and the stored driver would be replaced by
    // A.
    second.working.insert({QStringLiteral("B"), 0});
    second.settings.Driver = QStringLiteral("B");
    second.settings.Device = 0;
    auto secondForm = second.Make();
    secondForm->Open();
    QCOMPARE(secondForm->State(C::lstDriver).entries, QStringList({"A", "B"}));
    QCOMPARE(secondForm->State(C::lstDriver).value, 1);
    QCOMPARE(secondForm->State(C::lstDevice).entries, QStringList({"0"}));
    // The user picks A again: its devices come back with the first selected.
    secondForm->SelectDriver(0);
    QCOMPARE(secondForm->State(C::lstDevice).entries, QStringList({"0", "1"}));
    secondForm->SelectDevice(1);
    secondForm->Close();
    QCOMPARE(second.settings.Driver, QStringLiteral("A"));
    QCOMPARE(second.settings.Device, 1);
}

void TestPropertiesForm::deviceTwelve() {
    Rig rig;
    rig.script.drivers[0].DeviceKeys << QStringLiteral("Device12");
    rig.working.insert({QStringLiteral("A"), 12});
    auto form = rig.Make();
    form->Open();
    QCOMPARE(form->State(C::lstDevice).entries, QStringList({"0", "1", "12"}));
    // The third entry is device 12. The check below shows that Close() stores the number of the
    // entry, not its position 2.
    form->SelectDevice(2);
    form->Close();
    QCOMPARE(rig.settings.Device, 12);
}

void TestPropertiesForm::driverWithoutWorkingDevice() {
    // The user picks a driver whose devices all fail the probe.
    Rig rig;
    // Any number but 0 would do: it makes "unchanged" distinguishable from a fallback to 0.
    rig.settings.Device = 1;
    // B must pass the probe while the dialog opens, otherwise there would be no second entry to
    // select.
    rig.working.insert({QStringLiteral("B"), 0});
    auto form = rig.Make();
    form->Open();
    rig.working.erase({QStringLiteral("B"), 0});  // B's only device stops working
    form->SelectDriver(1);
    QCOMPARE(form->State(C::lstDevice).entries, QStringList({"No Device Available!"}));
    // The notice is an entry without a selection. With -1 selected, Close() has no device to store
    // and leaves the old number, although the new driver is stored.
    QCOMPARE(form->State(C::lstDevice).value, -1);
    form->Close();
    QCOMPARE(rig.settings.Driver, QStringLiteral("B"));
    QCOMPARE(rig.settings.Device, 1);  // unchanged
}

void TestPropertiesForm::emptyAndShortDeviceKeys() {
    // An empty key is skipped when the devices are listed.
    Rig rig;
    // Device1 stands after the empty key, so finding it in the list shows that the empty key was
    // passed over and did not end the filling.
    rig.script.drivers[0].DeviceKeys = {QString(), QStringLiteral("Device1")};
    rig.working = {{QStringLiteral("A"), 0}, {QStringLiteral("A"), 1}};
    auto form = rig.Make();
    form->Open();
    QCOMPARE(form->State(C::lstDevice).entries, QStringList({"1"}));

    // A short key: the driver list counts it as a failed probe and goes on; the device
    // list ends at it, keeping what it added and selecting nothing.
    Rig shortKey;
    // Device1 works for A but comes after the short key, so it must not appear in the device list.
    shortKey.script.drivers[0].DeviceKeys = {QStringLiteral("Device0"), QStringLiteral("Dev"),
                                             QStringLiteral("Device1")};
    // The short key comes first here. B is listed all the same, which shows that probing went on
    // to Device0.
    shortKey.script.drivers[1].DeviceKeys = {QStringLiteral("Dev"), QStringLiteral("Device0")};
    shortKey.working.insert({QStringLiteral("B"), 0});
    shortKey.settings.Device = 5;  // no entry matches: the preselection selects none
    auto shortForm = shortKey.Make();
    shortForm->Open();
    QCOMPARE(shortForm->State(C::lstDriver).entries, QStringList({"A", "B"}));
    QCOMPARE(shortForm->State(C::lstDevice).entries, QStringList({"0"}));
    QCOMPARE(shortForm->State(C::lstDevice).value, -1);
    shortForm->Close();
    // In the normalising test device 5 became 0, because a complete fill selects its first entry.
    // Here the fill broke off with nothing selected, so 5 is kept.
    QCOMPARE(shortKey.settings.Device, 5);
}

// Both ways of having no locator must look alike: one that is created but raises, and a factory
// that knows none.
void TestPropertiesForm::locatorFailing() {
    for (bool missing : {false, true}) {
        Rig rig;
        rig.settings.Device = 3;
        rig.script.fails = !missing;
        if (missing) {
            rig.factory = ComponentFactory();  // no locator installed
        }
        auto form = rig.Make();
        form->Open();
        // One empty entry with nothing selected stands for the missing list. Closing then stores
        // an empty driver name but keeps the device number.
        QCOMPARE(form->State(C::lstDriver).entries, QStringList({QString()}));
        QCOMPARE(form->State(C::lstDriver).value, -1);
        QVERIFY(form->State(C::lstDevice).entries.isEmpty());
        form->Close();
        QCOMPARE(rig.settings.Driver, QString());
        QCOMPARE(rig.settings.Device, 3);
    }

    // Failing while the devices are refilled: the list keeps its entries and selection.
    Rig later;
    // B has to be in the driver list for SelectDriver(1) to reach it. Only the refill of the
    // devices is meant to fail.
    later.working.insert({QStringLiteral("B"), 0});
    auto form = later.Make();
    form->Open();
    form->SelectDevice(1);
    later.script.fails = true;
    form->SelectDriver(1);
    QCOMPARE(form->State(C::lstDevice).entries, QStringList({"0", "1"}));
    QCOMPARE(form->State(C::lstDevice).value, 1);
}

void TestPropertiesForm::realSimulatedDrivers() {
    // The simulated driver family, with a per-user file that adds a device and a driver.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("drivers.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write("[ZB7710]\nDevice7 = 200000\n[ZB7720]\nDevice2 = 500000\n");
    file.close();
    // The locator and the service request share this one catalog, so a device that is listed is
    // also known to the probe, including those added by the file.
    auto catalog = std::make_shared<DriverCatalog>(DriverCatalog::BuiltIn());
    QCOMPARE(catalog->LoadFile(path), 2);

    AppSettings settings = Defaults();
    settings.Driver = QStringLiteral("ZB7710");
    settings.Device = 7;
    ComponentFactory factory;
    factory.Register(QStringLiteral("Kestrova.ConfigLocator"),
                     [catalog]() -> std::unique_ptr<Control> {
                         return std::make_unique<ConfigLocator>(catalog);
                     });
    PropertiesHost host;
    PropertiesForm form(
        PropertiesParts{settings, host, factory, std::make_unique<KestrovaSR>(catalog)});
    // Probing initialises devices only: no acquisition clock is left running.
    const auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).count(); };
    const auto before = threads();
    form.Open();
    QCOMPARE(threads(), before);
    // Device7 joins the devices of the built-in ZB7710, while the new driver ZB7720 goes to the
    // end of the list.
    QCOMPARE(form.State(C::lstDriver).entries, QStringList({"ZB7710", "ZB7702", "ZB7720"}));
    QCOMPARE(form.State(C::lstDevice).entries, QStringList({"0", "1", "7"}));
    // Position 2 holds the stored device 7.
    QCOMPARE(form.State(C::lstDevice).value, 2);
    form.SelectDriver(2);
    QCOMPARE(form.State(C::lstDevice).entries, QStringList({"2"}));
    form.Close();
    QCOMPARE(settings.Driver, QStringLiteral("ZB7720"));
    QCOMPARE(settings.Device, 2);
}

void TestPropertiesForm::probeAsksTheServiceRequestToInitialise() {
    AppSettings settings = Defaults();
    ComponentFactory factory;
    auto recording = std::make_unique<RecordingControl>();
    // The control moves into the form below, so the raw pointer is taken first. It stays valid as
    // long as the form lives.
    RecordingControl* sr = recording.get();
    sr->SetGetResult(dispid::sr::kResult, Variant(std::int32_t{0}));
    PropertiesForm form(PropertiesParts{settings, {}, factory, std::move(recording)});
    // The probe is called on a form that was never opened: it needs only the service request,
    // neither the locator nor the lists.
    QVERIFY(form.ProbeDevice(QStringLiteral("ZB7710"), QStringLiteral("Device12")));
    // The order is fixed: driver, device and the other values, then request 4, the refresh (-550),
    // and only then the result. The final "get 3" is the member number of the result, not a result
    // of 3.
    QCOMPARE(sr->Log(), QStringList({"put 2 S:\"ZB7710\"", "put 126 R8:12", "put 132 I4:0",
                                     "put 128 I4:0", "put 127 I4:4", "invoke -550", "get 3"}));
    // Any further probe must ask again: the same driver and device now give false, so no earlier
    // answer is reused.
    sr->SetGetResult(dispid::sr::kResult, Variant(std::int32_t{3}));
    QVERIFY(!form.ProbeDevice(QStringLiteral("ZB7710"), QStringLiteral("Device12")));
}

void TestPropertiesForm::codeLanguage() {
    Rig rig;
    rig.codeX = true;
    rig.Edit([](PropertiesForm& form) {
        // A failing QVERIFY returns from the lambda only. Edit() would still close the form and
        // the checks below would run as well.
        QVERIFY(form.CodeGenerationPageVisible());
        QCOMPARE(form.State(C::optCodeX0).value, 1);
        form.ClickOption(C::optCodeX1);
    });
    QCOMPARE(rig.settings.codex, 1);
    // The arguments are the chart window handle 77, the service request handle 0x5100 = 20736 and
    // the chosen language 1.
    QCOMPARE(rig.generator.Log(),
             QStringList({"invokeByName EnableDragDropCodeX I4:77 I4:20736 I4:1"}));
    rig.generator.ClearLog();
    rig.OpenClose();
    // The generator is told of a change only: reopening with language 1 and closing again sends
    // nothing.
    QVERIFY(rig.generator.Log().isEmpty());
    QCOMPARE(rig.settings.codex, 1);

    // A generator that fails is ignored; the language is stored.
    rig.generator.FailOn(QStringLiteral("EnableDragDropCodeX"), QStringLiteral("no"));
    rig.Edit([](PropertiesForm& form) { form.ClickOption(C::optCodeX3); });
    QCOMPARE(rig.settings.codex, 3);
}

void TestPropertiesForm::storedDelphiStays() {
    Rig rig;
    rig.codeX = true;
    // 2 belongs to the option that is permanently disabled. The user cannot choose it, but a
    // stored 2 must still be shown and survive closing.
    rig.settings.codex = 2;
    auto form = rig.Make();
    form->Open();
    QCOMPARE(form->State(C::optCodeX2).value, 1);
    QVERIFY(!form->State(C::optCodeX2).enabled);
    form->Close();
    QCOMPARE(rig.settings.codex, 2);
    QVERIFY(rig.generator.Log().isEmpty());
}

void TestPropertiesForm::hiddenCodePageStillCommits() {
    Rig rig;
    rig.codeX = false;
    rig.Edit([](PropertiesForm& form) {
        QVERIFY(!form.CodeGenerationPageVisible());
        QCOMPARE(form.CurrentPage(), 0);
        // The option can be clicked although its page is hidden, and Close() must store it without
        // having a generator.
        form.ClickOption(C::optCodeX3);
    });
    QCOMPARE(rig.settings.codex, 3);  // stored, with no component to tell
}

namespace {

bool SameField(const AppSettings& a, const AppSettings& b, const SettingField& field) {
    // A field is a variant of member pointers, one alternative for each setting type. The visit
    // applies the pointer to both objects, so a single function compares integers, reals, flags
    // and texts.
    return std::visit([&](auto member) { return a.*member == b.*member; }, field);
}

// What the user does to the control of a setting so that the setting changes.
void ChangeControl(PropertiesForm& form, PropControl control) {
    const PropControlState& state = form.State(control);
    switch (control) {
        // Selects B, which is why the caller makes B's device 0 work and starts from device 0: the
        // device stays 0 and only the driver setting changes.
        case C::lstDriver:
            form.SelectDriver(1);
            return;
        case C::lstDevice:
            form.SelectDevice(1);
            return;
        case C::optDisplayType0:
            form.ClickOption(C::optDisplayType1);
            return;
        case C::optCodeX0:
            form.ClickOption(C::optCodeX1);
            return;
        // The table names one option per group, and the click has to land on one that is not yet
        // selected. Here that is the other option; for OptNoBuffer and OptSequential it is the
        // named one itself. If a default changes, the matching case has to follow.
        case C::optAsync:
            form.ClickOption(C::optSync);
            return;
        case C::OptNoBuffer:
            form.ClickOption(C::OptNoBuffer);
            return;
        case C::OptWriteThrough:
            form.ClickOption(C::OptNoWriteThrough);
            return;
        case C::OptSequential:
            form.ClickOption(C::OptSequential);
            return;
        default:
            break;
    }
    if (control == C::txtFileName || control == C::txtSampleNumber ||
        control == C::txtSamplingRate || control == C::txtBufferNumber ||
        control == C::txtBufferOverhead || control == C::txtSampleOverhead) {
        // Both texts have to differ from the defaults, or the setting would not change and the
        // test would fail. 37 is valid in the integer and the overhead fields alike.
        form.SetText(control, control == C::txtFileName ? QStringLiteral("other.dat")
                                                        : QStringLiteral("37"));
    } else {
        // A clear or grayed box becomes checked and a checked one becomes clear, so the state
        // always moves.
        form.SetCheckBox(control, state.value == 1 ? 0 : 1);
    }
}

}  // namespace

// The settings table names the control that edits each setting: changing that control
// and closing changes that setting and no other.
void TestPropertiesForm::eachSettingHasItsControl() {
    // Pins the size of the table. A new setting has to raise this number, and its control needs a
    // fitting action in ChangeControl().
    QCOMPARE(SettingsTable().size(), std::size_t{24});
    for (const SettingRow& row : SettingsTable()) {
        // A new rig for each row, so that a change made for one setting cannot hide or cause a
        // difference in the next.
        Rig rig;
        rig.codeX = true;
        rig.working.insert({QStringLiteral("B"), 0});
        rig.settings.Device = 0;
        const AppSettings before = rig.settings;
        rig.Edit([&](PropertiesForm& form) { ChangeControl(form, row.control); });
        QVERIFY2(!SameField(rig.settings, before, row.field), row.key);
        for (const SettingRow& other : SettingsTable()) {
            // Rows are told apart by address, which works because both loops walk the same table
            // object. A SettingsTable() that returned a copy would break this.
            if (&other != &row) {
                QVERIFY2(SameField(rig.settings, before, other.field),
                         qPrintable(QLatin1String(row.key) + QStringLiteral(" changed ") +
                                    QLatin1String(other.key)));
            }
        }
    }
}

// The guiless main creates a QCoreApplication, so the test runs without a display; the form needs
// no widgets.
QTEST_GUILESS_MAIN(TestPropertiesForm)
#include "test_properties_form.moc"
