// The run in a shown main window with its real histogram windows, beside a bare loop in
// the same window, in one run:
//
//   QT_QPA_PLATFORM=offscreen bench_main_window [google benchmark options]
//
// - Turn/BareLoop: one processEvents() in the shown window after a start: what a turn of
//   the simulated loop costs without the pass.
// - Turn/StagesOff/{HistogramsHidden,HistogramsShown}: a simulated-loop turn (the pass with
//   every stage off, then processEvents()), the three histograms on and their windows
//   loaded hidden (as Start loads them) or shown. Goal: hidden within 1.5x the bare loop.
// - Turn/CounterReadsOnly: the floor under those turns: the bare loop plus the counter
//   readings that a stages-off pass takes (10 counts and 5 frequencies, on a counter of the
//   run's kind reached as the pass reaches the run's), and nothing else of the pass.
// - Pass/StagesOff/{TextsOff,LiveTexts}/HistogramsHidden: the pass alone, without the
//   event loop. Goal: under 1.5 us with the live texts on (the default).
// - Load/<L us>: passes with the defaults (chart, conversion, live texts, histograms; no
//   disk) and an injected load of L us; the counter overhead_us is "Processing time" - L.
//   Goal: within 0.5 us of BareSpin's overshoot_us at every L. pass_median_us is the same
//   figure for the middle pass, which a pass interrupted by another process does not move.
// - BareSpin/<L us>: the baseline of Load: the same busy wait on a counter of the same
//   kind reached through a reference, as the pass reaches the run's, alone; overshoot_us is
//   how far past L it ends on average (spin_median_us: the middle wait). Part of Load's
//   overhead_us is this machine's (a virtual machine's clock reads end a wait of 10-100 us
//   some 0.3-0.5 us late).
// - Frame/<points>: one display frame of the main window (a new trace of that many points
//   and twelve new texts, then the repaint), with p99_us over the iterations. Goal: p99
//   under 1 ms at 1,000 points.
// - Run/DisplayType0: a 2 s simulated run at the pace of the window; counts the window's
//   repaints per second. Goal: at most 35.

#include "chart_control.h"
#include "dispids.h"
#include "histogram_window.h"
#include "histogram_window_set.h"
#include "main_window.h"
#include "paint_counter.h"
#include "perf_counter.h"
#include "stat_rows.h"
#include "window_rig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

using namespace kestrova;
using kestrova::testing::PaintCounter;
using kestrova::testing::TestSettings;
using kestrova::testing::WindowOptions;
using kestrova::testing::WindowRig;

namespace {

/// A shown main window over a run on the real chart, writer, counter and histogram
/// windows; the driver is silent and acquisition is simulated, the turns driven from here.
struct ShownWindow : WindowRig {
    explicit ShownWindow(TestSettings settings) : WindowRig(Options(std::move(settings))) {
        QCoreApplication::processEvents();
        // Start on the simulated path, but drive the turns from the benchmark: the start
        // makes one pass and stops; histograms and buffers now exist. Passes after the
        // stop still run every stage they would while running; only the overrun check,
        // off in simulated runs, looks at the run state.
        controller.Acquisition().SetYield([this] { controller.StopRun(); });
        controller.StartRun();
        QCoreApplication::processEvents();
    }

    static WindowOptions Options(TestSettings settings) {
        settings.fileName = QStringLiteral("bench.dat");
        settings.overlappedWrite = false;
        settings.writeThrough = false;
        settings.disableDataAcquisition = 1;
        return {.settings = std::move(settings),
                .settingsFile = QStringLiteral("settings.ini"),
                .silentDriver = true,
                .simulatedComponents = false,
                .messageBoxes = true};
    }

