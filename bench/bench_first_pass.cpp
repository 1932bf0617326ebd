// The first pass of a run against the steady passes of the same run: the program as a user
// runs it (shown main window, real chart, histogram windows loaded hidden, StreamWriter with
// the default overlapped write-through, simulated driver on its own clock thread), 1,000
// samples per buffer and a ring of 2,000 buffers on a simulated device capped at
// 1,000,000,000 samples/s listed in a private drivers.ini. Each benchmark is one run at one
// rate, started from the event loop and stopped after 3,000 passes (or 3 s).
//
//   QT_QPA_PLATFORM=offscreen KESTROVA_BENCH_DIR=/var/tmp bench_first_pass
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Counters, in microseconds of the pass's own counter readings (the pass's time as the run
// adds it to its total):
// - first_us: the first pass; first_{conv,disp,disk}_us: its three timed stages;
//   first_interval_ms: the first interval, from the start's reading to the first pass.
// - steady_p50_us, steady_p99_us: passes 1,000 to the end (the run has settled).
// - first_over_steady: first_us / steady_p50_us. Goal: at most 3.
// - overrun: 1 when the run ended with "Buffer Overrun!" (or any end) before its passes.
// - warmup_us: what the start spent warming the pass up before it read its start counts.
// - second_us: the second pass.
// - swept_us, idled_us: one settled pass right after a sweep through 4 MiB of memory,
//   and one after the thread slept 5 ms: what a pass costs with cold data caches, and
//   after its processor idled, beside what the first pass costs.
// - all_texts_us: one settled pass after the twelve value texts were emptied, so that it
//   writes all twelve as the first pass does (a steady pass writes one or two): the work
//   that the first pass has beyond a steady one without being cold.

#include "fast_device_window.h"
#include "run.h"
#include "run_controller.h"
#include "run_hooks.h"
#include "run_model.h"
#include "run_statistics.h"
#include "stat_rows.h"

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

using namespace kestrova;
using kestrova::bench::FastDeviceWindow;

namespace {

constexpr int kPasses = 3000;
constexpr int kSettledFrom = 1000;
// One settled pass runs right after a sweep through this much memory (four times this
// machine's second-level cache of 1 MiB), which leaves its data caches cold; another runs
// after the thread slept. Both are there to compare the first pass with.
constexpr int kSweptPass = 1500;
constexpr int kIdledPass = 2000;
constexpr int kAllTextsPass = 2500;
constexpr std::size_t kSweepBytes = std::size_t{4} << 20;

/// Hands every buffer to the run's pass and keeps each pass's time as the pass itself
/// added it to TotalTimeSum, with the first pass's stage times.
class PassTimes : public RunPipeline {
public:
    explicit PassTimes(Run& run) : m_run(run) { times.reserve(kPasses + 100); }

    void DoBufferFilledEvent(std::int32_t bufIndex) noexcept override {
        if (static_cast<int>(times.size()) == kSweptPass) {
            // Out of the processor's own caches: every cache line of a sweep larger than them.
            for (std::size_t i = 0; i < sweep.size(); i += 64) {
                sweep[i] = static_cast<char>(sweep[i] + 1);
            }
        }
        if (static_cast<int>(times.size()) == kIdledPass) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (static_cast<int>(times.size()) == kAllTextsPass) {
            for (int row = 0; row < kStatRowCount; ++row) {
                m_run.Model().SetValueText(static_cast<StatRow>(row), QString());
            }
        }
        RunStatistics& stats = m_run.Statistics();
        const double total = stats.TotalTimeSum;
        const double conversion = stats.ConversionTimeSum;
        const double display = stats.DisplayTimeSum;
        const double disk = stats.DiskWriteTimeSum;
        m_run.Pipeline().DoBufferFilledEvent(bufIndex);
        if (times.empty()) {
            firstConversionUs = (stats.ConversionTimeSum - conversion) * 1e6;
            firstDisplayUs = (stats.DisplayTimeSum - display) * 1e6;
            firstDiskUs = (stats.DiskWriteTimeSum - disk) * 1e6;
        }
        times.push_back((stats.TotalTimeSum - total) * 1e6);
        if (times.size() == 1) {
            firstIntervalMs = stats.LastBufferInterval;
        }
        if (static_cast<int>(times.size()) == kPasses) {
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        }
    }
    void ShowStatistics() override { m_run.Pipeline().ShowStatistics(); }
    void WarmUp() noexcept override { m_run.Pipeline().WarmUp(); }

    std::vector<double> times;
    std::vector<char> sweep = std::vector<char>(kSweepBytes);
    double firstConversionUs = 0.0;
    double firstIntervalMs = 0.0;
    double firstDisplayUs = 0.0;
    double firstDiskUs = 0.0;

private:
    Run& m_run;
};

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

void BM_FirstPass(benchmark::State& state) {
    const auto rate = static_cast<std::int32_t>(state.range(0));
    const auto ring = static_cast<std::int32_t>(state.range(1));
    for (auto _ : state) {
        FastDeviceWindow shown(rate, ring, QStringLiteral("first"));
        if (!shown.Ready()) {
            state.SkipWithError("cannot write drivers.ini");
            return;
        }
        Run& run = shown.GetRun();
        PassTimes passes(run);
        run.Controller().SetPipeline(&passes);
        shown.StartAndWait(
            [&](qint64 elapsedMs) { return !run.Controller().IsRunning() || elapsedMs > 3000; });
        const bool ended = !run.Controller().IsRunning();
        run.Controller().StopRun();
        run.Controller().SetPipeline(&run.Pipeline());

        const std::vector<double>& times = passes.times;
        const double first = times.empty() ? 0.0 : times.front();
        const std::vector<double> settled(
            times.size() > kSettledFrom ? times.begin() + kSettledFrom : times.end(), times.end());
        const double steady = Percentile(settled, 0.50);
        state.counters["first_us"] = first;
        state.counters["first_interval_ms"] = passes.firstIntervalMs;
        state.counters["second_us"] = times.size() > 1 ? times[1] : 0.0;
        state.counters["idled_us"] =
            static_cast<int>(times.size()) > kIdledPass ? times[kIdledPass] : 0.0;
        state.counters["swept_us"] =
            static_cast<int>(times.size()) > kSweptPass ? times[kSweptPass] : 0.0;
        state.counters["all_texts_us"] =
            static_cast<int>(times.size()) > kAllTextsPass ? times[kAllTextsPass] : 0.0;
        state.counters["first_conv_us"] = passes.firstConversionUs;
        state.counters["first_disp_us"] = passes.firstDisplayUs;
        state.counters["first_disk_us"] = passes.firstDiskUs;
        state.counters["steady_p50_us"] = steady;
        state.counters["steady_p99_us"] = Percentile(settled, 0.99);
        state.counters["first_over_steady"] = steady > 0.0 ? first / steady : 0.0;
        state.counters["overrun"] = ended ? 1.0 : 0.0;
        state.counters["passes"] = static_cast<double>(times.size());
        state.counters["warmup_us"] = run.Controller().WarmUpSeconds() * 1e6;
        if (ended) {
            state.SetLabel(run.Controller().EndMessage().toStdString());
        }
    }
}

}  // namespace

BENCHMARK(BM_FirstPass)
    ->Name("FirstPass")
    ->Args({16'000'000, 2000})
    ->Args({32'000'000, 2000})
    ->Args({64'000'000, 2000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
