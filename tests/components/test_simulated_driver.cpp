/*
 * Exercises the simulated acquisition driver from the outside: the driver catalog, the descriptor
 * that answers mode probes, the service-request control that runs an acquisition, and the locator
 * that lists devices. Acquisition tests write a Request through Configure, carry it out with
 * Refresh and collect the events in an EventLog attached before the start. The clock fills ring
 * buffers in the background and queues one event per buffer, which reaches the log when the test
 * runs the event loop. Tests on a ScriptedTimeSource therefore keep a fixed order: advance the
 * time, wait until the clock sleeps again, then process events.
 */
#include "app_error.h"
#include "component_factory.h"
#include "config_locator.h"
#include "dispids.h"
#include "driver_catalog.h"
#include "kestrova_ldd.h"
#include "kestrova_sr.h"
#include "scripted_time_source.h"
#include "simulated_components.h"
#include "test_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace kestrova;
using kestrova::testing::ScriptedTimeSource;
using kestrova::testing::WriteFile;
namespace sr = kestrova::dispid::sr;
namespace ldd = kestrova::dispid::ldd;

namespace {

constexpr int kBufferFilled = sr::kEventBufferFilled;
constexpr int kDataLost = sr::kEventDataLost;

// Records every event with its arrival time on the event loop; `onEvent` runs inside the
// delivery, as a real handler does.
class EventLog : public ControlEventSink {
public:
    // Index and sequence stay -1 for events other than buffer-filled, so a data-lost entry cannot
    // pass for buffer 0 of a run.
    struct Entry {
        int id = 0;
        qint64 ns = 0;
        int index = -1;
        int sequence = -1;
    };

    // Arrival times count from the creation of the log, not from the start of an acquisition.
    EventLog() { clock.start(); }

    // The ring index is read from args[4] and the running number of the buffer from args[2], for
    // buffer-filled events only. The entry is stored before onEvent runs, so a handler that stops
    // the run still leaves its own event in the log.
    void OnControlEvent(Control&, int eventId, std::span<Variant> args) override {
        Entry entry{eventId, clock.nsecsElapsed()};
        if (eventId == kBufferFilled) {
            entry.index = args[4].ToInt16();
            entry.sequence = args[2].ToInt32();
        }
        entries.push_back(entry);
        if (onEvent) {
            onEvent(eventId, args);
        }
    }

    // The start position lets a test count from a mark taken earlier. With 1 event before the
    // mark, then 10 fills and a loss, Count(kBufferFilled, 1) gives 10, not 11.
    int Count(int id, std::size_t from = 0) const {
        int n = 0;
        for (std::size_t i = from; i < entries.size(); ++i) {
            n += entries[i].id == id ? 1 : 0;
        }
        return n;
    }

    QElapsedTimer clock;
    std::vector<Entry> entries;
    std::function<void(int, std::span<Variant>)> onEvent;
};

// The tests initialise this by position, as in {"ZB7702", 1, 3, 10, 10, 200000}, so the order of
// the fields matters. The defaults form a request that starts: 10 samples at 1000 Hz make a buffer
// every 10 ms, and the ring of 10 holds 100 ms.
struct Request {
    QString driver = QStringLiteral("ZB7710");
    int device = 0;
    int mode = 2;
    int samples = 10;
    int buffers = 10;
    double rate = 1000.0;  // 0 leaves the timebase count unset
};

}  // namespace

// The macro specialises a Qt template and has to stand at global scope, which is why the unnamed
// namespace closes before it and opens again after it. Without it Request could not be a column
// type for addColumn and QFETCH.
Q_DECLARE_METATYPE(Request)