    void ShowHistogramWindows() {
        for (HistogramKind kind :
             {HistogramKind::BufInterval, HistogramKind::DiskWrite, HistogramKind::TotalTime}) {
            window->ToggleHistogramView(kind);
        }
        QCoreApplication::processEvents();
    }
};

TestSettings StagesOff(bool liveTexts) {
    return TestSettings{.enableDataConversion = 0,
                        .showRealTimeResult = liveTexts ? 1 : 0,
                        .disableBufferProcessing = 1,
                        .disableDataDisplay = 1,
                        .disableDiskStream = 1};
}

void BM_BareLoop(benchmark::State& state) {
    ShownWindow shown(StagesOff(true));
    for (auto _ : state) {
        QCoreApplication::processEvents();
    }
}

void BM_TurnStagesOff(benchmark::State& state, bool showHistograms) {
    ShownWindow shown(StagesOff(true));
    if (showHistograms) {
        shown.ShowHistogramWindows();
    }
    for (auto _ : state) {
        shown.pipeline.DoBufferFilledEvent(0);
        QCoreApplication::processEvents();
    }
}

void BM_TurnCounterReadsOnly(benchmark::State& state) {
    ShownWindow shown(StagesOff(true));
    // A counter of the run's kind, reached through a reference the compiler cannot see
    // through, as the pass reaches the run's.
    PerfCounter ownCounter;
    PerfCounter* reached = &ownCounter;
    benchmark::DoNotOptimize(reached);
    PerfCounter& counter = *reached;
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (int i = 0; i < 10; ++i) {
            sum += counter.Count();
        }
        for (int i = 0; i < 5; ++i) {
            sum += counter.Frequency();
        }
        benchmark::DoNotOptimize(sum);
        QCoreApplication::processEvents();
    }
}

void BM_PassStagesOff(benchmark::State& state, bool liveTexts) {
    ShownWindow shown(StagesOff(liveTexts));
    for (auto _ : state) {
        shown.pipeline.DoBufferFilledEvent(0);
    }
    QCoreApplication::processEvents();
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

// "Processing time" less the injected load, after many passes with the defaults. The
// counter overhead_us is the figure the window shows before its rounding to 10 us steps:
// an average, so on a shared machine one pass that another process interrupted moves it
// by microseconds. pass_median_us is the middle pass's share of it, from the same sums.
void BM_InjectedLoad(benchmark::State& state) {
    const auto loadUs = static_cast<float>(state.range(0));
    ShownWindow shown(TestSettings{.disableDiskStream = 1});
    AppSettings& settings = shown.data.Settings;
    settings.AddCPUOverhead = 1;
    settings.BufferOverhead = loadUs;
    settings.SampleOverhead = 0.0f;
    RunStatistics& stats = shown.stats;
    stats.ResetForRun();
    const auto outsideStagesSeconds = [&stats] {
        return stats.TotalTimeSum - stats.DiskWriteTimeSum - stats.DisplayTimeSum -
               stats.ConversionTimeSum;
    };
    std::vector<double> passUs;
    passUs.reserve(static_cast<std::size_t>(state.max_iterations));
    int passes = 0;
    for (auto _ : state) {
        const double before = outsideStagesSeconds();
        shown.pipeline.DoBufferFilledEvent(0);
        passUs.push_back((outsideStagesSeconds() - before) * 1e6 - static_cast<double>(loadUs));
        if (++passes % 64 == 0) {
            QCoreApplication::processEvents();
        }
    }
    state.counters["overhead_us"] = stats.ProcessingTime * 1000.0 - static_cast<double>(loadUs);
    state.counters["pass_median_us"] = Percentile(std::move(passUs), 0.5);
}

// The injected load's busy wait without the pass around it: started and ended by the same
// counter, the time past L is what the wait itself overshoots on this machine. The counter
// is reached through a reference the compiler cannot see through, as the pass reaches the
// run's (a counter a test can script): a local one would be called without the virtual
// dispatch that the pass cannot avoid.
void BM_BareSpin(benchmark::State& state) {
    const auto loadUs = static_cast<float>(state.range(0));
    PerfCounter ownCounter;
    PerfCounter* reached = &ownCounter;
    benchmark::DoNotOptimize(reached);
    PerfCounter& counter = *reached;
    double overshootUs = 0.0;
    std::int64_t spins = 0;
    std::vector<double> spinUs;
    spinUs.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto before = static_cast<double>(counter.Count());
        const double m0 = static_cast<double>(counter.Count());
        double m = m0;
        for (;;) {
            const double frequency = static_cast<double>(counter.Frequency());
            const auto elapsedUs = static_cast<float>((m - m0) / frequency * 1'000'000.0);
            if (elapsedUs >= loadUs) {
                break;
            }
            m = static_cast<double>(counter.Count());
        }
        const auto after = static_cast<double>(counter.Count());
        const double pastUs = (after - before) / static_cast<double>(counter.Frequency()) * 1e6 -
                              static_cast<double>(loadUs);
        overshootUs += pastUs;
        spinUs.push_back(pastUs);
        ++spins;
    }
    state.counters["overshoot_us"] = spins > 0 ? overshootUs / static_cast<double>(spins) : 0.0;
    state.counters["spin_median_us"] = Percentile(std::move(spinUs), 0.5);
}

