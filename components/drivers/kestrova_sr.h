#pragma once

#include "acquisition_time_source.h"
#include "control.h"
#include "driver_catalog.h"
#include "ring_samples.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kestrova {

/// The simulated service-request control of the acquisition driver family: it takes an
/// acquisition request member by member, executes it on Refresh (initialise, start, stop)
/// and, once started, runs an acquisition clock thread that fills a ring of buffers with a
/// test signal in 16-bit counts and raises event 9 per filled buffer (event 11 on data
/// loss) on the thread that created the control: one wake-up of that thread raises the
/// events of every buffer filled since the last, in order. A stop (or an initialise) ends the
/// delivery of the run's events still queued, as a real driver cancels its pending
/// notifications. Created and used by its owner on the user-interface thread; the owner's
/// event loop must run for events to arrive.
///
/// Timebase: method 151 turns a sample period into a count of 1 ns ticks (period × 1e9,
/// rounded); the start request takes the rate as 1e9 / member 33.
///
/// Event 9 arguments: I4 handle, I4 samples per buffer, I4 buffer sequence number (from 0,
/// wraps), I4 0, I2 buffer index (by reference). Event 11 arguments: I4 handle, I4 buffers
/// filled, I4 buffers awaiting their event, I4 0, I4 0, I4 0.
class KestrovaSR : public Control, public FillPace {
public:
    /// Result codes of Refresh (member 3).
    enum class Result : std::int32_t {
        Ok = 0,
        NoDriver = 1,
        UnknownDriver = 2,
        UnknownDevice = 3,
        UnknownRequest = 4,
        InvalidMode = 5,
        UnsupportedMode = 6,
        InvalidSampleCount = 7,
        InvalidBufferCount = 8,
        InvalidTimebase = 9,
        RateTooHigh = 10,
        RingTooLarge = 11,
        Busy = 12,
    };

    /// The identifier the factory creates a further service request by (the properties
    /// dialog probes devices with one of its own).
    static constexpr char kIdentifier[] = "KestrovaSR.SR";

    /// The largest ring, in samples over all buffers (128 MB of counts).
    static constexpr std::int64_t kMaxRingSamples = std::int64_t{64} * 1024 * 1024;
    /// Buffer indices travel as 16-bit values.
    static constexpr std::int32_t kMaxBufferCount = 32768;
    static constexpr std::int64_t kTimebaseTicksPerSecond = 1'000'000'000;

    /// `time` is what the acquisition clock runs on: the monotonic clock unless a test
    /// hands in a scripted one.
    explicit KestrovaSR(std::shared_ptr<const DriverCatalog> catalog,
                        std::unique_ptr<AcquisitionTimeSource> time = nullptr);
    /// Stops the clock; events still queued for this control are discarded.
    ~KestrovaSR() override;
    KestrovaSR(const KestrovaSR&) = delete;
    KestrovaSR& operator=(const KestrovaSR&) = delete;

    /// Whether the acquisition clock thread is still filling buffers (false once stopped
    /// or after a data loss).
    bool IsClockRunning() const { return m_clockRunning.load(); }

    double FillLatenessS(std::int32_t index) const override;
    FillPaceFigures Pace() const override;

    /// The live control whose "hSR" is `handle`, or nullptr when none has it (any more).
    /// Components that are handed a handle look the control up at each use and keep only
    /// the handle. User-interface thread.
    static KestrovaSR* FindByHandle(std::int32_t handle);

    /// Why the start request now held in the members would be refused.
    struct Refusal {
        Result code = Result::Ok;
        QString text;
    };
    /// The start's own checks of the request (driver, device, mode, samples, buffers,
    /// timebase, rate, ring size), without starting, stopping or resetting anything:
    /// nothing when a start would accept the request. A caller that must not end a
    /// running acquisition for a request that would be refused asks first. The control's
    /// thread.
    std::optional<Refusal> CheckStartRequest() const;

    void put(int member, const Variant& value) override;
    Variant get(int member) override;
    Variant invoke(int member, std::span<Variant> args) override;
    Variant getByName(const QString& name) override;

private:
    // What a start request fixed; handed by value to the clock thread.
    struct RunPlan {
        std::int32_t samplesPerBuffer = 0;
        std::int32_t bufferCount = 0;
        std::int64_t bufferPeriodNs = 0;
        std::int16_t fullScaleCounts = 0;
        std::uint64_t generation = 0;
        AcquisitionTimeSource::TimePoint start;
    };

