// The code-generation component: enabled on a chart and a service-request control by
// their handles, it offers the control's current acquisition request as source text in a
// plain-text copy drag from the chart.
#include "acquisition_request.h"
#include "app_error.h"
#include "chart_control.h"
#include "code_generator.h"
#include "code_x.h"
#include "component_factory.h"
#include "dispids.h"
#include "driver_catalog.h"
#include "kestrova_sr.h"
#include "text_drag_source.h"

#include <QMimeData>
#include <QTest>

#include <array>
#include <memory>

using namespace kestrova;

namespace {

namespace sr = dispid::sr;

/// Writes a request as the acquisition set-up does (the members the generator reads).
void SetUpRequest(Control& control, const QString& driver, std::int32_t device, double rate,
                  std::int32_t samples, std::int32_t buffers, std::int32_t mode) {
    // The values go through the control's own properties, not into an AcquisitionRequest, so the
    // tests also cover ReadAcquisitionRequest. The sample format is fixed at 8, which is the data
    // format the expected texts name.
    control.put(sr::kDriverName, driver);
    control.put(sr::kDeviceNumber, device);
    control.put(sr::kRequestMode, mode);
    control.put(sr::kSampleFormat, std::int32_t{8});
    // The rate goes in as a period in single precision, 2500 per second as 0.0004, and the control
    // itself turns it into the timebase count. The arguments need a named array because invoke
    // takes a span of Variants that the callee may write to.
    std::array<Variant, 2> args{Variant(std::int16_t{253}),
                                Variant(static_cast<float>(1.0 / rate))};
    control.put(sr::kTimebaseCount, control.invoke(sr::kPeriodToTimebase, args).ToInt32());
    control.put(sr::kSamplesPerBuffer, samples);
    control.put(sr::kBufferCount, buffers);
}

// Holds what a test of the component needs: a factory that knows the generator, a service-request
// control and a visible chart. A test declares its component after the rig, so the component is
// destroyed while the chart and the control still exist.
struct Rig {
    Rig() : sr(std::make_shared<const DriverCatalog>(DriverCatalog::BuiltIn())) {
        RegisterCodeGenerator(factory);
        chart.resize(200, 120);
        chart.show();
    }
    void Enable(Control& codex, int language) {
        // The component receives no pointers, just the chart's window handle and the control's hSR
        // value as numbers, and has to find both objects from them. The order of the arguments is
        // fixed: chart, service request, language.
        std::array<Variant, 3> args{Variant(chart.get(dispid::kWindowHandle).ToInt32()),
                                    sr.getByName(QStringLiteral("hSR")),
                                    Variant(static_cast<std::int16_t>(language))};
        codex.invokeByName(QStringLiteral("EnableDragDropCodeX"), args);
    }
    ComponentFactory factory;
    KestrovaSR sr;
    ChartControl chart;
};

}  // namespace

