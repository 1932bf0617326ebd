// StreamWriter against a plain write() loop on the same file system, per call, for the
// file flags the simulator offers. Goals: within 10% of the plain loop with the same
// flags; overlapped writes of small blocks under one microsecond per call.
//
//   bench_stream_writer [--dir=PATH] [google benchmark options]
//
// On a shared machine, pairs are best compared over repetitions, interleaved:
//   --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
//   --benchmark_report_aggregates_only=true      (then read the "min" and "median" rows)
//
// PATH (default $KESTROVA_BENCH_DIR, else /var/tmp) should be on the disk to be measured,
// not on tmpfs. Files are truncated every 256 MiB so that the disk does not fill.

#include "app_error.h"
#include "bench_environment.h"
#include "perf_counter.h"
#include "stream_writer.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kestrova::StreamWriter;

namespace {

constexpr std::int64_t kFileLimit = std::int64_t{256} << 20;
constexpr std::size_t kMaxBlock = 65536;

struct FlagSet {
    const char* name;
    std::int32_t flags;
};

constexpr std::int32_t Combine(std::uint32_t bits) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(StreamWriter::kFlagNormal) | bits);
}
constexpr auto kO = static_cast<std::uint32_t>(StreamWriter::kFlagOverlapped);
constexpr auto kN = static_cast<std::uint32_t>(StreamWriter::kFlagNoBuffering);
constexpr auto kS = static_cast<std::uint32_t>(StreamWriter::kFlagSequentialScan);
constexpr auto kW = static_cast<std::uint32_t>(StreamWriter::kFlagWriteThrough);

constexpr FlagSet kFlagSets[] = {
    {"none", Combine(0)},         {"seq", Combine(kS)},         {"ovl", Combine(kO)},
    {"wt", Combine(kW)},          {"nc", Combine(kN)},          {"nc+wt", Combine(kN | kW)},
    {"ovl+wt", Combine(kO | kW)}, {"ovl+nc", Combine(kO | kN)}, {"all", Combine(kO | kN | kS | kW)},
};
constexpr std::int32_t kSizes[] = {40, 4096, 65536};

std::string g_directory;
std::int16_t* g_block = nullptr;  // kMaxBlock bytes, 4096-aligned, as O_DIRECT needs

bool Has(std::int32_t flags, std::int32_t bit) {
    return (flags & bit) != 0;
}

int OpenPlain(const std::string& path, std::int32_t flags) {
    int oflags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    if (Has(flags, StreamWriter::kFlagNoBuffering)) {
        oflags |= O_DIRECT;
    }
    if (Has(flags, StreamWriter::kFlagWriteThrough)) {
        oflags |= O_DSYNC;
    }
    const int fd = ::open(path.c_str(), oflags, 0666);
    if (fd >= 0 && Has(flags, StreamWriter::kFlagSequentialScan)) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return fd;
}

