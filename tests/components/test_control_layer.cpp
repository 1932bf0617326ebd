/*
 * Exercises the layer through which controls are driven by number or by name, using a recording
 * control in place of a real one. Values travel as Variants in spans that refer to the caller's
 * storage, so a handler or an event sink can write results back into the arguments. The recording
 * control notes the calls made on it and answers from stored properties, handlers or prepared
 * failures, so handlers and results must be set before the call they serve. Component creation and
 * the time counter are tested apart from it.
 */
#include "app_error.h"
#include "component_factory.h"
#include "dispids.h"
#include "perf_counter.h"
#include "recording_control.h"

#include <QTest>

#include <array>
#include <thread>

using namespace kestrova;

namespace {

// Keeps the id of each event and the fifth argument as an index, or -1 if there are fewer than
// five. It overwrites the first argument so that the test can see whether the sender's own array
// was passed on.
class EventCollector : public ControlEventSink {
public:
    void OnControlEvent(Control&, int eventId, std::span<Variant> args) override {
        events.append(eventId);
        lastIndex = args.size() >= 5 ? args[4].ToInt32() : -1;
        if (!args.empty()) {
            args[0] = Variant(std::int32_t{99});  // by-reference argument written back
        }
    }
    QList<int> events;
    int lastIndex = -1;
};

}  // namespace

class TestControlLayer : public QObject {
    Q_OBJECT

private slots:
    void variantConversions_data() {
        QTest::addColumn<Variant>("value");
        QTest::addColumn<int>("asInt32");
        QTest::addColumn<QString>("asText");
        QTest::addColumn<QString>("described");
        QTest::newRow("int16") << Variant(std::int16_t{-5}) << -5 << "-5"
                               << "I2:-5";
        QTest::newRow("int32") << Variant(std::int32_t{128}) << 128 << "128"
                               << "I4:128";
        // A half goes to the even neighbour: 2.5 gives 2 and the 3.5 below gives 4. Rounding
        // halves up would turn 2.5 into 3.
        QTest::newRow("single ties to even") << Variant(2.5f) << 2 << "2.5"
                                             << "R4:2.5";
        QTest::newRow("double") << Variant(3.5) << 4 << "3.5"
                                << "R8:3.5";
        // True is -1 as a number, a 16-bit value with all bits set, so code that compares it with
        // 1 would fail.
        QTest::newRow("bool16 true") << Variant(true) << -1 << "True"
                                     << "B:True";
        // Text is parsed as a number and then rounded by the same rule, 12.5 to 12. Quotes in the
        // description keep it apart from a real number.
        QTest::newRow("numeric text") << Variant(QStringLiteral("12.5")) << 12 << "12.5"
                                      << "S:\"12.5\"";
    }
    void variantConversions() {
        QFETCH(Variant, value);
        QFETCH(int, asInt32);
        QFETCH(QString, asText);
        QFETCH(QString, described);
        QCOMPARE(value.ToInt32(), asInt32);
        QCOMPARE(value.ToText(), asText);
        QCOMPARE(value.Describe(), described);
    }

    void variantMismatchesRaise() {
        QCOMPARE(ErrorTextOf([] { Variant(QStringLiteral("abc")).ToInt32(); }),
                 QStringLiteral("Type mismatch"));
        // 70000 is a valid number but exceeds the 32767 that 16 bits can hold, so the error
        // differs from that for text which is no number at all.
        QCOMPARE(ErrorTextOf([] { Variant(std::int32_t{70000}).ToInt16(); }),
                 QStringLiteral("Overflow"));
        QCOMPARE(ErrorTextOf([] { Variant(std::int32_t{1}).SingleArray(); }),
                 QStringLiteral("Type mismatch"));
    }

    // Arrays travel by reference: the callee sees and writes the caller's storage.
    void arraysAreReferences() {
        std::array<float, 4> samples{1.f, 2.f, 3.f, 4.f};
        // The Variant holds just a pointer and a length, so the array must outlive it.
        Variant arg{std::span<float>(samples)};
        arg.SingleArray()[2] = 7.f;
        QCOMPARE(samples[2], 7.f);
        QCOMPARE(arg.Describe(), QStringLiteral("R4[4]"));
    }

