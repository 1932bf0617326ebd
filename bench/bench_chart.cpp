// The chart's trace hand-over in each display mode, beside a plain polyline of the same
// points, for a shown 600 x 400 chart. Goal: 32,760 points shown at once (mode -1,
// drawing inside the call) cost under 1/20 of the plain polyline.
//
// Run: build-dir/bench/bench_chart (it sets the offscreen platform itself).

#include "chart_control.h"
#include "dispids.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace {

namespace chart = kestrova::dispid::chart;

constexpr int kWidth = 600;
constexpr int kHeight = 400;

// What the simulated driver delivers: a sine of 5 V amplitude with a little noise.
std::vector<float> TestSignal(int points) {
    std::vector<float> samples(static_cast<std::size_t>(points));
    std::mt19937 generator(7);
    std::normal_distribution<float> noise(0.f, 0.05f);
    for (int i = 0; i < points; ++i) {
        const double phase = 2.0 * std::numbers::pi * 5.0 * i / points;
        samples[static_cast<std::size_t>(i)] =
            static_cast<float>(5.0 * std::sin(phase)) + noise(generator);
    }
    return samples;
}

void SetUpChart(kestrova::ChartControl& control, int mode, int points) {
    control.put(chart::kSampleFormat, std::int32_t{chart::kSampleFormatVolts});
    control.put(chart::kScaleSelect, std::int16_t{1});
    control.put(chart::kHorizontalStart, std::int16_t{0});
    control.put(chart::kHorizontalSpan, std::int32_t{points - 1});
    control.put(chart::kPointsPerTrace, std::int32_t{points});
    control.put(chart::kVerticalStart, std::int16_t{-10});
    control.put(chart::kVerticalSpan, std::int16_t{20});
    control.put(chart::kApplyLayout, std::int32_t{1});
    control.put(chart::kDisplayMode, static_cast<std::int16_t>(mode));
    // Let the chart lay itself out and paint its background before timing.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}

// The display stage's call, and nothing else: in modes 0 and 33 no event-loop turn
// happens inside the loop, so this is the cost the measured pass itself pays.
void HandOver(benchmark::State& state, kestrova::ChartControl* control, int mode, int points) {
    std::vector<float> samples = TestSignal(points);
    SetUpChart(*control, mode, points);
    std::array<kestrova::Variant, 6> args{
        kestrova::Variant(std::int16_t{1}),           kestrova::Variant(std::int32_t{points}),
        kestrova::Variant(std::span<float>(samples)), kestrova::Variant(std::int32_t{0}),
        kestrova::Variant(std::int16_t{0}),           kestrova::Variant(std::int32_t{0})};
    for (auto _ : state) {
        control->invoke(chart::kTraceData, args);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * points);
    QCoreApplication::processEvents();
}

// The hand-over followed by one event-loop turn, as the simulated acquisition loop runs
// it: the deferred modes pay for their (rate-limited) repaints here.
void HandOverAndTurn(benchmark::State& state, kestrova::ChartControl* control, int mode,
                     int points) {
    std::vector<float> samples = TestSignal(points);
    SetUpChart(*control, mode, points);
    std::array<kestrova::Variant, 6> args{
        kestrova::Variant(std::int16_t{1}),           kestrova::Variant(std::int32_t{points}),
        kestrova::Variant(std::span<float>(samples)), kestrova::Variant(std::int32_t{0}),
        kestrova::Variant(std::int16_t{0}),           kestrova::Variant(std::int32_t{0})};
    for (auto _ : state) {
        control->invoke(chart::kTraceData, args);
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * points);
}

// The reference: every point mapped and drawn as one polyline onto an image of the
// chart's size, background cleared first as the chart's paint does.
void PlainPolyline(benchmark::State& state, int points) {
    const std::vector<float> samples = TestSignal(points);
    std::vector<QPointF> polyline(samples.size());
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const QPen pen(QColor(0, 255, 0), 0);
    for (auto _ : state) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            polyline[i] = QPointF(static_cast<double>(i) * (kWidth - 1) / (points - 1),
                                  (10.0 - samples[i]) / 20.0 * (kHeight - 1));
        }
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::black);
        painter.setPen(pen);
        painter.drawPolyline(polyline.data(), points);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * points);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    kestrova::ChartControl control;
    control.resize(kWidth, kHeight);
    control.show();
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }

    for (const int points : {1000, 32760}) {
        for (const int mode :
             {chart::kDisplayWhenIdle, chart::kDisplayAtOnce, chart::kDisplayFixedInterval}) {
            benchmark::RegisterBenchmark(QStringLiteral("HandOver/mode:%1/points:%2")
                                             .arg(mode)
                                             .arg(points)
                                             .toStdString()
                                             .c_str(),
                                         HandOver, &control, mode, points)
                ->Unit(benchmark::kMicrosecond);
        }
        for (const int mode : {chart::kDisplayWhenIdle, chart::kDisplayFixedInterval}) {
            benchmark::RegisterBenchmark(QStringLiteral("HandOverAndTurn/mode:%1/points:%2")
                                             .arg(mode)
                                             .arg(points)
                                             .toStdString()
                                             .c_str(),
                                         HandOverAndTurn, &control, mode, points)
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark(
            QStringLiteral("PlainPolyline/points:%1").arg(points).toStdString().c_str(),
            PlainPolyline, points)
            ->Unit(benchmark::kMicrosecond);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