namespace {

// Takes the built-in drivers alone, so a drivers.ini of the user cannot change what the tests see.
// Each call makes a new catalog, and no two controls share one.
std::shared_ptr<const DriverCatalog> BuiltInCatalog() {
    return std::make_shared<const DriverCatalog>(DriverCatalog::BuiltIn());
}

// The request code has to be written before the refresh call that carries it out. Settings stay as
// they were, so a test can repeat a start with this call alone.
void Refresh(KestrovaSR& control, int request) {
    control.put(sr::kRequest, std::int32_t{request});
    control.invoke(dispid::kRefresh, {});
}

// The acquisition request in the order the program writes it.
void Configure(KestrovaSR& control, const Request& request) {
    control.put(sr::kDriverName, request.driver);
    control.put(sr::kDeviceNumber, std::int32_t{request.device});
    control.put(sr::kNotifyMode, std::int32_t{1});
    control.put(sr::kRequestMode, std::int32_t{request.mode});
    // The rate goes in as a period in single precision and comes back as a whole number of ticks,
    // which is what the control works with. At 1000 Hz the period 0.001 s becomes 1000000 ticks.
    if (request.rate > 0) {
        std::array<Variant, 2> args{Variant(std::int16_t{253}),
                                    Variant(static_cast<float>(1.0 / request.rate))};
        control.put(sr::kTimebaseCount, control.invoke(sr::kPeriodToTimebase, args));
    }
    control.put(sr::kSamplesPerBuffer, std::int32_t{request.samples});
    control.put(sr::kBufferCount, std::int32_t{request.buffers});
    control.put(sr::kNotifyBufferFilled, std::int32_t{1});
}

// Does not check the outcome: a refused request shows in ResultOf and ErrorTextOf afterwards.
void Start(KestrovaSR& control, const Request& request) {
    Configure(control, request);
    Refresh(control, sr::kRequestStart);
}

// Zero means that the last request succeeded. The tests compare with zero alone and pin no
// particular failure code.
int ResultOf(KestrovaSR& control) {
    return control.get(sr::kResult).ToInt32();
}
QString ErrorTextOf(KestrovaSR& control) {
    return control.get(sr::kErrorText).ToText();
}

// "ZB7720 Device3 250000 m3", one line per device, in catalog order.
QStringList Describe(const DriverCatalog& catalog) {
    QStringList lines;
    for (const auto& driver : catalog.Drivers()) {
        for (const auto& device : driver.devices) {
            // The mode digits are joined to one suffix: a device with both modes ends in "m23",
            // one with mode 3 alone in "m3". Because the lines keep catalog order, comparing two
            // lists also checks where a device was inserted.
            lines.append(QStringLiteral("%1 %2 %3 m%4%5")
                             .arg(driver.name, device.Key())
                             .arg(device.maxSamplingRate)
                             .arg(device.supportsMode2 ? "2" : "")
                             .arg(device.supportsMode3 ? "3" : ""));
        }
    }
    return lines;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot of the same name. Every test builds its own controls, so the tests do not depend on
// the order in which they run.
class TestSimulatedDriver : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also after a failure. It
    // keeps the file written by catalogReadsTheUserFile from reaching a later test; removing a
    // file that does not exist merely returns false.
    void cleanup() { QFile::remove(DriverCatalog::UserFilePath()); }

    // ---- Driver catalog -------------------------------------------------------------

    void catalogReadsTheUserFile() {
        // The file mixes a comment line, a trailing comment, a new driver and an addition to a
        // built-in one. An entry without a mode word gets both modes, so Device0 of ZB7720 is
        // expected as "m23".
        WriteFile(DriverCatalog::UserFilePath(),
                  "# more simulated hardware\n"
                  "[ZB7720]\n"
                  "Device0 = 500000\n"
                  "Device3 = 250000 mode3   ; mode 3 only\n"
                  "Device1 = fast\n"
                  "[ZB7710]\n"
                  "Device2 = 1000000 mode2\n");
        // The default constructor reads the user file, so the file has to be written before this
        // line.
        const DriverCatalog catalog;
        // ZB7710 gains a device in place; the new driver follows the built-in ones.
        QCOMPARE(Describe(catalog),
                 (QStringList{"ZB7710 Device0 1000000 m23", "ZB7710 Device1 1000000 m23",
                              "ZB7710 Device2 1000000 m2", "ZB7702 Device0 100000 m3",
                              "ZB7702 Device1 100000 m3", "ZB7702 Device2 100000 m3",
                              "ZB7702 Device3 100000 m3", "ZB7720 Device0 500000 m23",
                              "ZB7720 Device3 250000 m3"}));
        // Only "Device1 = fast" is refused. It is the fifth line of the file, counted from 1 with
        // the comment line included, and the report starts with file name and line number.
        QCOMPARE(catalog.SkippedEntries().size(), 1);
        QVERIFY2(catalog.SkippedEntries().front().startsWith("drivers.ini:5:"),
                 qPrintable(catalog.SkippedEntries().front()));
    }

    void catalogSkipsMalformedEntries_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("added");
        // Counts refused lines, section headers included, not just device entries.
        QTest::addColumn<int>("skipped");
        QTest::newRow("entry before any section")
            << QByteArray("Device0 = 1000\n[ZB7720]\nDevice1 = 1000\n")
            << QStringList{"ZB7720 Device1 1000 m23"} << 1;
        // A section with an invalid name discards its entries instead of handing them to the
        // driver before it. The count of 3 is the header and its two devices; reading resumes at
        // the next good header.
        QTest::newRow("bad driver name takes its section along")
            << QByteArray("[ZB 77]\nDevice0 = 1000\nDevice1 = 1000\n[ZB7720]\nDevice2 = 5\n")
            << QStringList{"ZB7720 Device2 5 m23"} << 3;
        QTest::newRow("header without bracket")
            << QByteArray("[ZB7720\nDevice0 = 1000\n") << QStringList{} << 2;
        // Five keys fail: a wrong prefix, a missing number, a negative number, 40000, which is
        // beyond the 16-bit maximum of 32767, and a lower-case "device2". Keys are thus
        // case-sensitive.
        QTest::newRow("bad keys")
            << QByteArray(
                   "[ZB7720]\nDev0 = 1\nDevice = 1\nDevice-1 = 1\nDevice40000 = 1\n"
                   "device2 = 1\nDevice1 = 1000\n")
            << QStringList{"ZB7720 Device1 1000 m23"} << 5;
        // Refused are an empty value, zero, a fraction, a rate of 2000000000, an unknown mode and
        // a negative rate. "MODE2" is accepted, so mode words, unlike keys, ignore case.
        QTest::newRow("bad values")
            << QByteArray(
                   "[ZB7720]\nDevice0 =\nDevice1 = 0\nDevice2 = 12.5\n"
                   "Device3 = 2000000000\nDevice4 = 1000 mode7\nDevice6 = -5\n"
                   "Device5 = 1000 MODE2\n")
            << QStringList{"ZB7720 Device5 1000 m2"} << 6;
        QTest::newRow("no equals sign") << QByteArray("[ZB7720]\nDevice0 1000\nDevice1=7\n")
                                        << QStringList{"ZB7720 Device1 7 m23"} << 1;
        // The first entry for a device wins. The built-in Device0 keeps its 1000000 Hz, and
        // Device1 of the new driver keeps 5 when 6 follows.
        QTest::newRow("devices already listed")
            << QByteArray("[ZB7710]\nDevice0 = 5\n[ZB7720]\nDevice1 = 5\nDevice1 = 6\n")
            << QStringList{"ZB7720 Device1 5 m23"} << 2;
        // The length of 12 is passed explicitly because the content ends in two zero bytes, which
        // would otherwise be cut off. They form the fourth refused line, after the junk, the empty
        // header and the lone equals sign.
        QTest::newRow("binary junk")
            << QByteArray("\x01\x02\xff\xfe\n[]\n=\n\0\0", 12) << QStringList{} << 4;
    }
    void catalogSkipsMalformedEntries() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, added);
        QFETCH(int, skipped);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("drivers.ini"));
        WriteFile(path, content);
        DriverCatalog catalog = DriverCatalog::BuiltIn();
        // LoadFile returns the number of devices it added, so refused lines do not count here.
        QCOMPARE(catalog.LoadFile(path), added.size());
        // Appending the new lines to the built-in list works because these rows add devices to a
        // new driver only. A device added to ZB7710 would appear in the middle of the list, as in
        // catalogReadsTheUserFile.
        QCOMPARE(Describe(catalog), Describe(DriverCatalog::BuiltIn()) + added);
        QCOMPARE(catalog.SkippedEntries().size(), skipped);
    }

    // ---- Logical-device descriptor --------------------------------------------------

    void lddAnswersTheModeProbes_data() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("member");
        // The expected answer is the maximum sampling rate of the device if it supports the probed
        // mode, and -1 if it does not or if driver or device is unknown.
        QTest::addColumn<int>("expected");
        QTest::newRow("fast driver, mode 2") << "ZB7710" << 0 << ldd::kMode2Selector1 << 1000000;
        QTest::newRow("fast driver, mode 3") << "ZB7710" << 1 << ldd::kMode3Selector1 << 1000000;
        QTest::newRow("slow driver, no mode 2") << "ZB7702" << 0 << ldd::kMode2Selector1 << -1;
        QTest::newRow("slow driver, mode 3") << "ZB7702" << 3 << ldd::kMode3Selector1 << 100000;
        QTest::newRow("slow driver, selector 5") << "ZB7702" << 2 << ldd::kMode3Selector5 << 100000;
        QTest::newRow("other selector, mode 2") << "ZB7710" << 0 << ldd::kMode2Selector4 << 1000000;
        QTest::newRow("unknown device") << "ZB7710" << 2 << ldd::kMode2Selector1 << -1;
        QTest::newRow("unknown driver") << "ZB9999" << 0 << ldd::kMode3Selector1 << -1;
        QTest::newRow("released") << "" << 0 << ldd::kMode3Selector1 << -1;
    }
    void lddAnswersTheModeProbes() {
        QFETCH(QString, driver);
        QFETCH(int, device);
        QFETCH(int, member);
        QFETCH(int, expected);
        KestrovaLDD descriptor(BuiltInCatalog());
        descriptor.put(ldd::kDeviceNumber, static_cast<std::int16_t>(device));
        descriptor.put(ldd::kDriverName, driver);
        // The type is checked apart from the value: the answer -1 has to be a 32-bit integer just
        // like a rate.
        QCOMPARE(descriptor.get(member).Type(), VariantType::Int32);
        QCOMPARE(descriptor.get(member).ToInt32(), expected);
    }

    // Writing an empty driver name releases the descriptor, and a probe that answered with a rate
    // before then gives -1. The first QVERIFY makes sure that there was something to release.
    void lddReleaseAndBadWrites() {
        KestrovaLDD descriptor(BuiltInCatalog());
        descriptor.put(ldd::kDeviceNumber, std::int16_t{0});
        descriptor.put(ldd::kDriverName, QStringLiteral("ZB7710"));
        QVERIFY(descriptor.get(ldd::kMode2Selector1).ToInt32() != -1);
        descriptor.put(ldd::kDriverName, QStringLiteral(""));
        QCOMPARE(descriptor.get(ldd::kMode2Selector1).ToInt32(), -1);
        // The qualified ErrorTextOf runs a callable and returns the text of the error it raises,
        // or a null string if there is none. The one in this file reads the error text of a
        // control instead. Here 40000 exceeds the 16-bit maximum of 32767.
        QCOMPARE(::kestrova::ErrorTextOf(
                     [&] { descriptor.put(ldd::kDeviceNumber, std::int32_t{40000}); }),
                 QStringLiteral("Overflow"));
        // A selector can be read but not written. The wording of the error is left open; a null
        // string would mean that the write went through.
        QVERIFY(
            !::kestrova::ErrorTextOf([&] { descriptor.put(ldd::kMode2Selector1, 1); }).isNull());
    }

    // ---- Service request: members ---------------------------------------------------

    void srMembersReadBack() {
        KestrovaSR control(BuiltInCatalog());
        const std::array<int, 14> settings32{29,  30,  31,  32,  33,  49,  82,
                                             113, 116, 128, 132, 133, 135, 142};
        const std::array<int, 5> settings16{117, 137, 138, 139, 140};
        // All members are written before any is read, and each gets its own value, for example
        // 100132 for member 132. Two members sharing storage would show up, and so would a value
        // cut to 16 bits.
        for (int member : settings32) {
            control.put(member, std::int32_t{100000 + member});
        }
        for (int member : settings16) {
            control.put(member, std::int32_t{member});  // narrowed to 16 bits on the way in
        }
        for (int member : settings32) {
            QCOMPARE(control.get(member), Variant(std::int32_t{100000 + member}));
        }
        for (int member : settings16) {
            QCOMPARE(control.get(member), Variant(static_cast<std::int16_t>(member)));
        }
        // A 32-bit value is accepted for a 16-bit member only if it fits: member 137 took 137
        // above, while 40000 has to raise an error.
        QCOMPARE(::kestrova::ErrorTextOf([&] { control.put(137, std::int32_t{40000}); }),
                 QStringLiteral("Overflow"));

        control.put(sr::kDriverName, QStringLiteral("ZB7702"));
        QCOMPARE(control.get(sr::kDriverName).ToText(), QStringLiteral("ZB7702"));
        control.put(sr::kDeviceNumber, 1.0);  // the properties dialog writes a real
        QCOMPARE(control.get(sr::kDeviceNumber), Variant(std::int16_t{1}));
        // A number beyond 16 bits must fail the caller's checked conversion.
        control.put(sr::kDeviceNumber, std::int32_t{70000});
        // Unlike member 137, the device number accepts a value that is too large: the write stands
        // outside the checked callable and must not raise. The error belongs to reading the number
        // as 16 bits.
        QCOMPARE(::kestrova::ErrorTextOf([&] { control.get(sr::kDeviceNumber).ToInt16(); }),
                 QStringLiteral("Overflow"));

        // The result can only be read, and an unknown member number has to raise an error instead
        // of giving an empty value.
        QVERIFY(!::kestrova::ErrorTextOf([&] { control.put(sr::kResult, 0); }).isNull());
        QVERIFY(!::kestrova::ErrorTextOf([&] { control.get(999); }).isNull());

        // Both controls are alive when their handles are compared, so the handles have to differ
        // between controls that exist side by side.
        KestrovaSR other(BuiltInCatalog());
        const Variant handle = control.getByName(QString::fromLatin1(sr::kHandleName));
        QCOMPARE(handle.Type(), VariantType::Int32);
        QVERIFY(handle != other.getByName(QString::fromLatin1(sr::kHandleName)));
    }

    void srPeriodToTimebase_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<float>("period");
        // A tick is 1 ns, so 0.001 s gives 1000000. At 3 kHz the 333333.3 ticks round to 333333, a
        // period of 1e-10 s is less than one tick, and 3 s would need 3000000000 ticks, above the
        // 32-bit maximum of 2147483647.
        QTest::addColumn<int>("ticks");  // -1: raises
        QTest::newRow("1 kHz") << 253 << 0.001f << 1000000;
        QTest::newRow("1 MHz") << 253 << 1e-6f << 1000;
        QTest::newRow("2 MHz") << 253 << 5e-7f << 500;
        QTest::newRow("3 kHz rounds") << 253 << static_cast<float>(1.0 / 3000) << 333333;
        QTest::newRow("zero") << 253 << 0.0f << -1;
        QTest::newRow("negative") << 253 << -0.001f << -1;
        QTest::newRow("below 1 ns") << 253 << 1e-10f << -1;
        QTest::newRow("beyond 32 bits") << 253 << 3.0f << -1;
        QTest::newRow("other clock source") << 1 << 0.001f << -1;
    }
    void srPeriodToTimebase() {
        QFETCH(int, source);
        QFETCH(float, period);
        QFETCH(int, ticks);
        KestrovaSR control(BuiltInCatalog());
        std::array<Variant, 2> args{Variant(static_cast<std::int16_t>(source)), Variant(period)};
        // A negative expectation marks a row that has to fail. Any error will do, since the text
        // is not part of what these rows check.
        if (ticks < 0) {
            QVERIFY(!::kestrova::ErrorTextOf([&] {
                         control.invoke(sr::kPeriodToTimebase, args);
                     }).isNull());
        } else {
            QCOMPARE(control.invoke(sr::kPeriodToTimebase, args), Variant(std::int32_t{ticks}));
        }
    }

    // ---- Service request: initialise and start requests ----------------------------

    void srInitialize_data() {
        QTest::addColumn<QString>("driver");
        // The device number is written as a real here, yet the error text has to show it as a
        // whole number: -1.0 reads "Device -1".
        QTest::addColumn<double>("device");
        QTest::addColumn<QString>("error");  // empty: result 0
        QTest::newRow("fast device 1") << "ZB7710" << 1.0 << "";
        QTest::newRow("slow device 3") << "ZB7702" << 3.0 << "";
        QTest::newRow("unknown device")
            << "ZB7710" << 7.0 << "Device 7 of driver ZB7710 does not exist";
        QTest::newRow("negative device")
            << "ZB7702" << -1.0 << "Device -1 of driver ZB7702 does not exist";
        QTest::newRow("unknown driver") << "ZB9999" << 0.0 << "Driver ZB9999 is not installed";
        QTest::newRow("driver names are exact")
            << "zb7710" << 0.0 << "Driver zb7710 is not installed";
        QTest::newRow("no driver") << "" << 0.0 << "No driver selected";
    }
    void srInitialize() {
        QFETCH(QString, driver);
        QFETCH(double, device);
        QFETCH(QString, error);
        KestrovaSR control(BuiltInCatalog());
        control.put(sr::kDriverName, driver);
        control.put(sr::kDeviceNumber, device);
        // Initialising succeeds with a request mode of 0, which a start would refuse. It checks
        // the driver and the device, not the acquisition settings.
        control.put(sr::kNotifyMode, std::int32_t{0});
        control.put(sr::kRequestMode, std::int32_t{0});
        Refresh(control, sr::kRequestInitialize);
        QCOMPARE(ErrorTextOf(control), error);
        // Result and text have to agree: a result of zero comes with an empty text, any other
        // result with a message.
        QCOMPARE(ResultOf(control) == 0, error.isEmpty());
    }

    void srStartChecksTheRequest_data() {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QString>("error");  // empty: started
        // Each row starts from the valid default request and changes what its lambda touches, so
        // the expected error can be traced to that change.
        const auto with = [](auto change) {
            Request request;
            change(request);
            return request;
        };
        QTest::newRow("rate over the maximum")
            << with([](Request& r) { r.rate = 2e6; })
            << "Sampling rate 2000000 Hz exceeds the maximum of 1000000 Hz of device 0";
        QTest::newRow("slow device over its maximum")
            << with([](Request& r) { r = {"ZB7702", 1, 3, 10, 10, 200000}; })
            << "Sampling rate 200000 Hz exceeds the maximum of 100000 Hz of device 1";
        // The check works on the rate after rounding to ticks. At 100100 Hz the period is 9990.01
        // ns, which becomes 9990 ticks, and 1000000000 / 9990 gives the 100100.1001 Hz of the
        // message.
        QTest::newRow("just over the maximum")
            << with([](Request& r) { r = {"ZB7702", 1, 3, 10, 10, 100100}; })
            << "Sampling rate 100100.1001 Hz exceeds the maximum of 100000 Hz of device 1";
        // The limit itself is allowed: 1000000 Hz is exactly 1000 ticks, so rounding does not push
        // the rate over the maximum.
        QTest::newRow("exactly the maximum")
            << with([](Request& r) { r = {"ZB7710", 1, 2, 100000, 2, 1e6}; }) << "";
        QTest::newRow("slow device in mode 3")
            << with([](Request& r) { r = {"ZB7702", 3, 3, 1000, 2, 100000}; }) << "";
        QTest::newRow("no timebase count")
            << with([](Request& r) { r.rate = 0; })
            << "Timebase count 0 is not valid: it must be at least 1";
        QTest::newRow("invalid mode")
            << with([](Request& r) { r.mode = 5; }) << "Request mode 5 is not valid: use 2 or 3";
        QTest::newRow("mode the device lacks")
            << with([](Request& r) { r = {"ZB7702", 0, 2, 10, 10, 1000}; })
            << "Request mode 2 is not supported by device 0 of driver ZB7702";
        QTest::newRow("no samples") << with([](Request& r) { r.samples = 0; })
                                    << "Samples per buffer must be at least 1 (requested 0)";
        QTest::newRow("one buffer") << with([](Request& r) { r.buffers = 1; })
                                    << "The buffer count must be from 2 to 32768 (requested 1)";
        // Buffer indices are passed as 16-bit integers. With 32768 buffers the last index is
        // 32767, the largest that fits; one buffer more would overflow it.
        QTest::newRow("indices beyond 16 bits")
            << with([](Request& r) { r.buffers = 32769; })
            << "The buffer count must be from 2 to 32768 (requested 32769)";
        // The limit applies to the whole ring, not to one buffer: 10 x 10000000 = 100000000
        // samples is more than 67108864.
        QTest::newRow("ring too large")
            << with([](Request& r) { r.samples = 10'000'000; })
            << "A ring of 10 buffers of 10000000 samples exceeds the device memory of "
               "67108864 samples";
        QTest::newRow("unknown device")
            << with([](Request& r) { r.device = 2; }) << "Device 2 of driver ZB7710 does not exist";
    }
    void srStartChecksTheRequest() {
        QFETCH(Request, request);
        QFETCH(QString, error);
        // The log is declared before the control and is therefore destroyed after it, so the
        // control does not outlive the sink it points to. The other tests keep the same order.
        EventLog log;
        KestrovaSR control(BuiltInCatalog());
        control.SetEventSink(&log);
        Start(control, request);
        QCOMPARE(ErrorTextOf(control), error);
        QCOMPARE(ResultOf(control) == 0, error.isEmpty());
        if (error.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(log.Count(kBufferFilled) > 0, 2000);
        } else {
            // A refused start must not leave a clock running. The wait handles events, and at the
            // default 10 ms per buffer about three fills would arrive in this time.
            QTest::qWait(30);
            QCOMPARE(log.entries.size(), std::size_t{0});
        }
        // A stop reports success after a refused start too, and clears the earlier failure.
        Refresh(control, sr::kRequestStop);
        QCOMPARE(ResultOf(control), 0);
    }

    // ---- Service request: the acquisition clock ------------------------------------

    // 1000 Hz, 10 samples per buffer: a buffer every 10 ms of the time source. The clock
    // sleeps on absolute deadlines (start + n x period), so a late wake-up fills the
    // buffers that are due in a burst and never shifts the later deadlines; a clock that
    // sleeps a relative period would drift by its wake-up latency per buffer.
    void pacesBuffersOnAbsoluteDeadlines() {
        using std::chrono::milliseconds;
        constexpr int kBuffers = 4;
        auto owned = std::make_unique<ScriptedTimeSource>();
        // The reference is taken before the pointer moves into the control. The object stays where
        // it is, so the test can go on driving the time for as long as the control lives.
        ScriptedTimeSource& time = *owned;
        EventLog log;
        KestrovaSR control(BuiltInCatalog(), std::move(owned));
        control.SetEventSink(&log);
        Start(control, Request{"ZB7710", 0, 2, 10, kBuffers, 1000});
        QCOMPARE(ResultOf(control), 0);

        // Each step of the time (ms) and the buffers that must have been filled by then.
        const std::array<std::pair<int, int>, 7> steps{{
            {9, 0},   //  9 ms: not yet due
            {1, 1},   // 10 ms: exactly on the first deadline
            {10, 2},  // 20 ms: on time
            {35, 5},  // 55 ms: woke late, the buffers of 30, 40 and 50 ms in a burst
            {4, 5},   // 59 ms: the next deadline is still 60 ms, not 55 + 10
            {1, 6},   // 60 ms
            {30, 9},  // 90 ms: a stall the ring of four absorbs
        }};
        int elapsedMs = 0;
        for (const auto& [stepMs, filled] : steps) {
            elapsedMs += stepMs;
            time.Advance(milliseconds(stepMs));
            // The clock works on its own thread. Waiting until it sleeps again makes sure that
            // every buffer due by now is filled and its event queued; handling events earlier
            // could count too few.
            QVERIFY2(time.WaitForSleep(), qPrintable(QString::number(elapsedMs)));
            QCoreApplication::processEvents();
            QCOMPARE(log.Count(kBufferFilled), filled);
        }
        Refresh(control, sr::kRequestStop);

        QCOMPARE(log.Count(kDataLost), 0);
        // Sequence numbers run on while indices wrap around the ring of four: the fifth buffer has
        // sequence 4 and index 0.
        for (std::size_t i = 0; i < log.entries.size(); ++i) {
            QCOMPARE(log.entries[i].sequence, static_cast<int>(i));
            QCOMPARE(log.entries[i].index, static_cast<int>(i % kBuffers));
        }
        const std::vector<std::chrono::nanoseconds> deadlines = time.Deadlines();
        QCOMPARE(deadlines.size(), std::size_t{10});  // the last one, 100 ms, was cut short
        for (std::size_t i = 0; i < deadlines.size(); ++i) {
            // Deadlines are multiples of 10 ms from the start, in nanoseconds. After the late
            // wake-up at 55 ms a relative sleep would have asked for 65 ms, not for the 60 ms
            // expected here.
            QCOMPARE(deadlines[i].count(), static_cast<qint64>(i + 1) * 10'000'000);
        }
    }

    // The clock times every fill against its deadline: a buffer filled in the burst after
    // a late wake-up was late by as much as it waited, however fast the burst caught up,
    // and the run's largest lateness says when. A restart begins a fresh account.
    void timesItsFills() {
        using std::chrono::milliseconds;
        auto owned = std::make_unique<ScriptedTimeSource>();
        ScriptedTimeSource& time = *owned;
        EventLog log;
        KestrovaSR control(BuiltInCatalog(), std::move(owned));
        control.SetEventSink(&log);
        QList<double> lateMs;
        // The lateness is looked up by ring index inside the handler, before the buffer can be
        // filled again. The factor turns seconds into milliseconds.
        log.onEvent = [&](int id, std::span<Variant> args) {
            if (id == kBufferFilled) {
                lateMs.append(control.FillLatenessS(args[4].ToInt16()) * 1e3);
            }
        };
        Start(control, Request{"ZB7710", 0, 2, 10, 5, 1000});
        for (const int stepMs : {10, 45}) {  // on time at 10 ms; then woke at 55 ms
            time.Advance(milliseconds(stepMs));
            QVERIFY(time.WaitForSleep());
            QCoreApplication::processEvents();
        }
        // The first buffer is on time. At 55 ms the buffers due at 20, 30, 40 and 50 ms are filled
        // together, late by 35, 25, 15 and 5 ms.
        QCOMPARE(lateMs, (QList<double>{0.0, 35.0, 25.0, 15.0, 5.0}));
        FillPaceFigures pace = control.Pace();
        QCOMPARE(pace.fills, std::int64_t{5});
        QCOMPARE(pace.largestLatenessS, 0.035);
        // The time of the largest lateness is the deadline that was missed, 20 ms after the start,
        // not the 55 ms at which the buffer was finally filled.
        QCOMPARE(pace.largestLatenessAtS, 0.020);
        // An index outside the ring of five gives 0 on either side instead of raising an error.
        QCOMPARE(control.FillLatenessS(-1), 0.0);
        QCOMPARE(control.FillLatenessS(5), 0.0);
        Refresh(control, sr::kRequestStop);
        QCOMPARE(control.Pace().largestLatenessS, 0.035);  // kept after the stop

        Start(control, Request{"ZB7710", 0, 2, 10, 5, 1000});
        // The scripted time has not moved since the restart, so no buffer can be due and the
        // figures have to be zero.
        pace = control.Pace();
        QCOMPARE(pace.fills, std::int64_t{0});
        QCOMPARE(pace.largestLatenessS, 0.0);
        Refresh(control, sr::kRequestStop);
    }

    // The real clock delivers buffers in order, one ring position after the other, while
    // the event loop runs. How precisely it keeps the period is the scripted test's and
    // bench_simulated_driver's business.
    void realClockDeliversBuffersInOrder() {
        EventLog log;
        // Without a time source argument the control runs on real time.
        KestrovaSR control(BuiltInCatalog());
        control.SetEventSink(&log);
        Start(control, Request{"ZB7710", 0, 2, 10, 50, 1000});
        QCOMPARE(ResultOf(control), 0);
        // Twenty buffers take about 200 ms; the long timeout only allows for a busy machine. The
        // ring of 50 holds 500 ms, so a short delay of the event loop does not count as lost data.
        QTRY_VERIFY_WITH_TIMEOUT(log.Count(kBufferFilled) >= 20, 10000);
        Refresh(control, sr::kRequestStop);
        QCOMPARE(log.Count(kDataLost), 0);
        for (std::size_t i = 0; i < log.entries.size(); ++i) {
            QCOMPARE(log.entries[i].sequence, static_cast<int>(i));
            QCOMPARE(log.entries[i].index, static_cast<int>(i % 50));
        }
    }

    // A user-interface thread that stops handling events: once all 10 buffers await their
    // event the clock reports data lost once and stops.
    void reportsDataLostWhenTheRingIsFull() {
        using std::chrono::milliseconds;
        auto owned = std::make_unique<ScriptedTimeSource>();
        ScriptedTimeSource& time = *owned;
        EventLog log;
        KestrovaSR control(BuiltInCatalog(), std::move(owned));
        control.SetEventSink(&log);
        Start(control, Request{});  // 10 buffers of 10 ms
        time.Advance(milliseconds(10));
        QVERIFY(time.WaitForSleep());
        QCoreApplication::processEvents();
        QCOMPARE(log.Count(kBufferFilled), 1);
        // Marks the log after the one handled event, so that the counts below cover just what
        // happens while no events are handled.
        const std::size_t before = log.entries.size();

        // Ten more periods with no event handled fill the whole ring; the next one finds
        // it full.
        time.Advance(milliseconds(100));
        QVERIFY(time.WaitForSleep());
        time.Advance(milliseconds(10));
        // Handling the queued events now would empty the ring: wait for the clock's
        // verdict first, without running the event loop.
        QElapsedTimer waited;
        waited.start();
        while (control.IsClockRunning() && waited.elapsed() < 10000) {
            // A plain sleep is used because QTest::qWait would handle events and so empty the
            // ring. The time limit in the loop keeps a clock that does not stop from hanging the
            // test.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QVERIFY(!control.IsClockRunning());
        QVERIFY(!time.IsSleeping());
        QCoreApplication::processEvents();
        // The ten fills queued before the loss are still delivered, and the loss comes after them
        // as the last entry.
        QCOMPARE(log.Count(kDataLost, before), 1);
        QCOMPARE(log.entries.back().id, kDataLost);
        QCOMPARE(log.Count(kBufferFilled, before), 10);
        // The clock has stopped: more time brings nothing.
        const std::size_t afterLoss = log.entries.size();
        // A hundred more periods pass; a clock that was still running would fill buffers or report
        // the loss again.
        time.Advance(milliseconds(1000));
        QCoreApplication::processEvents();
        QCOMPARE(log.entries.size(), afterLoss);

        Refresh(control, sr::kRequestStop);
        QCOMPARE(ResultOf(control), 0);
        // A new start runs again, counting from scratch.
        Refresh(control, sr::kRequestStart);
        QCOMPARE(ResultOf(control), 0);
        time.Advance(milliseconds(10));
        QVERIFY(time.WaitForSleep());
        QTRY_VERIFY_WITH_TIMEOUT(log.entries.size() > afterLoss, 10000);
        // The log is not cleared between runs, so the first event of the new run sits right behind
        // the old entries, and its sequence has to be 0 again.
        QCOMPARE(log.entries[afterLoss].sequence, 0);
        Refresh(control, sr::kRequestStop);
    }

    // A stop ends the run at once, as a real driver's stop cancels its pending
    // notifications: events queued before the stop are not delivered, none after it
    // however much time passes. A handler that stops the run inside its delivery (the
    // overrun check) gets to finish; the events queued behind it are dropped.
    void stopRequests() {
        using std::chrono::milliseconds;
        KestrovaSR idle(BuiltInCatalog());
        Refresh(idle, sr::kRequestStop);  // no driver, never started
        QCOMPARE(ResultOf(idle), 0);
        QCOMPARE(ErrorTextOf(idle), QString());

        auto owned = std::make_unique<ScriptedTimeSource>();
        ScriptedTimeSource& time = *owned;
        EventLog log;
        KestrovaSR control(BuiltInCatalog(), std::move(owned));
        control.SetEventSink(&log);
        Start(control, Request{});
        time.Advance(milliseconds(30));  // three buffers filled, their events queued
        QVERIFY(time.WaitForSleep());
        // The event loop has not run since the fills, so all three events are still waiting at the
        // moment of the stop.
        Refresh(control, sr::kRequestStop);
        QCOMPARE(ResultOf(control), 0);
        QVERIFY(!control.IsClockRunning());
        QCoreApplication::processEvents();
        QCOMPARE(log.entries.size(), std::size_t{0});
        time.Advance(milliseconds(1000));
        QCoreApplication::processEvents();
        QCOMPARE(log.entries.size(), std::size_t{0});
        Refresh(control, sr::kRequestStop);  // twice is fine
        QCOMPARE(ResultOf(control), 0);

        // Stopped from inside the first delivery, with four more events queued.
        Refresh(control, sr::kRequestStart);
        QCOMPARE(ResultOf(control), 0);
        bool finished = false;
        // The handler calls back into the control that is delivering to it. The flag proves that
        // this stop returns and does not wait for the delivery it was called from.
        log.onEvent = [&](int, std::span<Variant>) {
            Refresh(control, sr::kRequestStop);
            finished = true;  // the delivery carries on after the stop
        };
        time.Advance(milliseconds(50));
        QVERIFY(time.WaitForSleep());
        QCoreApplication::processEvents();
        QVERIFY(finished);
        // Five buffers were filled in 50 ms. The first event stops the run and the other four are
        // dropped, which leaves one entry.
        QCOMPARE(log.Count(kBufferFilled), 1);
        QCOMPARE(log.entries.front().sequence, 0);

        // Initialising resets the device: its queued events go too.
        log.onEvent = nullptr;
        // The log still holds one entry from the run before. The two events queued in the next 20
        // ms would raise the count to 3 if initialising let them through.
        Refresh(control, sr::kRequestStart);
        time.Advance(milliseconds(20));
        QVERIFY(time.WaitForSleep());
        Refresh(control, sr::kRequestInitialize);
        QCoreApplication::processEvents();
        QCOMPARE(log.Count(kBufferFilled), 1);
    }

    // A backlog of buffers is delivered by few wake-ups, one event per buffer and in
    // order, but a wake-up gives way after a few milliseconds: a Stop the user clicked
    // behind the backlog is handled in the middle of it, and nothing follows the Stop.
    void stopInTheMiddleOfABatch() {
        using std::chrono::milliseconds;
        auto owned = std::make_unique<ScriptedTimeSource>();
        ScriptedTimeSource& time = *owned;
        EventLog log;
        KestrovaSR control(BuiltInCatalog(), std::move(owned));
        control.SetEventSink(&log);
        // The ring of 200 has room for the backlog of 100, so the clock does not report a loss in
        // the middle of this test.
        Start(control, Request{"ZB7710", 0, 2, 10, 200, 1000});  // a buffer every 10 ms
        time.Advance(milliseconds(1000));                        // 100 buffers filled
        QVERIFY(time.WaitForSleep());
        // Each event keeps the thread busy for 1 ms, so the backlog amounts to about 100 ms of
        // work and a wake-up that gives way after a few milliseconds leaves most of it waiting.
        log.onEvent = [](int, std::span<Variant>) {
            QElapsedTimer pass;  // a pass of 1 ms
            pass.start();
            while (pass.nsecsElapsed() < 1'000'000) {
            }
        };
        QObject context;
        std::size_t atStop = 0;
        // Posted after the clock has filled its buffers, so the call queues up behind the wake-up
        // for the backlog, as a click would.
        QMetaObject::invokeMethod(
            &context,
            [&] {
                Refresh(control, sr::kRequestStop);
                atStop = log.entries.size();
            },
            Qt::QueuedConnection);
        // Runs until the stop has been handled, at most 200 turns, and for at least 20 turns in
        // any case, so that an event delivered after the stop would still be seen.
        for (int turn = 0; turn < 200 && (atStop == 0 || turn < 20); ++turn) {
            QCoreApplication::processEvents();
        }
        QVERIFY(atStop > 0);
        // Fewer than half of the 100 waiting events may come before the stop. Delivering the
        // backlog in one go would give 100.
        QVERIFY2(atStop < 50, qPrintable(QString::number(atStop)));
        QCOMPARE(log.entries.size(), atStop);
        for (std::size_t i = 0; i < log.entries.size(); ++i) {
            QCOMPARE(log.entries[i].id, kBufferFilled);
            QCOMPARE(log.entries[i].sequence, static_cast<int>(i));
            // The ring is larger than the backlog, so the index does not wrap and equals the
            // sequence number.
            QCOMPARE(log.entries[i].index, static_cast<int>(i));
        }
    }

    // Events that an earlier run left in the queue must not reach the handler as buffers
    // of a new run (their indices belong to the old ring).
    void restartDropsEventsOfTheEarlierRun() {
        using std::chrono::milliseconds;
        auto owned = std::make_unique<ScriptedTimeSource>();
        ScriptedTimeSource& time = *owned;
        EventLog log;
        KestrovaSR control(BuiltInCatalog(), std::move(owned));
        control.SetEventSink(&log);
        Start(control, Request{});
        time.Advance(milliseconds(60));  // six events pile up, unhandled
        QVERIFY(time.WaitForSleep());
        // No events are handled between this stop and the next start, so the six old ones would
        // still be in the queue if nothing discarded them.
        Refresh(control, sr::kRequestStop);
        Start(control, Request{"ZB7710", 1, 2, 10, 4, 1000});
        time.Advance(milliseconds(40));  // the new ring of four, full
        QVERIFY(time.WaitForSleep());
        // Handling the four events frees the ring. Without this step the next period would find it
        // full and report a loss instead of filling the fifth buffer.
        QCoreApplication::processEvents();
        time.Advance(milliseconds(20));  // and round again
        QVERIFY(time.WaitForSleep());
        QCoreApplication::processEvents();
        Refresh(control, sr::kRequestStop);
        // Four events of the first round and two of the second. Old events getting through would
        // raise the count or break the sequence, which starts at 0 with the new run.
        QCOMPARE(log.entries.size(), std::size_t{6});
        for (std::size_t i = 0; i < log.entries.size(); ++i) {
            QCOMPARE(log.entries[i].sequence, static_cast<int>(i));
            QCOMPARE(log.entries[i].index, static_cast<int>(i % 4));
        }
    }

    // Destroying the control with events still queued: none may arrive afterwards (under
    // AddressSanitizer a late delivery would also be a use after free).
    void noEventsAfterDestruction() {
        auto owned = std::make_unique<ScriptedTimeSource>();
        ScriptedTimeSource& time = *owned;
        EventLog log;
        // Held by pointer so that the test can destroy it while the log is still there to catch a
        // late event. The time source goes with it, so the reference to it must not be used after
        // the reset.
        auto control = std::make_unique<KestrovaSR>(BuiltInCatalog(), std::move(owned));
        control->SetEventSink(&log);
        Start(*control, Request{});
        time.Advance(std::chrono::milliseconds(60));
        QVERIFY(time.WaitForSleep());
        control.reset();
        QCoreApplication::processEvents();
        QCOMPARE(log.entries.size(), std::size_t{0});
    }

    // ---- Service request: copying a buffer out -------------------------------------

    void copiesBuffersAsCountsAndVolts() {
        // The arrays below get one element more than this. The extra element keeps its marker
        // value, which shows that a copy does not write past the requested samples.
        constexpr int kSamples = 250;
        constexpr std::int16_t kSentinel = 12345;
        EventLog log;
        KestrovaSR control(BuiltInCatalog());
        control.SetEventSink(&log);
        std::vector<std::vector<std::int16_t>> counts;
        std::vector<std::vector<float>> volts;
        log.onEvent = [&](int id, std::span<Variant> args) {
            // Three buffers are enough; later events return at once and leave the collected data
            // alone.
            if (id != kBufferFilled || counts.size() == 3) {
                return;
            }
            // Inside the handler: the buffer cannot be refilled before this returns.
            std::vector<std::int16_t> countBuffer(kSamples + 1, kSentinel);
            std::vector<float> voltBuffer(kSamples + 1, -99.f);
            std::int32_t sampleNumber = kSamples;
            std::array<Variant, 3> countArgs{args[4], Variant(std::span(countBuffer)),
                                             Variant(std::int32_t{0})};
            control.invoke(sr::kCopyBufferCounts, countArgs);
            // Behind the ring index come the first sample and the number of samples, then the
            // array. Unlike the call for counts, this one can copy part of a buffer.
            std::array<Variant, 7> voltArgs{args[4],
                                            Variant(std::int32_t{0}),
                                            Variant(sampleNumber),
                                            Variant(std::span(voltBuffer)),
                                            Variant(std::int32_t{4}),
                                            Variant(0.f),
                                            Variant(0.f)};
            control.invoke(sr::kCopyBufferVolts, voltArgs);
            counts.push_back(std::move(countBuffer));
            volts.push_back(std::move(voltBuffer));
        };
        // A buffer of 250 samples at 5000 Hz takes 50 ms, so three buffers are ready after about
        // 150 ms, well within the timeout.
        Start(control, Request{"ZB7710", 0, 2, kSamples, 10, 5000});
        QTRY_VERIFY_WITH_TIMEOUT(counts.size() == 3, 2000);
        Refresh(control, sr::kRequestStop);

        for (std::size_t b = 0; b < counts.size(); ++b) {
            const auto& c = counts[b];
            QCOMPARE(c[kSamples], kSentinel);  // only SampleNumber elements are written
            QCOMPARE(volts[b][kSamples], -99.f);
            // The end is moved back by one so that the marker element does not take part in the
            // search.
            const auto [low, high] = std::minmax_element(c.begin(), c.end() - 1);
            // A sine of 80 % of full scale plus small noise: big swing, no clipping.
            QVERIFY2(*low < -20000 && *high > 20000 && *low > -32768 && *high < 32767,
                     qPrintable(QStringLiteral("%1..%2").arg(*low).arg(*high)));
            for (int i = 0; i < kSamples; ++i) {
                // Full scale is 10 V at 32768 counts, so a count of 16384 has to read 5 V.
                QCOMPARE(volts[b][static_cast<std::size_t>(i)],
                         static_cast<float>(c[static_cast<std::size_t>(i)] * 10.0 / 32768.0));
            }
        }
        // Two buffers in a row with the same samples would mean that the signal starts over or
        // that the copy returns stale data.
        QVERIFY(counts[0] != counts[1]);
    }

    // A buffer the clock has not filled yet copies as zeros, also in a ring made anew where
    // the run before had filled every buffer: no earlier samples show through.
    void unfilledBuffersCopyAsZeros() {
        using std::chrono::milliseconds;
        auto owned = std::make_unique<ScriptedTimeSource>();
        ScriptedTimeSource& time = *owned;
        EventLog log;
        KestrovaSR control(BuiltInCatalog(), std::move(owned));
        control.SetEventSink(&log);
        const Request request{"ZB7710", 0, 2, 100, 4, 10000};
        const auto copyOut = [&control](std::int16_t index) {
            // The array starts out filled with 7, so a copy that writes nothing cannot pass for a
            // buffer of zeros.
            std::vector<std::int16_t> buffer(100, std::int16_t{7});
            std::array<Variant, 3> args{Variant(index), Variant(std::span(buffer)),
                                        Variant(std::int32_t{0})};
            control.invoke(sr::kCopyBufferCounts, args);
            return buffer;
        };
        const std::vector<std::int16_t> zeros(100, std::int16_t{0});

        Start(control, request);
        QCOMPARE(ResultOf(control), 0);
        QCOMPARE(copyOut(3), zeros);
        time.Advance(milliseconds(40));  // all four buffers filled
        QVERIFY(time.WaitForSleep());
        // The fourth buffer can be read although its event has not been handled: the fill itself
        // makes the samples available.
        QVERIFY(copyOut(3) != zeros);
        Refresh(control, sr::kRequestStop);

        Start(control, request);
        QCOMPARE(ResultOf(control), 0);
        // The second run uses the same sizes as the first, the case in which leftover samples
        // would be easiest to see. The time stands still, so nothing has been filled yet.
        for (std::int16_t index = 0; index < 4; ++index) {
            QCOMPARE(copyOut(index), zeros);
        }
        Refresh(control, sr::kRequestStop);
    }

    void copyRefusesBadCalls_data() {
        // The number is the position of the call in the array that copyRefusesBadCalls builds, so
        // rows and array have to be kept in step.
        QTest::addColumn<int>("call");
        QTest::addColumn<QString>("error");
        QTest::newRow("counts, index below 0") << 0 << "Buffer index -1 is out of range (0 to 2)";
        QTest::newRow("counts, index past the ring")
            << 1 << "Buffer index 3 is out of range (0 to 2)";
        QTest::newRow("volts, index past the ring")
            << 2 << "Buffer index 3 is out of range (0 to 2)";
        QTest::newRow("volts, array too small") << 3 << "The array holds 5 elements; 10 are needed";
        QTest::newRow("counts, array too small")
            << 4 << "The array holds 9 elements; 10 are needed";
        // Starting at sample 5, 10 samples end at 5 + 10 - 1 = 14, while the last sample of the
        // buffer is 9. The array is large enough, so the range alone is at fault.
        QTest::newRow("volts, beyond the buffer") << 5
                                                  << "Samples 5 to 14 are outside the buffer of 10 "
                                                     "samples";
        QTest::newRow("counts, wrong argument count")
            << 6 << "Wrong number of arguments: method 161 takes 3, got 2";
        QTest::newRow("counts, array of singles") << 7 << "Type mismatch";
    }
    void copyRefusesBadCalls() {
        QFETCH(int, call);
        QFETCH(QString, error);
        KestrovaSR control(BuiltInCatalog());
        // Both arrays hold one element more than a buffer of 10, so a call fails for the size of
        // its array only where the test passes a shortened span.
        std::array<std::int16_t, 11> countBuffer{};
        std::array<float, 11> voltBuffer{};
        const auto counts = [&](int index, std::span<std::int16_t> out) {
            std::array<Variant, 3> args{Variant(static_cast<std::int16_t>(index)), Variant(out),
                                        Variant(std::int32_t{0})};
            control.invoke(sr::kCopyBufferCounts, args);
        };
        const auto volts = [&](int index, int first, std::span<float> out) {
            std::array<Variant, 7> args{Variant(static_cast<std::int16_t>(index)),
                                        Variant(std::int32_t{first}),
                                        Variant(std::int32_t{10}),
                                        Variant(out),
                                        Variant(std::int32_t{4}),
                                        Variant(0.f),
                                        Variant(0.f)};
            control.invoke(sr::kCopyBufferVolts, args);
        };
        // Before the first start there is no ring, and this has to be reported as such, although
        // index 0 would be valid later.
        QCOMPARE(::kestrova::ErrorTextOf([&] { counts(0, countBuffer); }),
                 QStringLiteral("No acquisition buffers: start an acquisition first"));
        Start(control, Request{"ZB7710", 0, 2, 10, 3, 1000});
        Refresh(control, sr::kRequestStop);  // the ring stays readable after a stop

        const std::array<std::function<void()>, 8> calls{
            [&] { counts(-1, countBuffer); },
            [&] { counts(3, countBuffer); },
            [&] { volts(3, 0, voltBuffer); },
            [&] { volts(0, 0, std::span(voltBuffer).first(5)); },
            [&] { counts(0, std::span(countBuffer).first(9)); },
            [&] { volts(0, 5, voltBuffer); },
            [&] {
                std::array<Variant, 2> args{Variant(std::int16_t{0}),
                                            Variant(std::span(countBuffer))};
                control.invoke(sr::kCopyBufferCounts, args);
            },
            [&] {
                std::array<Variant, 3> args{Variant(std::int16_t{0}),
                                            Variant(std::span(voltBuffer)),
                                            Variant(std::int32_t{0})};
                control.invoke(sr::kCopyBufferCounts, args);
            },
        };
        // The row picks a single call, so each refusal is tested on a new control.
        QCOMPARE(::kestrova::ErrorTextOf(calls[static_cast<std::size_t>(call)]), error);
        // A refused call must leave the control usable. Index 2 is the last of the three buffers,
        // so this also checks the upper end of the valid range.
        QCOMPARE(::kestrova::ErrorTextOf([&] { counts(2, countBuffer); }), QString());
    }

    // ---- Configuration locator ------------------------------------------------------

    // Every device the locator lists passes the initialise probe of the service request,
    // and its key is six characters of prefix followed by the device number.
    void locatorListsDevicesThatInitialise() {
        ComponentFactory factory;
        RegisterSimulatedComponents(factory, DriverCatalog::BuiltIn());
        const std::unique_ptr<Control> locator = factory.Create("Kestrova.ConfigLocator");
        std::array<Variant, 1> groupArgs{Variant("Tessmoor\\Kestrova")};
        // The locator returns its lists as one text with a line break between the names.
        const QStringList drivers =
            locator->invokeByName("DriverGroupInfo", groupArgs).ToText().split('\n');
        QCOMPARE(drivers, (QStringList{"ZB7710", "ZB7702"}));

        KestrovaSR probe(BuiltInCatalog());
        QStringList probed;
        for (const QString& driver : drivers) {
            std::array<Variant, 2> args{Variant("Tessmoor\\Kestrova"), Variant(driver)};
            for (const QString& key :
                 locator->invokeByName("DriverInfo", args).ToText().split('\n')) {
                // The length is checked because converting an empty text gives 0, and a key
                // without a number would then pass as device 0. For "Device3" the part from
                // position 6 is "3".
                QVERIFY(key.size() > 6);
                probe.put(sr::kDriverName, driver);
                probe.put(sr::kDeviceNumber, key.mid(6).toDouble());
                Refresh(probe, sr::kRequestInitialize);
                QCOMPARE(ResultOf(probe), 0);
                probed.append(driver + ' ' + key);
            }
        }
        // The full list is compared because the loops would also pass if the locator returned too
        // few devices.
        QCOMPARE(probed, (QStringList{"ZB7710 Device0", "ZB7710 Device1", "ZB7702 Device0",
                                      "ZB7702 Device1", "ZB7702 Device2", "ZB7702 Device3"}));

        std::array<Variant, 2> unknown{Variant("Tessmoor\\Kestrova"), Variant("ZB9999")};
        QCOMPARE(::kestrova::ErrorTextOf([&] { locator->invokeByName("DriverInfo", unknown); }),
                 QStringLiteral("Driver ZB9999 is not installed"));
        // A path other than the expected group has to raise an error; its wording is left open.
        std::array<Variant, 1> badPath{Variant("Elsewhere")};
        QVERIFY(!::kestrova::ErrorTextOf([&] {
                     locator->invokeByName("DriverGroupInfo", badPath);
                 }).isNull());
    }
};

// The generated main creates a QCoreApplication, which the queued events need, and does without a
// display. The moc output is included below because the class with Q_OBJECT is defined in a source
// file.
QTEST_GUILESS_MAIN(TestSimulatedDriver)
#include "test_simulated_driver.moc"