double ThreadCpuUs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1000.0;
}

void BM_Frame(benchmark::State& state) {
    const auto points = static_cast<std::int32_t>(state.range(0));
    ShownWindow shown(TestSettings{.sampleNumber = points,
                                   .showRealTimeResult = 0,
                                   .disableDataDisplay = 1,
                                   .disableDiskStream = 1});
    std::vector<float> trace(static_cast<std::size_t>(points));
    std::array<Variant, 6> args;
    std::vector<double> frameUs;
    std::vector<double> frameCpuUs;
    frameUs.reserve(100000);
    frameCpuUs.reserve(100000);
    RunModel& model = shown.model;
    int frame = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        // New content for every part of the frame: a changed trace and twelve new texts.
        ++frame;
        for (std::size_t i = 0; i < trace.size(); ++i) {
            trace[i] = static_cast<float>(((static_cast<int>(i) + frame) % 200) - 100) * 0.05f;
        }
        args = {Variant(std::int16_t{1}),         Variant(points),
                Variant(std::span<float>(trace)), Variant(std::int32_t{0}),
                Variant(std::int16_t{0}),         Variant(std::int32_t{0})};
        shown.chart.invoke(dispid::chart::kTraceData, args);
        for (int row = 0; row < kStatRowCount; ++row) {
            model.SetValueText(static_cast<StatRow>(row), QString::number(frame % 1000 + row));
        }
        const double cpuStart = ThreadCpuUs();
        clock.start();
        shown.window->OnFrame();
        QCoreApplication::processEvents();
        frameUs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1000.0);
        frameCpuUs.push_back(ThreadCpuUs() - cpuStart);
    }
    // Wall time includes whatever else the machine runs; the thread's CPU time is the
    // frame's own cost.
    state.counters["p50_us"] = Percentile(frameUs, 0.50);
    state.counters["p99_us"] = Percentile(frameUs, 0.99);
    state.counters["cpu_p50_us"] = Percentile(frameCpuUs, 0.50);
    state.counters["cpu_p99_us"] = Percentile(frameCpuUs, 0.99);
}

// A real simulated run of 2 s at display type 0: the pass with the defaults (chart,
// conversion, live texts, histograms) back to back, the event loop between two passes.
void BM_RunRepaints(benchmark::State& state) {
    for (auto _ : state) {
        ShownWindow shown(TestSettings{.sampleNumber = 1000, .disableDiskStream = 1});
        PaintCounter chartPaints(&shown.chart);
        PaintCounter labelPaints(shown.window->ValueLabel(StatRow::TotalTime));
        QElapsedTimer wall;
        wall.start();
        shown.controller.Acquisition().SetYield([&] {
            QCoreApplication::processEvents();
            if (wall.elapsed() >= 2000) {
                shown.controller.StopRun();
            }
        });
        shown.controller.StartRun();
        const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
        state.counters["chart_paints_per_s"] = chartPaints.paints / seconds;
        state.counters["label_paints_per_s"] = labelPaints.paints / seconds;
        state.counters["passes_per_s"] = static_cast<double>(shown.stats.BufferCount) / seconds;
    }
}

}  // namespace

BENCHMARK(BM_BareLoop)->Name("Turn/BareLoop");
BENCHMARK_CAPTURE(BM_TurnStagesOff, hidden, false)->Name("Turn/StagesOff/HistogramsHidden");
BENCHMARK_CAPTURE(BM_TurnStagesOff, shown, true)->Name("Turn/StagesOff/HistogramsShown");
BENCHMARK(BM_TurnCounterReadsOnly)->Name("Turn/CounterReadsOnly");
BENCHMARK_CAPTURE(BM_PassStagesOff, textsOff, false)
    ->Name("Pass/StagesOff/TextsOff/HistogramsHidden");
BENCHMARK_CAPTURE(BM_PassStagesOff, liveTexts, true)
    ->Name("Pass/StagesOff/LiveTexts/HistogramsHidden");
BENCHMARK(BM_InjectedLoad)->Name("Load")->Arg(0)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_BareSpin)->Name("BareSpin")->Arg(0)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_Frame)->Name("Frame")->Arg(10)->Arg(1000)->Arg(32760);
BENCHMARK(BM_RunRepaints)->Name("Run/DisplayType0")->Iterations(1)->Unit(benchmark::kSecond);
