// The cost of the per-buffer pass, side by side with what it cannot avoid.
//
//   bench_pipeline [google benchmark options]
//
// - Turn/StagesOff: one turn of the simulated loop (one pass + one processEvents()) with
//   every stage off and the live texts off, against Turn/BareLoop, which makes the same
//   counter readings (11 counts, 5 frequencies) and one processEvents().
//   Goals: under 2 us, and within 3x the bare loop.
// - Turn/LiveTexts: the same turn with ShowRealTimeResult = 1 (the texts go into a
//   RunModel without a window). Goal: within 3x Turn/StagesOff.
// - Disk/StreamToDisk/N against Disk/PlainWrite/N: one block of N 16-bit samples through
//   the pipeline's disk call (StreamWriter, rate and total included) and through a bare
//   write() on the same file system. No goal; it shows the bookkeeping's share.
// - Part/CounterReading, Part/ProcessEvents: the bare loop's two ingredients alone;
//   Part/PassStagesOff: the pass of Turn/StagesOff without the processEvents().
//
// Files go to $KESTROVA_BENCH_DIR (default /var/tmp), which should be on a real disk;
// they are truncated every 64 MiB so that the disk does not fill.

#include "bench_environment.h"
#include "perf_counter.h"
#include "run_rig.h"
#include "stream_writer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace kestrova;
using kestrova::bench::BenchDirectory;
using kestrova::testing::RunningRig;
using kestrova::testing::TestSettings;

namespace {

constexpr std::int32_t kFileLimit = 64 << 20;

/// The settings of a pass with every stage and the live texts off; the data file is
/// `fileName` (for a benchmark that turns the disk stage on), written plainly.
TestSettings StagesOff(const QString& fileName) {
    return {.fileName = fileName,
            .overlappedWrite = false,
            .writeThrough = false,
            .enableDataConversion = 0,
            .showRealTimeResult = 0,
            .disableBufferProcessing = 1,
            .disableDataDisplay = 1,
            .disableDiskStream = 1};
}

QTemporaryDir& Directory() {
    static QTemporaryDir dir(BenchDirectory() + QStringLiteral("/bench_pipeline-XXXXXX"));
    return dir;
}

void Turn(benchmark::State& state, int liveTexts) {
    RunningRig r(StagesOff(Directory().filePath(QStringLiteral("turn.dat"))));
    r.data.Settings.ShowRealTimeResult = liveTexts;
    for (auto _ : state) {
        r.pipeline.DoBufferFilledEvent(0);
        QCoreApplication::processEvents();
    }
    if (!r.controller.IsRunning()) {
        state.SkipWithError("the run stopped");
    }
}

void BM_TurnStagesOff(benchmark::State& state) {
    Turn(state, 0);
}

// The pass alone, without the loop's processEvents().
void BM_PassStagesOff(benchmark::State& state) {
    RunningRig r(StagesOff(Directory().filePath(QStringLiteral("pass.dat"))));
    for (auto _ : state) {
        r.pipeline.DoBufferFilledEvent(0);
    }
}
void BM_TurnLiveTexts(benchmark::State& state) {
    Turn(state, 1);
}

void BM_TurnBareLoop(benchmark::State& state) {
    PerfCounter counter;
    PerfCounter& c = counter;  // called through the interface, as the pass does
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (int i = 0; i < 11; ++i) {
            sum += c.Count();
        }
        for (int i = 0; i < 5; ++i) {
            sum += c.Frequency();
        }
        benchmark::DoNotOptimize(sum);
        QCoreApplication::processEvents();
    }
}

// The two parts of the bare loop alone, to read the turns against.
void BM_PartCount(benchmark::State& state) {
    PerfCounter counter;
    PerfCounter& c = counter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.Count());
    }
}

void BM_PartProcessEvents(benchmark::State& state) {
    for (auto _ : state) {
        QCoreApplication::processEvents();
    }
}

void BM_DiskStreamToDisk(benchmark::State& state) {
    const auto samples = static_cast<std::int32_t>(state.range(0));
    RunningRig r(StagesOff(Directory().filePath(QStringLiteral("stream.dat"))));
    AppSettings& s = r.data.Settings;
    s.DisableDiskStream = 0;
    s.SampleNumber = samples;
    r.data.Buffers.CountBuffer.assign(static_cast<std::size_t>(samples) + 1, std::int16_t{1200});
    for (auto _ : state) {
        r.pipeline.StreamToDisk();
        if (r.writer.BytesWritten() > kFileLimit) {
            state.PauseTiming();
            r.writer.OpenFile(s.FileName);
            r.stats.StartCount = r.counter.Count();
            state.ResumeTiming();
        }
    }
    if (!r.controller.IsRunning()) {
        state.SkipWithError(qPrintable(r.model.PanelText(StatusPanel::Message)));
    }
    state.SetBytesProcessed(state.iterations() * samples * 2);
}

void BM_DiskPlainWrite(benchmark::State& state) {
    const auto samples = static_cast<std::size_t>(state.range(0));
    const std::vector<std::int16_t> block(samples + 1, std::int16_t{1200});
    const QByteArray path = QFile::encodeName(Directory().filePath(QStringLiteral("plain.dat")));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        state.SkipWithError("cannot open the file");
        return;
    }
    std::int64_t written = 0;
    for (auto _ : state) {
        const ssize_t result = ::write(fd, block.data(), samples * 2);
        if (result < 0) {
            state.SkipWithError("write failed");
            break;
        }
        written += result;
        if (written > kFileLimit) {
            state.PauseTiming();
            if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
                state.SkipWithError("cannot truncate");
            }
            written = 0;
            state.ResumeTiming();
        }
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(samples) * 2);
}

}  // namespace

BENCHMARK(BM_PartCount)->Name("Part/CounterReading");
BENCHMARK(BM_PartProcessEvents)->Name("Part/ProcessEvents");
BENCHMARK(BM_PassStagesOff)->Name("Part/PassStagesOff");
BENCHMARK(BM_TurnBareLoop)->Name("Turn/BareLoop");
BENCHMARK(BM_TurnStagesOff)->Name("Turn/StagesOff");
BENCHMARK(BM_TurnLiveTexts)->Name("Turn/LiveTexts");
BENCHMARK(BM_DiskPlainWrite)->Name("Disk/PlainWrite")->Arg(10)->Arg(1000);
BENCHMARK(BM_DiskStreamToDisk)->Name("Disk/StreamToDisk")->Arg(10)->Arg(1000);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!Directory().isValid()) {
        std::fprintf(stderr, "cannot create a directory under %s\n", qPrintable(BenchDirectory()));
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
