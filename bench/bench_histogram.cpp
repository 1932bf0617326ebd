// One histogram observation, as the per-buffer pass makes three per buffer: without a
// chart, and with a bound chart that copies the 1024 bins at every observation (deferred
// repaint, as a histogram window's chart runs). Goal: under 10 us per observation with a
// chart, so that the three histograms stay a small part of a 1 ms buffer period.
//
// Run: build-dir/bench/bench_histogram (it sets the offscreen platform itself).

#include "c_histogram.h"
#include "chart_control.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Observations spread over the first bins and now and then past the last one.
std::int32_t Observation(std::int64_t i) {
    return static_cast<std::int32_t>((i * 37) % 1100);
}

void NewDataWithoutChart(benchmark::State& state) {
    kestrova::CHistogram histogram;
    std::int64_t i = 0;
    for (auto _ : state) {
        histogram.NewData(Observation(i++));
    }
    benchmark::DoNotOptimize(histogram.TotalCount());
}
BENCHMARK(NewDataWithoutChart);

void NewDataWithChart(benchmark::State& state) {
    kestrova::ChartControl chart;
    chart.resize(600, 380);
    chart.SetStyle(kestrova::ChartStyle::Bars);
    kestrova::CHistogram histogram;
    histogram.SetChart(&chart);
    std::int64_t i = 0;
    for (auto _ : state) {
        histogram.NewData(Observation(i++));
    }
    histogram.SetChart(nullptr);
    benchmark::DoNotOptimize(histogram.TotalCount());
}
BENCHMARK(NewDataWithChart);

}  // namespace
