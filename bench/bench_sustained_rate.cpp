// Whether a real run holds a sampling rate: the program as a user runs it (shown main
// window, real chart, histogram windows loaded hidden, StreamWriter with write-through,
// simulated driver on its own clock thread), 1,000 samples per buffer and a ring of 10
// buffers, on a simulated device capped at 1,000,000,000 samples/s listed in a private
// drivers.ini. Each benchmark is one run of KESTROVA_RUN_SECONDS (default 20) at one
// rate; `survived` is 1 when the run was still running at the end with buffers handled
// and no message, and the device kept its pace (`on_pace`: its latest fill, `late_ms`
// after its deadline, no later than the ring absorbs); `failed_after_s` is the time of the
// data loss or overrun otherwise; `buffers_per_s` is what the run handled against
// `expected_per_s`.
//
//   QT_QPA_PLATFORM=offscreen KESTROVA_BENCH_DIR=/var/tmp bench_sustained_rate
//       --benchmark_filter='Rate/4000000' --benchmark_repetitions=3
//
// KESTROVA_RING_BUFFERS sets a deeper ring than 10: with the default ring, a stall of the
// whole machine longer than the ring's time (10 ms at 1 MS/s) ends the run whatever the
// program does; a deep ring leaves only what the pipeline itself cannot keep up with.
//
// Reads how the run ended from the run control's end reason, so it builds only against a
// program that records one.

#include "acquisition_time_source.h"
#include "bench_environment.h"
#include "fast_device_window.h"
#include "main_window.h"
#include "run.h"
#include "run_controller.h"
#include "run_model.h"
#include "stall_report.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace kestrova;
using kestrova::bench::FastDeviceWindow;
using kestrova::bench::RunSeconds;

namespace {

void BM_SustainedRate(benchmark::State& state) {
    const auto rate = static_cast<std::int32_t>(state.range(0));
    // A deeper ring than the default 10 (KESTROVA_RING_BUFFERS) absorbs the machine's own
    // stalls, so that the run shows what the pipeline itself sustains.
    const int ring = qEnvironmentVariableIntValue("KESTROVA_RING_BUFFERS");
    for (auto _ : state) {
        FastDeviceWindow shown(rate, ring, QStringLiteral("rate"));
        if (!shown.Ready()) {
            state.SkipWithError("cannot write drivers.ini");
            return;
        }
        Run& run = shown.GetRun();
        double failedAfter = 0.0;
        qint64 lastMs = 0;
        shown.StartAndWait([&](qint64 elapsedMs) {
            lastMs = elapsedMs;
            if (!run.Controller().IsRunning()) {
                failedAfter = static_cast<double>(elapsedMs) / 1000.0;
                return true;
            }
            return elapsedMs >= RunSeconds() * 1000;
        });
        // Completed: still running at the end, with buffers handled and no end reason (an
        // acquisition that never started leaves the run "running" with its reason).
        const bool completed = run.Controller().IsRunning() && run.Statistics().BufferCount > 0 &&
                               run.Controller().EndReason() == RunEnd::None;
        run.Controller().StopRun();
        // A run that completed while its simulated device fell behind did not hold the rate:
        // the device delivered fewer buffers than the rate asks for. Judged by the window's
        // own rule, and told in its tool tip's words.
        const auto* pace = dynamic_cast<const FillPace*>(&run.Sr());
        const FillPaceFigures figures = pace != nullptr ? pace->Pace() : FillPaceFigures{};
        const double lateMs = figures.largestLatenessS * 1e3;
        const bool onPace =
            pace != nullptr && !DeviceFellBehind(lateMs, RingAbsorbsMs(run.Settings()));
        const bool survived = completed && onPace;
        state.counters["survived"] = survived ? 1.0 : 0.0;
        state.counters["on_pace"] = onPace ? 1.0 : 0.0;
        state.counters["late_ms"] = lateMs;
        // What the run really handled, against the buffers the rate asks for.
        const double seconds =
            survived || failedAfter <= 0.0 ? static_cast<double>(lastMs) / 1000.0 : failedAfter;
        state.counters["buffers_per_s"] =
            static_cast<double>(run.Statistics().BufferCount) / seconds;
        state.counters["expected_per_s"] = rate / 1000.0;
        state.counters["failed_after_s"] = survived ? 0.0 : failedAfter;
        if (completed && !onPace) {
            state.SetLabel((QStringLiteral("completed, but: ") +
                            DeviceBehindReport(figures, run.Settings()).simplified())
                               .toStdString());
        } else if (!survived) {
            // With the explanation of a data loss or an overrun: the longest wait, and when.
            state.SetLabel((run.Controller().EndMessage() + QStringLiteral(" (") +
                            run.Model().PanelToolTip(StatusPanel::Message).simplified() +
                            QLatin1Char(')'))
                               .toStdString());
        }
    }
}

}  // namespace

BENCHMARK(BM_SustainedRate)
    ->Name("Rate")
    ->Arg(250'000)
    ->Arg(500'000)
    ->Arg(1'000'000)
    ->Arg(2'000'000)
    ->Arg(4'000'000)
    ->Arg(8'000'000)
    ->Arg(16'000'000)
    ->Arg(32'000'000)
    ->Arg(64'000'000)
    ->Arg(128'000'000)
    ->Arg(256'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