// One block with write(), continuing short writes; 0 or the errno.
int PlainWrite(int fd, std::int32_t size) {
    const char* data = reinterpret_cast<const char*>(g_block);
    auto left = static_cast<std::size_t>(size);
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

bool PlainPossible(benchmark::State& state, std::int32_t flags, std::int32_t size) {
    if (Has(flags, StreamWriter::kFlagNoBuffering) && size % 4096 != 0) {
        state.SkipWithError("no plain equivalent: O_DIRECT cannot write this block size");
        return false;
    }
    return true;
}

// The loop StreamWriter is measured against: one write() per block, opened with the same
// O_ flags (overlapped has no O_ flag: the plain loop is always synchronous).
void BM_Plain(benchmark::State& state, std::int32_t flags, std::int32_t size) {
    if (!PlainPossible(state, flags, size)) {
        return;
    }
    const std::string path = g_directory + "/plain.dat";
    int fd = OpenPlain(path, flags);
    if (fd < 0) {
        state.SkipWithError(std::strerror(errno));
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    std::int64_t inFile = 0;
    for (auto _ : state) {
        if (const int error = PlainWrite(fd, size)) {
            state.SkipWithError(std::strerror(error));
            break;
        }
        inFile += size;
        if (inFile >= kFileLimit) {
            ::close(fd);
            fd = OpenPlain(path, flags);
            inFile = 0;
        }
    }
    ::close(fd);
    const std::chrono::duration<double, std::nano> total = std::chrono::steady_clock::now() - start;
    state.counters["ns_incl_close"] =
        benchmark::Counter(total.count(), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_Writer(benchmark::State& state, std::int32_t flags, std::int32_t size) {
    const std::string path = g_directory + "/writer.dat";
    const QString name = QString::fromStdString(path);
    StreamWriter writer;
    writer.SetFlags(flags);
    try {
        writer.OpenFile(name);
        const auto start = std::chrono::steady_clock::now();
        std::int64_t inFile = 0;
        for (auto _ : state) {
            writer.WriteInt16s(g_block, size);
            inFile += size;
            if (inFile >= kFileLimit) {
                writer.CloseFile();
                writer.OpenFile(name);
                inFile = 0;
            }
        }
        // Closing drains the overlapped queue: the second figure shows what that adds.
        writer.CloseFile();
        const std::chrono::duration<double, std::nano> total =
            std::chrono::steady_clock::now() - start;
        state.counters["ns_incl_close"] =
            benchmark::Counter(total.count(), benchmark::Counter::kAvgIterations);
    } catch (const kestrova::AppError& error) {
        state.SkipWithError(error.what());
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// Synchronous flags only: both loops in alternating batches of the same number of calls
// (about 20 ms of the plain loop), on files kept open, so that load from elsewhere on the
// machine hits both alike, which separate runs cannot promise. Counters: ns per call of
// each, and writer / plain. (An overlapped writer would go on writing in the background
// during the plain batch, so it is compared in the separate runs only.)
void BM_Paired(benchmark::State& state, std::int32_t flags, std::int32_t size) {
    using Clock = std::chrono::steady_clock;
    if (!PlainPossible(state, flags, size)) {
        return;
    }
    const std::string plainPath = g_directory + "/paired-plain.dat";
    const QString writerPath = QString::fromStdString(g_directory + "/paired-writer.dat");
    const std::int64_t callsPerFile = kFileLimit / size;
    int fd = OpenPlain(plainPath, flags);
    if (fd < 0) {
        state.SkipWithError(std::strerror(errno));
        return;
    }
    StreamWriter writer;
    writer.SetFlags(flags);
    double plainNs = 0.0;
    double writerNs = 0.0;
    std::int64_t calls = 0;
    std::int64_t plainInFile = 0;
    std::int64_t writerInFile = 0;
    std::int64_t batch = 0;  // calls per batch, set by the first plain batch
    bool writerFirst = false;
    const auto plainBatch = [&]() -> int {
        const auto start = Clock::now();
        const bool timed = batch == 0;
        const auto deadline = start + std::chrono::milliseconds(20);
        std::int64_t done = 0;
        std::int64_t stride = 1;  // calls between clock readings: 16 once calls prove fast
        while (timed ? (done % stride != 0 || Clock::now() < deadline) : done < batch) {
            if (const int error = PlainWrite(fd, size)) {
                return error;
            }
            if (++done == 1 && Clock::now() - start < std::chrono::microseconds(20)) {
                stride = 16;
            }
            if (++plainInFile == callsPerFile) {
                ::close(fd);
                fd = OpenPlain(plainPath, flags);
                plainInFile = 0;
            }
        }
        plainNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        batch = done;
        return 0;
    };
    const auto writerBatch = [&] {
        const auto start = Clock::now();
        for (std::int64_t i = 0; i < batch; ++i) {
            writer.WriteInt16s(g_block, size);
            if (++writerInFile == callsPerFile) {
                writer.CloseFile();
                writer.OpenFile(writerPath);
                writerInFile = 0;
            }
        }
        writerNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    };
    try {
        writer.OpenFile(writerPath);
        for (auto _ : state) {
            if (writerFirst && batch > 0) {
                writerBatch();
            }
            if (const int error = plainBatch()) {
                state.SkipWithError(std::strerror(error));
                break;
            }
            if (!writerFirst) {
                writerBatch();
            }
            calls += batch;
            writerFirst = !writerFirst;
        }
        writer.CloseFile();
    } catch (const kestrova::AppError& error) {
        state.SkipWithError(error.what());
    }
    ::close(fd);
    if (calls > 0) {
        state.counters["plain_ns"] = plainNs / static_cast<double>(calls);
        state.counters["writer_ns"] = writerNs / static_cast<double>(calls);
        state.counters["writer_vs_plain"] = writerNs / plainNs;
    }
}

// What timing one write costs the writer thread: two clock readings and one count into
// the log-linear buckets, beside the bare two readings. Goal: the count adds under 50 ns,
// nothing beside a write call of microseconds.
void BM_WriteTiming(benchmark::State& state, bool counted) {
    kestrova::LatencyBuckets buckets;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        const auto ended = std::chrono::steady_clock::now();
        const auto nanos =
            std::chrono::duration_cast<std::chrono::nanoseconds>(ended - began).count();
        if (counted) {
            buckets.Add(nanos);
        } else {
            benchmark::DoNotOptimize(nanos);
        }
    }
    benchmark::DoNotOptimize(buckets.Count());
}

// The first block after the writer thread has gone to sleep, as a run's first pass hands
// it over with the program's default flags (overlapped, write-through). The thread finds
// the block by itself, so the call only copies and publishes it. Beside it, the bare cost
// of waking a thread parked on a condition variable: what the call would pay if it had
// to wake the thread.
void BM_FirstBlock(benchmark::State& state) {
    const QString name = QString::fromStdString(g_directory + "/first.dat");
    StreamWriter writer;
    writer.SetFlags(Combine(kO | kW));
    try {
        writer.OpenFile(name);
        for (auto _ : state) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the thread parks
            const auto began = std::chrono::steady_clock::now();
            writer.WriteInt16s(g_block, 2000);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
            state.SetIterationTime(took.count());
        }
        writer.CloseFile();
    } catch (const kestrova::AppError& error) {
        state.SkipWithError(error.what());
    }
}

void BM_WakeParkedThread(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable posted;
    std::int64_t sent = 0;
    bool stopping = false;
    std::thread parked([&] {
        std::unique_lock lock(mutex);
        std::int64_t seen = 0;
        for (;;) {
            posted.wait(lock, [&] { return stopping || sent != seen; });
            if (stopping) {
                return;
            }
            seen = sent;
        }
    });
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto began = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(mutex);
            ++sent;
        }
        posted.notify_one();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        state.SetIterationTime(took.count());
    }
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    posted.notify_one();
    parked.join();
}

double Minimum(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

bool IsTmpfs(const std::string& path) {
    struct statfs info {};
    return statfs(path.c_str(), &info) == 0 &&
           (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC);
}

bool AcceptsDirect(const std::string& directory) {
    const std::string probe = directory + "/probe.dat";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_DIRECT, 0666);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

}  // namespace

BENCHMARK_CAPTURE(BM_WriteTiming, bare, false);
BENCHMARK_CAPTURE(BM_WriteTiming, counted, true);
BENCHMARK(BM_FirstBlock)->Name("FirstBlock/ovl+wt/2000")->UseManualTime()->Iterations(500);
BENCHMARK(BM_WakeParkedThread)->Name("FirstBlock/BareWake")->UseManualTime()->Iterations(500);

int main(int argc, char** argv) {
    std::string base = kestrova::bench::BenchDirectory().toStdString();
    bool minTimeGiven = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--dir=", 0) == 0) {
            base = arg.substr(6);
            continue;
        }
        minTimeGiven = minTimeGiven || arg.rfind("--benchmark_min_time", 0) == 0;
        args.push_back(argv[i]);
    }
    // The whole table (54 runs) stays near a minute with this default.
    static char defaultMinTime[] = "--benchmark_min_time=0.2";
    if (!minTimeGiven) {
        args.push_back(defaultMinTime);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    QTemporaryDir directory(QString::fromStdString(base) +
                            QStringLiteral("/kestrova-bench-XXXXXX"));
    if (!directory.isValid()) {
        std::fprintf(stderr, "cannot create a directory under %s\n", base.c_str());
        return 1;
    }
    g_directory = QFile::encodeName(directory.path()).toStdString();
    if (IsTmpfs(g_directory)) {
        std::fprintf(stderr, "warning: %s is on tmpfs, not on a disk\n", g_directory.c_str());
    }
    const bool direct = AcceptsDirect(g_directory);
    benchmark::AddCustomContext("directory", g_directory);
    benchmark::AddCustomContext("O_DIRECT", direct ? "accepted" : "refused: nc runs left out");

    void* block = nullptr;
    if (posix_memalign(&block, 4096, kMaxBlock) != 0) {
        return 1;
    }
    g_block = static_cast<std::int16_t*>(block);
    for (std::size_t i = 0; i < kMaxBlock / 2; ++i) {
        g_block[i] = static_cast<std::int16_t>(i * 7919);
    }

    for (const FlagSet& set : kFlagSets) {
        if (!direct && Has(set.flags, StreamWriter::kFlagNoBuffering)) {
            continue;
        }
        for (const std::int32_t size : kSizes) {
            const std::string name =
                std::string("BM_Write/") + set.name + "/" + std::to_string(size);
            // With repetitions, the minimum is the figure least disturbed by other load.
            benchmark::RegisterBenchmark((name + "/plain").c_str(), BM_Plain, set.flags, size)
                ->UseRealTime()
                ->ComputeStatistics("min", Minimum);
            benchmark::RegisterBenchmark((name + "/writer").c_str(), BM_Writer, set.flags, size)
                ->UseRealTime()
                ->ComputeStatistics("min", Minimum);
            if (!Has(set.flags, StreamWriter::kFlagOverlapped)) {
                benchmark::RegisterBenchmark((name + "/paired").c_str(), BM_Paired, set.flags, size)
                    ->Iterations(12)
                    ->UseRealTime()
                    ->ComputeStatistics("min", Minimum);
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::free(block);
    return 0;
}
