#include "kestrova_sr.h"

#include "app_error.h"
#include "dispids.h"
#include "numeric.h"

#include <QMetaObject>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <system_error>

namespace kestrova {

namespace {

namespace sr = dispid::sr;

// Request settings kept until the next Refresh; their meaning inside the driver is ours
// to choose, and only mode, samples per buffer, buffer count and timebase count matter to
// the simulation. The others read back what was written.
constexpr std::array<int, 14> kSettings32{
    sr::kTimebaseSource,   sr::kTimebaseDivisor, sr::kTimebaseMode, sr::kTimebaseEnable,
    sr::kTimebaseCount,    sr::kChannelGain,     sr::kChannelCount, sr::kBufferCount,
    sr::kSamplesPerBuffer, sr::kRequestMode,     sr::kNotifyMode,   sr::kNotifyBufferFilled,
    sr::kTriggerMode,      sr::kSampleFormat};
constexpr std::array<int, 5> kSettings16{sr::kCyclicBuffers, sr::kTriggerChannel, sr::kTriggerSlope,
                                         sr::kTriggerLevel, sr::kTriggerHysteresis};

constexpr std::int16_t kInternalClockSource = 253;
constexpr double kSignalAmplitude = 0.8;  // of full scale
constexpr std::uint32_t kNoiseSpan = 33;  // noise of -16..16 counts (about ±5 mV)

bool Contains(std::span<const int> members, int member) {
    return std::find(members.begin(), members.end(), member) != members.end();
}

// Handles only need to differ between the controls of one program run.
std::int32_t NextHandle() {
    static std::atomic<std::int32_t> next{0x5100};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// The live controls by handle, as a driver keeps its open handles: a handle passed to
// another component finds the control while it lives and nothing after.
struct LiveControls {
    std::mutex mutex;
    std::map<std::int32_t, KestrovaSR*> byHandle;  // guarded by mutex
};

LiveControls& Live() {
    static LiveControls live;
    return live;
}

void CheckArgumentCount(int member, std::span<Variant> args, std::size_t expected) {
    if (args.size() != expected) {
        throw AppError(QStringLiteral("Wrong number of arguments: method %1 takes %2, got %3")
                           .arg(member)
                           .arg(expected)
                           .arg(args.size()));
    }
}

// The range [first, first + count) of a buffer, checked against the buffer and the
// caller's array.
void CheckCopyRange(std::int32_t first, std::int32_t count, std::int32_t samplesPerBuffer,
                    std::size_t arraySize) {
    if (first < 0 || count < 0 || std::int64_t{first} + count > samplesPerBuffer) {
        throw AppError(QStringLiteral("Samples %1 to %2 are outside the buffer of %3 samples")
                           .arg(first)
                           .arg(std::int64_t{first} + count - 1)
                           .arg(samplesPerBuffer));
    }
    if (static_cast<std::size_t>(count) > arraySize) {
        throw AppError(
            QStringLiteral("The array holds %1 elements; %2 are needed").arg(arraySize).arg(count));
    }
}

QString RateText(double rate) {
    return QString::number(rate, 'g', 10);
}

QString RingTooLargeText(std::int32_t buffers, std::int32_t samples) {
    return QStringLiteral(
               "A ring of %1 buffers of %2 samples exceeds the device memory of %3 "
               "samples")
        .arg(buffers)
        .arg(samples)
        .arg(KestrovaSR::kMaxRingSamples);
}

}  // namespace

KestrovaSR::KestrovaSR(std::shared_ptr<const DriverCatalog> catalog,
                       std::unique_ptr<AcquisitionTimeSource> time)
    : m_catalog(std::move(catalog)),
      m_handle(NextHandle()),
      m_time(time ? std::move(time) : std::make_unique<SteadyTimeSource>()),
      m_receiver(std::make_unique<QObject>()) {
    if (!m_catalog) {
        throw AppError(QStringLiteral("The service request needs a driver catalog"));
    }
    const std::lock_guard lock(Live().mutex);
    Live().byHandle.insert_or_assign(m_handle, this);
}

KestrovaSR::~KestrovaSR() {
    {
        const std::lock_guard lock(Live().mutex);
        Live().byHandle.erase(m_handle);
    }
    StopClock();
    m_receiver.reset();
}

void KestrovaSR::put(int member, const Variant& value) {
    switch (member) {
        case sr::kDriverName:
            m_driverName = value.ToText();
            return;
        case sr::kDeviceNumber:
            m_deviceNumber = value.ToInt32();
            return;
        case sr::kRequest:
            m_request = value.ToInt32();
            return;
        case sr::kResult:
        case sr::kErrorText:
            throw AppError(QStringLiteral("Property %1 is read-only").arg(member));
        default:
            break;
    }
    if (Contains(kSettings32, member)) {
        m_settings.insert_or_assign(member, Variant(value.ToInt32()));
    } else if (Contains(kSettings16, member)) {
        m_settings.insert_or_assign(member, Variant(value.ToInt16()));
    } else {
        RaiseMemberNotFound(member);
    }
}

Variant KestrovaSR::get(int member) {
    switch (member) {
        case sr::kDriverName:
            return Variant(m_driverName);
        case sr::kDeviceNumber:
            // A 16-bit value; one that does not fit stays 32-bit, so that a caller's
            // checked conversion to 16 bits fails instead of reading a wrong device.
            if (m_deviceNumber >= std::numeric_limits<std::int16_t>::min() &&
                m_deviceNumber <= std::numeric_limits<std::int16_t>::max()) {
                return Variant(static_cast<std::int16_t>(m_deviceNumber));
            }
            return Variant(m_deviceNumber);
        case sr::kRequest:
            return Variant(m_request);
        case sr::kResult:
            return Variant(m_result);
        case sr::kErrorText:
            return Variant(m_errorText);
        default:
            break;
    }
    if (const auto found = m_settings.find(member); found != m_settings.end()) {
        return found->second;
    }
    if (Contains(kSettings32, member)) {
        return Variant(std::int32_t{0});
    }
    if (Contains(kSettings16, member)) {
        return Variant(std::int16_t{0});
    }
    RaiseMemberNotFound(member);
}

Variant KestrovaSR::invoke(int member, std::span<Variant> args) {
    switch (member) {
        case dispid::kRefresh:
            Refresh();
            return Variant();
        case sr::kPeriodToTimebase:
            return PeriodToTimebase(args);
        case sr::kCopyBufferVolts:
            CopyVolts(args);
            return Variant();
        case sr::kCopyBufferCounts:
            CopyCounts(args);
            return Variant();
        default:
            RaiseMemberNotFound(member);
    }
}

KestrovaSR* KestrovaSR::FindByHandle(std::int32_t handle) {
    const std::lock_guard lock(Live().mutex);
    const auto found = Live().byHandle.find(handle);
    return found == Live().byHandle.end() ? nullptr : found->second;
}

Variant KestrovaSR::getByName(const QString& name) {
    if (name.compare(QLatin1String(sr::kHandleName), Qt::CaseInsensitive) == 0) {
        return Variant(m_handle);
    }
    return Control::getByName(name);
}

void KestrovaSR::Refresh() {
    switch (m_request) {
        case sr::kRequestInitialize:
            Initialize();
            return;
        case sr::kRequestStart:
            Start();
            return;
        case sr::kRequestStop:
            // Sent at every stop of the program, also when nothing was started.
            EndRun();
            SetResult(Result::Ok, QString());
            return;
        default:
            SetResult(Result::UnknownRequest,
                      QStringLiteral("Request %1 is not supported").arg(m_request));
    }
}

void KestrovaSR::SetResult(Result code, const QString& text) {
    m_result = static_cast<std::int32_t>(code);
    m_errorText = text;
}

std::int32_t KestrovaSR::Setting(int member) const {
    const auto found = m_settings.find(member);
    return found == m_settings.end() ? 0 : found->second.ToInt32();
}

const DriverCatalog::Device* KestrovaSR::LookUpDevice(Refusal& refusal) const {
    if (m_driverName.isEmpty()) {
        refusal = {Result::NoDriver, QStringLiteral("No driver selected")};
        return nullptr;
    }
    if (m_catalog->FindDriver(m_driverName) == nullptr) {
        refusal = {Result::UnknownDriver,
                   QStringLiteral("Driver %1 is not installed").arg(m_driverName)};
        return nullptr;
    }
    const DriverCatalog::Device* device = m_catalog->FindDevice(m_driverName, m_deviceNumber);
    if (device == nullptr) {
        refusal = {Result::UnknownDevice, QStringLiteral("Device %1 of driver %2 does not exist")
                                              .arg(m_deviceNumber)
                                              .arg(m_driverName)};
    }
    return device;
}

const DriverCatalog::Device* KestrovaSR::SelectedDevice() {
    Refusal refusal;
    const DriverCatalog::Device* device = LookUpDevice(refusal);
    if (device == nullptr) {
        SetResult(refusal.code, refusal.text);
    }
    return device;
}

// Initialising resets the device, which ends an acquisition this control was running.
void KestrovaSR::Initialize() {
    EndRun();
    if (SelectedDevice() != nullptr) {
        SetResult(Result::Ok, QString());
    }
}

std::optional<KestrovaSR::Refusal> KestrovaSR::CheckStartRequest() const {
    Refusal refusal;
    const DriverCatalog::Device* device = LookUpDevice(refusal);
    if (device == nullptr) {
        return refusal;
    }
    const std::int32_t mode = Setting(sr::kRequestMode);
    if (mode != 2 && mode != 3) {
        return Refusal{Result::InvalidMode,
                       QStringLiteral("Request mode %1 is not valid: use 2 or 3").arg(mode)};
    }
    if ((mode == 2 && !device->supportsMode2) || (mode == 3 && !device->supportsMode3)) {
        return Refusal{Result::UnsupportedMode,
                       QStringLiteral("Request mode %1 is not supported by device %2 of driver %3")
                           .arg(mode)
                           .arg(device->number)
                           .arg(m_driverName)};
    }
    const std::int32_t samples = Setting(sr::kSamplesPerBuffer);
    if (samples < 1) {
        return Refusal{
            Result::InvalidSampleCount,
            QStringLiteral("Samples per buffer must be at least 1 (requested %1)").arg(samples)};
    }
    const std::int32_t buffers = Setting(sr::kBufferCount);
    if (buffers < 2 || buffers > kMaxBufferCount) {
        return Refusal{Result::InvalidBufferCount,
                       QStringLiteral("The buffer count must be from 2 to %1 (requested %2)")
                           .arg(kMaxBufferCount)
                           .arg(buffers)};
    }
    const std::int32_t ticks = Setting(sr::kTimebaseCount);
    if (ticks < 1) {
        return Refusal{
            Result::InvalidTimebase,
            QStringLiteral("Timebase count %1 is not valid: it must be at least 1").arg(ticks)};
    }
    // rate = ticks per second / ticks <= maximum, compared in whole numbers.
    if (std::int64_t{ticks} * device->maxSamplingRate < kTimebaseTicksPerSecond) {
        return Refusal{
            Result::RateTooHigh,
            QStringLiteral("Sampling rate %1 Hz exceeds the maximum of %2 Hz of device %3")
                .arg(RateText(static_cast<double>(kTimebaseTicksPerSecond) / ticks))
                .arg(device->maxSamplingRate)
                .arg(device->number)};
    }
    if (std::int64_t{samples} * buffers > kMaxRingSamples) {
        return Refusal{Result::RingTooLarge, RingTooLargeText(buffers, samples)};
    }
    return std::nullopt;
}

void KestrovaSR::Start() {
    if (m_clockRunning.load()) {
        SetResult(Result::Busy, QStringLiteral("An acquisition is already running: stop it first"));
        return;
    }
    StopClock();  // joins a clock that ended by itself after a data loss

    if (const std::optional<Refusal> refusal = CheckStartRequest()) {
        SetResult(refusal->code, refusal->text);
        return;
    }
    const DriverCatalog::Device* device = m_catalog->FindDevice(m_driverName, m_deviceNumber);
    const std::int32_t samples = Setting(sr::kSamplesPerBuffer);
    const std::int32_t buffers = Setting(sr::kBufferCount);
    const std::int32_t ticks = Setting(sr::kTimebaseCount);
    const std::int64_t ringSamples = std::int64_t{samples} * buffers;
    bool made = false;
    {
        // Zeroed by the system, not written through here: the start must not sweep a ring
        // of megabytes through the caches of the thread that then runs the passes.
        const std::lock_guard lock(m_ringMutex);
        made = m_ring.Reset(static_cast<std::size_t>(ringSamples));
    }
    if (!made) {
        SetResult(Result::RingTooLarge, RingTooLargeText(buffers, samples));
        return;
    }
    const double halfScale = std::ldexp(1.0, device->adcBits - 1);
    m_ringSamplesPerBuffer = samples;
    m_ringBufferCount = buffers;
    m_voltsPerCount = device->rangeVolts / halfScale;

    RunPlan plan;
    plan.samplesPerBuffer = samples;
    plan.bufferCount = buffers;
    plan.bufferPeriodNs = std::int64_t{samples} * ticks;
    plan.fullScaleCounts = static_cast<std::int16_t>(halfScale - 1.0);
    plan.generation = ++m_generation;
    m_handled.store(0);
    if (m_fillLatenessCount != buffers) {
        m_fillLatenessNs =
            std::make_unique<std::atomic<std::int64_t>[]>(static_cast<std::size_t>(buffers));
        m_fillLatenessCount = buffers;
    }
    for (std::int32_t i = 0; i < buffers; ++i) {
        m_fillLatenessNs[static_cast<std::size_t>(i)].store(0, std::memory_order_relaxed);
    }
    {
        const std::lock_guard lock(m_paceMutex);
        m_pace = FillPaceFigures{};
    }
    m_fills.store(0);
    m_filled.store(0);
    m_wakeUpPending.store(false);
    m_delivered = 0;
    m_time->Rearm();
    m_clockRunning.store(true);
    plan.start = m_time->Now();
    try {
        m_clock = std::thread(&KestrovaSR::RunClock, this, plan);
    } catch (const std::system_error& error) {
        m_clockRunning.store(false);
        throw AppError(QStringLiteral("Cannot start the acquisition clock: %1")
                           .arg(QString::fromLocal8Bit(error.what())));
    }
    SetResult(Result::Ok, QString());
}

// A real driver's stop cancels the notifications it has not delivered yet: the events of
// the run still queued are dropped, so that no buffer is handed on as part of a run that
// has ended. The delivery under way (a handler that stops the run inside its pass) runs to
// its end.
void KestrovaSR::EndRun() {
    StopClock();
    ++m_generation;
}

void KestrovaSR::StopClock() {
    m_time->Interrupt();
    if (m_clock.joinable()) {
        m_clock.join();
    }
}

// The clock thread. Deadlines are absolute (start + n × buffer period, summed in whole
// nanoseconds), so waking late never shifts the later buffers: the clock catches up in a
// burst instead of drifting.
void KestrovaSR::RunClock(RunPlan plan) {
    const auto period = std::chrono::nanoseconds(plan.bufferPeriodNs);
    auto deadline = plan.start;
    // Test signal: a sine of 80 % of full scale, one period per kSignalPeriodSamples
    // samples and continuous across buffers, plus a little uniform noise.
    SignalTable sine{};
    for (int i = 0; i < kSignalPeriodSamples; ++i) {
        sine[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            std::lround(kSignalAmplitude * plan.fullScaleCounts *
                        std::sin(2.0 * std::numbers::pi * i / kSignalPeriodSamples)));
    }
    std::uint32_t noise = 0x9E3779B9u ^ static_cast<std::uint32_t>(plan.generation);
    std::int64_t posted = 0;
    // The largest lateness is published only when it grows: the lock stays off the path
    // of a clock that keeps its pace.
    std::chrono::nanoseconds largest{0};
    const auto noteLateness = [&](std::chrono::nanoseconds lateness) {
        if (lateness > largest) {
            largest = lateness;
            NoteLateness(lateness, deadline - plan.start);
        }
    };

    for (;;) {
        deadline += period;
        if (m_time->SleepUntil(deadline)) {
            // Stopped: a fill still due that the clock had not made yet was late too (a
            // clock that cannot keep up would otherwise hide its backlog at the stop).
            noteLateness(m_time->Now() - deadline);
            break;
        }
        // A buffer may be refilled only once its event has been handled: with the whole
        // ring awaiting handling, the next fill would overwrite unread data.
        const std::int64_t pending = posted - m_handled.load(std::memory_order_acquire);
        if (pending >= plan.bufferCount) {
            const auto filled = static_cast<std::int32_t>(posted & 0x7fffffff);
            const auto waiting = static_cast<std::int32_t>(pending);
            const std::uint64_t generation = plan.generation;
            QMetaObject::invokeMethod(
                m_receiver.get(),
                [this, generation, filled, waiting] {
                    DeliverDataLost(generation, filled, waiting);
                },
                Qt::QueuedConnection);
            break;
        }
        const auto index = static_cast<std::int32_t>(posted % plan.bufferCount);
        FillBuffer(plan, sine, index, posted * plan.samplesPerBuffer, noise);
        // The fill's own timestamp: how late this buffer became available.
        const auto lateness = m_time->Now() - deadline;
        m_fillLatenessNs[static_cast<std::size_t>(index)].store(
            std::max<std::int64_t>(0, lateness.count()), std::memory_order_relaxed);
        m_fills.fetch_add(1, std::memory_order_relaxed);
        noteLateness(lateness);
        ++posted;
        m_filled.store(posted);
        // One wake-up for every buffer filled until it is handled, as a driver's ring
        // index tells a reader how far it may read.
        if (!m_wakeUpPending.exchange(true)) {
            PostWakeUp(plan.generation);
        }
    }
    m_clockRunning.store(false);
}

void KestrovaSR::NoteLateness(std::chrono::nanoseconds lateness,
                              std::chrono::nanoseconds deadline) {
    const std::lock_guard lock(m_paceMutex);
    m_pace.largestLatenessS = static_cast<double>(lateness.count()) / 1e9;
    m_pace.largestLatenessAtS = static_cast<double>(deadline.count()) / 1e9;
}

double KestrovaSR::FillLatenessS(std::int32_t index) const {
    if (index < 0 || index >= m_fillLatenessCount) {
        return 0.0;
    }
    return static_cast<double>(
               m_fillLatenessNs[static_cast<std::size_t>(index)].load(std::memory_order_relaxed)) /
           1e9;
}

FillPaceFigures KestrovaSR::Pace() const {
    const std::lock_guard lock(m_paceMutex);
    FillPaceFigures pace = m_pace;
    pace.fills = m_fills.load(std::memory_order_relaxed);
    return pace;
}

void KestrovaSR::FillBuffer(const RunPlan& plan, const SignalTable& sine, std::int32_t index,
                            std::int64_t firstSample, std::uint32_t& noise) {
    const std::lock_guard lock(m_ringMutex);
    std::int16_t* out = m_ring.data() + static_cast<std::ptrdiff_t>(index) * plan.samplesPerBuffer;
    for (std::int32_t i = 0; i < plan.samplesPerBuffer; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const int jitter = static_cast<int>(noise % kNoiseSpan) - static_cast<int>(kNoiseSpan / 2);
        const auto phase = static_cast<std::size_t>((firstSample + i) % kSignalPeriodSamples);
        out[i] = static_cast<std::int16_t>(
            std::clamp<int>(sine[phase] + jitter, -plan.fullScaleCounts - 1, plan.fullScaleCounts));
    }
}

void KestrovaSR::PostWakeUp(std::uint64_t generation) {
    QMetaObject::invokeMethod(
        m_receiver.get(), [this, generation] { DeliverFilledBuffers(generation); },
        Qt::QueuedConnection);
}

// One event 9 per buffer, in order, for every buffer filled since the last wake-up; a
// batch ends after kMaxBatchTime so that the user's Stop and the repaints get their turn
// in between (the rest follows at the next wake-up, posted behind them), and at once when
// a handler ended the run.
void KestrovaSR::DeliverFilledBuffers(std::uint64_t generation) {
    if (generation != m_generation) {
        return;  // posted by a run that has ended
    }
    // Cleared before the count is read (both sequentially consistent): a buffer filled
    // from here on posts a new wake-up.
    m_wakeUpPending.store(false);
    const std::int64_t filled = m_filled.load();
    const auto batchEnd = std::chrono::steady_clock::now() + kMaxBatchTime;
    while (m_delivered < filled && generation == m_generation) {
        const auto index = static_cast<std::int16_t>(m_delivered % m_ringBufferCount);
        const auto sequence = static_cast<std::int32_t>(m_delivered & 0x7fffffff);
        ++m_delivered;
        DeliverBufferFilled(generation, index, sequence);
        if (m_delivered < filled && std::chrono::steady_clock::now() >= batchEnd) {
            if (generation == m_generation && !m_wakeUpPending.exchange(true)) {
                PostWakeUp(generation);
            }
            return;
        }
    }
}

void KestrovaSR::DeliverBufferFilled(std::uint64_t generation, std::int16_t index,
                                     std::int32_t sequence) {
    std::array<Variant, 5> args{Variant(m_handle), Variant(m_ringSamplesPerBuffer),
                                Variant(sequence), Variant(std::int32_t{0}), Variant(index)};
    // An exception must not unwind through the event loop; the sink owns its errors.
    try {
        RaiseEvent(sr::kEventBufferFilled, args);
    } catch (...) {
    }
    if (generation == m_generation) {
        m_handled.fetch_add(1, std::memory_order_release);
    }
}

void KestrovaSR::DeliverDataLost(std::uint64_t generation, std::int32_t filled,
                                 std::int32_t pending) {
    if (generation != m_generation) {
        return;
    }
    std::array<Variant, 6> args{Variant(m_handle),        Variant(filled),
                                Variant(pending),         Variant(std::int32_t{0}),
                                Variant(std::int32_t{0}), Variant(std::int32_t{0})};
    try {
        RaiseEvent(sr::kEventDataLost, args);
    } catch (...) {
    }
}

Variant KestrovaSR::PeriodToTimebase(std::span<Variant> args) const {
    CheckArgumentCount(sr::kPeriodToTimebase, args, 2);
    const std::int16_t source = args[0].ToInt16();
    if (source != kInternalClockSource) {
        throw AppError(
            QStringLiteral("Clock source %1 is not supported: use %2 (internal timebase)")
                .arg(source)
                .arg(kInternalClockSource));
    }
    const double period = args[1].ToDouble();
    if (!(period > 0.0)) {
        throw AppError(QStringLiteral("The sample period must be positive (got %1 s)").arg(period));
    }
    const double ticks = RoundHalfEven(period * static_cast<double>(kTimebaseTicksPerSecond));
    if (ticks < 1.0) {
        throw AppError(QStringLiteral("The sample period %1 s is shorter than the timebase "
                                      "resolution of 1 ns")
                           .arg(period));
    }
    if (ticks > std::numeric_limits<std::int32_t>::max()) {
        throw AppError(QStringLiteral("The sample period %1 s is longer than the timebase "
                                      "allows (2.147483647 s)")
                           .arg(period));
    }
    return Variant(static_cast<std::int32_t>(ticks));
}

std::int32_t KestrovaSR::CheckedBufferIndex(const Variant& index) const {
    if (m_ringBufferCount == 0) {
        throw AppError(QStringLiteral("No acquisition buffers: start an acquisition first"));
    }
    const std::int32_t value = index.ToInt32();
    if (value < 0 || value >= m_ringBufferCount) {
        throw AppError(QStringLiteral("Buffer index %1 is out of range (0 to %2)")
                           .arg(value)
                           .arg(m_ringBufferCount - 1));
    }
    return value;
}

// Arguments: I2 buffer index, I4 first sample, I4 sample count (by reference), R4 array,
// then three conversion arguments that the simulation does not need (I4 4, R4 0, R4 0).
void KestrovaSR::CopyVolts(std::span<Variant> args) {
    CheckArgumentCount(sr::kCopyBufferVolts, args, 7);
    const std::int32_t index = CheckedBufferIndex(args[0]);
    const std::int32_t first = args[1].ToInt32();
    const std::int32_t count = args[2].ToInt32();
    const std::span<float> out = args[3].SingleArray();
    CheckCopyRange(first, count, m_ringSamplesPerBuffer, out.size());

    const auto voltsPerCount = static_cast<float>(m_voltsPerCount);
    const std::lock_guard lock(m_ringMutex);
    const std::int16_t* in =
        m_ring.data() + static_cast<std::ptrdiff_t>(index) * m_ringSamplesPerBuffer + first;
    for (std::int32_t i = 0; i < count; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<float>(in[i]) * voltsPerCount;
    }
}

// Arguments: I2 buffer index, I2 array, I4 first sample; copies up to the buffer's end.
void KestrovaSR::CopyCounts(std::span<Variant> args) {
    CheckArgumentCount(sr::kCopyBufferCounts, args, 3);
    const std::int32_t index = CheckedBufferIndex(args[0]);
    const std::span<std::int16_t> out = args[1].Int16Array();
    const std::int32_t first = args[2].ToInt32();
    const std::int32_t count = first >= 0 ? m_ringSamplesPerBuffer - first : 0;
    CheckCopyRange(first, count, m_ringSamplesPerBuffer, out.size());

    const std::lock_guard lock(m_ringMutex);
    const std::int16_t* in =
        m_ring.data() + static_cast<std::ptrdiff_t>(index) * m_ringSamplesPerBuffer + first;
    std::copy_n(in, count, out.begin());
}

}  // namespace kestrova