    void recordingControlLogsInOrder() {
        RecordingControl control;
        control.put(dispid::chart::kSampleFormat, std::int32_t{6});
        control.put(dispid::chart::kScaleSelect, std::int16_t{1});
        QCOMPARE(control.get(dispid::chart::kSampleFormat).ToInt32(), 6);  // property bag
        // The handler stands in for a method that returns one result and delivers a second through
        // its argument.
        control.SetInvokeHandler(dispid::sr::kPeriodToTimebase, [](std::span<Variant> args) {
            args[1] = Variant(0.5f);  // writes the by-reference slot
            return Variant(std::int32_t{42});
        });
        std::array<Variant, 2> args{Variant(std::int16_t{253}), Variant(0.01f)};
        QCOMPARE(control.invoke(dispid::sr::kPeriodToTimebase, args).ToInt32(), 42);
        QCOMPARE(args[1].ToSingle(), 0.5f);
        control.SetGetResult(QStringLiteral("hSR"), std::int32_t{7});
        QCOMPARE(control.getByName(QStringLiteral("hSR")).ToInt32(), 7);
        // The log shows 0.01 although the handler has changed that argument to 0.5, so a call is
        // recorded before its handler runs. Preparing handlers and results leaves no entry. The
        // numbers are the dispids themselves, so changing one breaks this list.
        QCOMPARE(control.Log(), (QStringList{"put 97 I4:6", "put 45 I2:1", "get 97",
                                             "invoke 151 I2:253 R4:0.01", "getByName hSR"}));
    }

    void recordingControlFailsWhenTold() {
        RecordingControl control;
        control.FailOn(dispid::kRefresh, QStringLiteral("Device not responding"));
        QCOMPARE(ErrorTextOf([&] { control.invoke(dispid::kRefresh, {}); }),
                 QStringLiteral("Device not responding"));
        // The failing call is logged too, so a test can tell a call that failed from one that was
        // not made. With no arguments the entry ends after the number.
        QCOMPARE(control.Log(), QStringList{"invoke -550"});
    }

    void eventsReachTheSinkWithReferenceArguments() {
        RecordingControl control;
        EventCollector sink;
        std::array<Variant, 5> args{std::int32_t{0}, std::int32_t{0}, std::int32_t{0},
                                    std::int32_t{0}, std::int16_t{3}};
        control.Fire(dispid::sr::kEventBufferFilled, args);  // no sink: nothing happens
        control.SetEventSink(&sink);
        control.Fire(dispid::sr::kEventBufferFilled, args);
        // One entry, not two: the event fired before the sink was set is dropped, not kept for
        // later delivery.
        QCOMPARE(sink.events, QList<int>{9});
        QCOMPARE(sink.lastIndex, 3);
        QCOMPARE(args[0].ToInt32(), 99);
    }

    void factoryCreatesOrSaysWhy() {
        ComponentFactory factory;
        factory.Register(QStringLiteral("Kestrova.Test"),
                         [] { return std::make_unique<RecordingControl>(); });
        // Registering does not run the creator, so this one and the throwing one below are
        // accepted and fail in Create.
        factory.Register(QStringLiteral("Kestrova.Empty"), [] { return nullptr; });
        factory.Register(QStringLiteral("Kestrova.Broken"), []() -> std::unique_ptr<Control> {
            throw AppError(QStringLiteral("licence missing"));
        });
        QVERIFY(factory.Create(QStringLiteral("Kestrova.Test")) != nullptr);
        QVERIFY(ErrorTextOf([&] {
                    factory.Create(QStringLiteral("KestrovaCodeX.CodeX"));
                }).contains(QStringLiteral("not installed")));
        QVERIFY(ErrorTextOf([&] {
                    factory.Create(QStringLiteral("Kestrova.Empty"));
                }).contains(QStringLiteral("yielded nothing")));
        // The creator's own message must survive in the factory's error, or the user would not
        // learn the cause.
        QVERIFY(ErrorTextOf([&] {
                    factory.Create(QStringLiteral("Kestrova.Broken"));
                }).contains(QStringLiteral("licence missing")));
    }

    void perfCounterIsMonotonicNanoseconds() {
        PerfCounter counter;
        QCOMPARE(counter.Frequency(), std::int64_t{1'000'000'000});
        const std::int64_t first = counter.Count();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::int64_t second = counter.Count();
        QVERIFY(first >= 0);
        // At least the 20 ms slept, and not absurdly more (a wrong unit would be off by 1000).
        QVERIFY2(second - first >= 20'000'000, qPrintable(QString::number(second - first)));
        // The bound is wide enough for a busy machine, yet 20 ms counted in picoseconds would
        // reach 20,000,000,000 and fail.
        QVERIFY2(second - first < 20'000'000'000, qPrintable(QString::number(second - first)));
    }
};

// No application object is needed: there are no widgets, and Fire calls the sink directly without
// an event loop.
QTEST_APPLESS_MAIN(TestControlLayer)
#include "test_control_layer.moc"
