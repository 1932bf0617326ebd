// Fetching one filled buffer from the simulated service request, as the pipeline's
// conversion stage does once per buffer (methods 160 in volts and 161 in counts), against
// a plain copy of the same samples. Goal: a 32,768-sample fetch costs well under 1% of
// that buffer's period at the fastest device (32.8 ms at 1,000,000 samples/s), i.e. under
// 100 µs, and the fetch in counts stays within twice a plain memcpy of the same samples.
//
// Clock/Pacing: the real acquisition clock as the user-interface thread sees it, 1000
// samples/s in buffers of 10 (an event every 10 ms). One iteration is one buffer, timed
// from the previous event's arrival, so the reported time is the mean interval. Goal:
// 10 ms within 0.05 ms. Beside it Clock/RelativeSleep, a loop sleeping 10 ms at a time,
// which drifts by its wake-up latency per period.

#include "dispids.h"
#include "driver_catalog.h"
#include "kestrova_sr.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace sr = kestrova::dispid::sr;
using kestrova::Variant;

// A control whose ring holds buffers of `samples` samples. Started and stopped at once:
// the ring stays readable, and no event loop is needed.
std::unique_ptr<kestrova::KestrovaSR> StoppedControl(std::int32_t samples) {
    auto control = std::make_unique<kestrova::KestrovaSR>(
        std::make_shared<const kestrova::DriverCatalog>(kestrova::DriverCatalog::BuiltIn()));
    control->put(sr::kDriverName, QStringLiteral("ZB7710"));
    control->put(sr::kDeviceNumber, std::int32_t{0});
    control->put(sr::kRequestMode, std::int32_t{2});
    control->put(sr::kTimebaseCount, std::int32_t{1000});
    control->put(sr::kSamplesPerBuffer, samples);
    control->put(sr::kBufferCount, std::int32_t{4});
    control->put(sr::kRequest, std::int32_t{sr::kRequestStart});
    control->invoke(kestrova::dispid::kRefresh, {});
    control->put(sr::kRequest, std::int32_t{sr::kRequestStop});
    control->invoke(kestrova::dispid::kRefresh, {});
    return control;
}

void BM_CopyVolts(benchmark::State& state) {
    const auto samples = static_cast<std::int32_t>(state.range(0));
    const auto control = StoppedControl(samples);
    std::vector<float> volts(static_cast<std::size_t>(samples) + 1);
    for (auto _ : state) {
        std::array<Variant, 7> args{Variant(std::int16_t{1}),
                                    Variant(std::int32_t{0}),
                                    Variant(samples),
                                    Variant(std::span(volts)),
                                    Variant(std::int32_t{4}),
                                    Variant(0.f),
                                    Variant(0.f)};
        control->invoke(sr::kCopyBufferVolts, args);
        benchmark::DoNotOptimize(volts.data());
    }
    state.SetItemsProcessed(state.iterations() * samples);
}

void BM_CopyCounts(benchmark::State& state) {
    const auto samples = static_cast<std::int32_t>(state.range(0));
    const auto control = StoppedControl(samples);
    std::vector<std::int16_t> counts(static_cast<std::size_t>(samples) + 1);
    for (auto _ : state) {
        std::array<Variant, 3> args{Variant(std::int16_t{1}), Variant(std::span(counts)),
                                    Variant(std::int32_t{0})};
        control->invoke(sr::kCopyBufferCounts, args);
        benchmark::DoNotOptimize(counts.data());
    }
    state.SetItemsProcessed(state.iterations() * samples);
}

// The floor: copying the same counts with memcpy.
void BM_PlainCopy(benchmark::State& state) {
    const auto samples = static_cast<std::size_t>(state.range(0));
    std::vector<std::int16_t> ring(samples), counts(samples + 1);
    for (auto _ : state) {
        std::memcpy(counts.data(), ring.data(), samples * sizeof(std::int16_t));
        benchmark::DoNotOptimize(counts.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples));
}

// Counts the buffer events as they arrive on the event loop.
class ArrivalCounter : public kestrova::ControlEventSink {
public:
    void OnControlEvent(kestrova::Control&, int eventId, std::span<Variant>) override {
        if (eventId == sr::kEventBufferFilled) {
            ++buffers;
        } else {
            ++lost;
        }
    }
    int buffers = 0;
    int lost = 0;
};

void BM_ClockPacing(benchmark::State& state) {
    kestrova::KestrovaSR control(
        std::make_shared<const kestrova::DriverCatalog>(kestrova::DriverCatalog::BuiltIn()));
    ArrivalCounter arrivals;
    control.SetEventSink(&arrivals);
    control.put(sr::kDriverName, QStringLiteral("ZB7710"));
    control.put(sr::kDeviceNumber, std::int32_t{0});
    control.put(sr::kNotifyMode, std::int32_t{1});
    control.put(sr::kRequestMode, std::int32_t{2});
    control.put(sr::kTimebaseCount, std::int32_t{1'000'000});  // 1 ms a sample
    control.put(sr::kSamplesPerBuffer, std::int32_t{10});
    control.put(sr::kBufferCount, std::int32_t{50});
    control.put(sr::kNotifyBufferFilled, std::int32_t{1});
    control.put(sr::kRequest, std::int32_t{sr::kRequestStart});
    control.invoke(kestrova::dispid::kRefresh, {});
    using Clock = std::chrono::steady_clock;
    while (arrivals.buffers == 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    auto previous = Clock::now();
    for (auto _ : state) {
        const int seen = arrivals.buffers;
        while (arrivals.buffers == seen) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const auto now = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(now - previous).count());
        previous = now;
    }
    control.put(sr::kRequest, std::int32_t{sr::kRequestStop});
    control.invoke(kestrova::dispid::kRefresh, {});
    state.counters["lost"] = arrivals.lost;
}

void BM_RelativeSleep(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

}  // namespace

BENCHMARK(BM_ClockPacing)
    ->Name("Clock/Pacing")
    ->UseManualTime()
    ->Iterations(500)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelativeSleep)
    ->Name("Clock/RelativeSleep")
    ->UseManualTime()
    ->Iterations(500)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyVolts)->Arg(1000)->Arg(32768);
BENCHMARK(BM_CopyCounts)->Arg(1000)->Arg(32768);
BENCHMARK(BM_PlainCopy)->Arg(1000)->Arg(32768);