    void Refresh();
    void SetResult(Result code, const QString& text);
    void Initialize();
    void Start();
    const DriverCatalog::Device* LookUpDevice(Refusal& refusal) const;
    const DriverCatalog::Device* SelectedDevice();
    std::int32_t Setting(int member) const;

    Variant PeriodToTimebase(std::span<Variant> args) const;
    void CopyVolts(std::span<Variant> args);
    void CopyCounts(std::span<Variant> args);
    std::int32_t CheckedBufferIndex(const Variant& index) const;

    void EndRun();
    void StopClock();
    void RunClock(RunPlan plan);
    void NoteLateness(std::chrono::nanoseconds lateness, std::chrono::nanoseconds deadline);
    // One sine period of the test signal, in counts: a few periods show in any chart.
    static constexpr int kSignalPeriodSamples = 100;
    using SignalTable = std::array<std::int16_t, kSignalPeriodSamples>;
    void FillBuffer(const RunPlan& plan, const SignalTable& sine, std::int32_t index,
                    std::int64_t firstSample, std::uint32_t& noise);
    void PostWakeUp(std::uint64_t generation);
    void DeliverFilledBuffers(std::uint64_t generation);
    void DeliverBufferFilled(std::uint64_t generation, std::int16_t index, std::int32_t sequence);
    /// The longest one wake-up delivers buffers before it lets other events run.
    static constexpr std::chrono::microseconds kMaxBatchTime{4000};
    void DeliverDataLost(std::uint64_t generation, std::int32_t filled, std::int32_t pending);

    const std::shared_ptr<const DriverCatalog> m_catalog;
    const std::int32_t m_handle;

    // Request state: user-interface thread only.
    QString m_driverName;
    std::int32_t m_deviceNumber = 0;
    std::int32_t m_request = 0;
    std::map<int, Variant> m_settings;
    std::int32_t m_result = 0;
    QString m_errorText;

    // Ring geometry, set by Start while no clock runs: user-interface thread only.
    std::int32_t m_ringSamplesPerBuffer = 0;
    std::int32_t m_ringBufferCount = 0;
    double m_voltsPerCount = 0.0;

    // The ring's samples, buffer after buffer; made anew only while no clock runs.
    // Guarded by m_ringMutex.
    RingSamples m_ring;
    std::mutex m_ringMutex;

    // The clock thread sleeps on it; a stop interrupts the sleep. Thread-safe itself.
    const std::unique_ptr<AcquisitionTimeSource> m_time;
    std::thread m_clock;
    // False once the clock thread has left its loop (stopped or data lost).
    std::atomic<bool> m_clockRunning{false};

    // Events of the current run whose delivery to the sink has returned; the clock reads
    // it to tell when the ring is full. Reset by Start before the clock starts.
    std::atomic<std::int64_t> m_handled{0};
    // Buffers the clock has filled in the current run, and whether a wake-up that will
    // deliver them is posted and not yet begun. Reset by Start before the clock starts.
    std::atomic<std::int64_t> m_filled{0};
    std::atomic<bool> m_wakeUpPending{false};
    // Buffers of the current run whose event has been raised. User-interface thread only.
    std::int64_t m_delivered = 0;
    // Bumped by every start and every stop, so that events queued by a run that has ended
    // are dropped. User-interface thread only.
    std::uint64_t m_generation = 0;

    // Each ring buffer's fill lateness in ns, written by the clock before it posts the
    // buffer's event; sized by Start while no clock runs (m_fillLatenessCount entries).
    std::unique_ptr<std::atomic<std::int64_t>[]> m_fillLatenessNs;
    std::int32_t m_fillLatenessCount = 0;
    // The run's pace figures; the clock thread writes them, Pace() reads them. Guarded by
    // m_paceMutex, which the clock takes only when the largest lateness grows.
    FillPaceFigures m_pace;
    std::atomic<std::int64_t> m_fills{0};
    mutable std::mutex m_paceMutex;

    // Lives on the creating thread: queued deliveries run there, and deleting it discards
    // those still queued. Deleted in the destructor after the clock has been joined.
    std::unique_ptr<QObject> m_receiver;
};

}  // namespace kestrova