// Covers the path from the control's properties to the dragged text in two parts: the text
// generator called directly, and the component reached by name with a replaced drag starter, so
// that no real drag runs.
class TestCodeX : public QObject {
    Q_OBJECT

private slots:
    // Every setting of the request appears in the text with its comment, in every language.
    void textsNameEverySetting_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Basic")
            << 0 << QStringList{"Const DRIVER_NAME = \"ZB7710\"", "' driver name",
                                "Const DEVICE_NUMBER = 1",        "Const SAMPLING_RATE = 2500",
                                "Const SAMPLES_PER_BUFFER = 250", "Const BUFFER_COUNT = 16",
                                "Const REQUEST_MODE = 3",         "Const DATA_FORMAT = 8",
                                "' samples per second (Hz)"};
        QTest::newRow("C") << 1 << QStringList{"request.driver = \"ZB7710\";",
                                               "request.device = 1;",
                                               "request.sampling_rate = 2500;",
                                               "request.samples_per_buffer = 250;",
                                               "request.buffer_count = 16;",
                                               "request.request_mode = 3;",
                                               "request.data_format = 8;",
                                               "/* buffers in the driver's ring */",
                                               "#include <kestrova/acquire.h>"};
        // The spaces are part of the check: values start in one common column, so a longer label
        // has less padding behind it.
        QTest::newRow("plain") << 3 << QStringList{"Driver name:                ZB7710",
                                                   "Device number:              1",
                                                   "Sampling rate (Hz):         2500",
                                                   "Samples per buffer:         250",
                                                   "Buffers in the ring:        16",
                                                   "Request mode:               3",
                                                   "Data format code:           8"};
    }
    void textsNameEverySetting() {
        QFETCH(int, language);
        QFETCH(QStringList, expected);
        Rig rig;
        SetUpRequest(rig.sr, QStringLiteral("ZB7710"), 1, 2500.0, 250, 16, 3);
        // The sampling rate is not stored as such: 2500 has become a period and then a timebase
        // count, and must come back as a plain 2500 in the text.
        const QString text =
            GenerateAcquisitionCode(ReadAcquisitionRequest(rig.sr), CodeLanguageFrom(language));
        for (const QString& piece : expected) {
            // On failure the message shows the missing piece and the whole text, since the pieces
            // are searched for separately.
            QVERIFY2(text.contains(piece), qPrintable(piece + QStringLiteral("\n") + text));
        }
        QVERIFY(text.endsWith(QStringLiteral("\r\n")));
    }

    // A driver name from the user's configuration must not be able to end the literal.
    void driverNameIsEscaped() {
        AcquisitionRequest request;
        // Holds a quote, a backslash, a line break and a comment end, which the languages have to
        // treat differently.
        request.driver = QStringLiteral("A\"B\\C\n*/D");
        request.timebaseCount = 1'000'000;
        request.samplesPerBuffer = 10;
        request.bufferCount = 10;
        request.requestMode = 2;
        const QString c = GenerateAcquisitionCode(request, CodeLanguage::C);
        QVERIFY2(c.contains(QStringLiteral("request.driver = \"A\\\"B\\\\C\\012*/D\";")),
                 qPrintable(c));
        const QString basic = GenerateAcquisitionCode(request, CodeLanguage::Basic);
        // Basic doubles the quote and has no backslash escapes, so the backslash stays single. The
        // line break is dropped, because a Basic string literal cannot run over two lines.
        QVERIFY2(basic.contains(QStringLiteral("Const DRIVER_NAME = \"A\"\"B\\C*/D\"")),
                 qPrintable(basic));
    }

    void unsetRequestSaysSo() {
        // SetUpRequest is left out on purpose: the control is as constructed. The notice is itself
        // a comment in the chosen language, so pasting it adds no statement.
        Rig rig;
        const QString text =
            GenerateAcquisitionCode(ReadAcquisitionRequest(rig.sr), CodeLanguage::C);
        QVERIFY(text.startsWith(QStringLiteral("/* No acquisition request has been set up")));
    }

    void languagesOutsideTheOfferAreRefused_data() {
        QTest::addColumn<int>("language");
        // 2 lies between accepted values (0, 1 and 3), so a check of the lower and upper bound
        // alone would let it through. The other two rows sit just outside those bounds.
        QTest::newRow("Delphi") << 2;
        QTest::newRow("negative") << -1;
        QTest::newRow("four") << 4;
    }
    void languagesOutsideTheOfferAreRefused() {
        QFETCH(int, language);
        Rig rig;
        std::unique_ptr<Control> codex = rig.factory.Create(QLatin1String(CodeX::kIdentifier));
        QVERIFY_THROWS_EXCEPTION(AppError, rig.Enable(*codex, language));
        // A refused call must leave nothing behind: a source already attached to the chart would
        // offer drags in a language that was turned down.
        QVERIFY(rig.chart.findChild<TextDragSource*>() == nullptr);
    }

    void unknownHandlesAreRefused() {
        Rig rig;
        CodeX codex;
        // One handle is wrong at a time and the other arguments are valid, so the error can be put
        // down to that handle. Below, the chart is real and the service-request handle is not.
        std::array<Variant, 3> noChart{Variant(std::int32_t{0}),
                                       rig.sr.getByName(QStringLiteral("hSR")),
                                       Variant(std::int16_t{0})};
        QVERIFY_THROWS_EXCEPTION(
            AppError, codex.invokeByName(QStringLiteral("EnableDragDropCodeX"), noChart));
        std::array<Variant, 3> noSr{Variant(rig.chart.get(dispid::kWindowHandle).ToInt32()),
                                    Variant(std::int32_t{-7}), Variant(std::int16_t{0})};
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 codex.invokeByName(QStringLiteral("EnableDragDropCodeX"), noSr));
    }

    // A text that cannot be built starts no drag, and the error stays inside the source.
    void failingTextStartsNoDrag() {
        QWidget widget;
        // Declared after the widget so that it is destroyed first; a child object on the stack
        // must not be left for its parent to delete.
        TextDragSource source(&widget, []() -> QString { throw AppError(QStringLiteral("gone")); });
        int drags = 0;
        source.SetStarter([&](QWidget*, std::unique_ptr<QMimeData>, Qt::DropActions) { ++drags; });
        // Start is called directly, without mouse events. An exception leaving it would fail the
        // test before the count is compared.
        source.Start();
        QCOMPARE(drags, 0);
    }

    // The drag is the chart's once enabled: left button alone, plain text, copy only; it
    // follows a later language change and the request as it stands at the drag.
    void dragFromTheChart() {
        Rig rig;
        std::unique_ptr<Control> codex = rig.factory.Create(QLatin1String(CodeX::kIdentifier));
        // Enabled before any request is set up, so the text seen later must have been built at the
        // drag and not here.
        rig.Enable(*codex, 0);
        auto* source = rig.chart.findChild<TextDragSource*>();
        QVERIFY(source != nullptr);
        QStringList texts;
        QStringList formats;
        Qt::DropActions actions;
        // Replaces the real drag, which would wait for the user to drop, and records what would
        // have been offered.
        source->SetStarter(
            [&](QWidget* from, std::unique_ptr<QMimeData> data, Qt::DropActions allowed) {
                QCOMPARE(from, &rig.chart);
                texts << data->text();
                formats = data->formats();
                actions = allowed;
            });
        const auto drag = [&](Qt::MouseButtons buttons) {
            const QPoint at = rig.chart.rect().center();
            if (buttons & Qt::LeftButton) {
                QTest::mousePress(&rig.chart, Qt::LeftButton, Qt::NoModifier, at);
            }
            if (buttons & Qt::RightButton) {
                QTest::mousePress(&rig.chart, Qt::RightButton, Qt::NoModifier, at);
            }
            // The move comes while the buttons are still down. Ten pixels is Qt's default distance
            // for starting a drag, and the chart is wide enough for the pointer to stay inside it.
            QTest::mouseMove(&rig.chart, at + QPoint(10, 0));
            if (buttons & Qt::RightButton) {
                QTest::mouseRelease(&rig.chart, Qt::RightButton, Qt::NoModifier, at);
            }
            if (buttons & Qt::LeftButton) {
                QTest::mouseRelease(&rig.chart, Qt::LeftButton, Qt::NoModifier, at);
            }
        };
        SetUpRequest(rig.sr, QStringLiteral("ZB7710"), 0, 100.0, 10, 10, 2);
        drag(Qt::RightButton);
        // The left button is pressed first and the right one joins it before the move, so a left
        // press already registered must not lead to a drag.
        drag(Qt::LeftButton | Qt::RightButton);
        QCOMPARE(texts.size(), 0);
        drag(Qt::LeftButton);
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts[0].contains(QStringLiteral("Const SAMPLING_RATE = 100")));
        QCOMPARE(formats, QStringList{"text/plain"});
        QCOMPARE(actions, Qt::DropActions(Qt::CopyAction));

        rig.Enable(*codex, 3);  // a language change does not add a second source
        QCOMPARE(rig.chart.findChildren<TextDragSource*>().size(), 1);
        rig.sr.put(sr::kBufferCount, std::int32_t{40});
        drag(Qt::LeftButton);
        // The text arrives through the starter set before the language changed, so the existing
        // source was kept and altered. The count of 40 was written after the last Enable call,
        // which shows that the request is read afresh for each drag.
        QVERIFY2(texts[1].contains(QStringLiteral("Buffers in the ring:        40")),
                 qPrintable(texts[1]));

        // From here on the source pointer above is dangling, so the chart is searched again
        // instead.
        codex.reset();  // the component takes its drag with it
        QVERIFY(rig.chart.findChild<TextDragSource*>() == nullptr);
    }
};

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestCodeX)
#include "test_code_x.moc"
