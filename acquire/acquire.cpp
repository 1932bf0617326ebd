// The C interface to the simulated driver family: each session owns a service-request
// control that lives on the library's own thread, where the control's queued buffer
// events run; the events copy each filled buffer into the session, whose caller takes
// them with ka_next_buffer. A caller holds only a handle, looked up in the registry of
// live sessions at every call: a closed or unknown handle is refused, never followed.
#include "kestrova/acquire.h"

#include "app_error.h"
#include "control.h"
#include "dispids.h"
#include "driver_catalog.h"
#include "kestrova_sr.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using kestrova::AppError;
using kestrova::Control;
using kestrova::Variant;
namespace sr = kestrova::dispid::sr;

// The format of the simulated devices' samples: 16-bit counts, handed out as volts.
constexpr int kDataFormat16Bit = KA_FORMAT_INT16;

// The text of the calling thread's last error: a thread that waits in ka_next_buffer and
// another that closes the session each keep their own.
thread_local std::string t_errorText;

std::string TextOf(const std::exception& error) {
    return kestrova::DescriptionOf(error).toStdString();
}

struct Buffer {
    int index = 0;
    std::vector<float> volts;
};

/// One session: a service-request control on the engine's thread, and the filled buffers
/// its events copied out, waiting for the caller. Shared between the registry and the
/// calls under way, so a close from one thread never frees it under another's feet.
struct Session : kestrova::ControlEventSink {
    // Engine thread only; null once the session is closed.
    std::unique_ptr<kestrova::KestrovaSR> control;
    std::int32_t samplesPerBuffer = 0;
    std::size_t ringSize = 0;

    // Filled by the engine thread, taken by the callers; guarded by mutex.
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Buffer> ready;
    bool lost = false;
    bool closed = false;

    void OnControlEvent(Control& source, int eventId, std::span<Variant> args) override {
        try {
            if (eventId == sr::kEventBufferFilled) {
                Buffer buffer;
                buffer.index = args[4].ToInt32();
                buffer.volts.resize(static_cast<std::size_t>(samplesPerBuffer));
                std::array<Variant, 7> copy{Variant(static_cast<std::int16_t>(buffer.index)),
                                            Variant(std::int32_t{0}),
                                            Variant(samplesPerBuffer),
                                            Variant(std::span<float>(buffer.volts)),
                                            Variant(std::int32_t{4}),
                                            Variant(0.0f),
                                            Variant(0.0f)};
                source.invoke(sr::kCopyBufferVolts, copy);
                const std::lock_guard lock(mutex);
                // A whole ring not taken yet: the driver would be overwriting them.
                if (ready.size() >= ringSize) {
                    lost = true;
                } else {
                    ready.push_back(std::move(buffer));
                }
            } else if (eventId == sr::kEventDataLost) {
                const std::lock_guard lock(mutex);
                lost = true;
            }
        } catch (const std::exception&) {
            const std::lock_guard lock(mutex);
            lost = true;
        }
        arrived.notify_all();
    }

    // Engine thread: the control, or an error once the session is closed (a close from
    // another thread may come first).
    kestrova::KestrovaSR& LiveControl() const {
        if (!control) {
            throw AppError(QStringLiteral("The session was closed"));
        }
        return *control;
    }

    /// Refresh, then an error when the driver refused the request.
    void Execute(std::int32_t request) {
        kestrova::KestrovaSR& c = LiveControl();
        c.put(sr::kRequest, request);
        std::array<Variant, 0> none{};
        c.invoke(kestrova::dispid::kRefresh, none);
        if (c.get(sr::kResult).ToInt32() != 0) {
            throw AppError(c.get(sr::kErrorText).ToText());
        }
    }

    // The same request the simulator writes for its own runs. The driver checks it before
    // anything is reset, so a request it refuses leaves a running acquisition going.
    void Start(const ka_request& r) {
        kestrova::KestrovaSR& c = LiveControl();
        c.put(sr::kDriverName, QString::fromUtf8(r.driver));
        c.put(sr::kDeviceNumber, std::int32_t{r.device});
        c.put(sr::kNotifyMode, std::int32_t{1});
        c.put(sr::kRequestMode, std::int32_t{r.request_mode});
        c.put(sr::kChannelGain, std::int32_t{1});
        c.put(sr::kChannelCount, std::int32_t{1});
        c.put(sr::kSampleFormat, std::int32_t{r.data_format});
        c.put(sr::kTimebaseSource, std::int32_t{253});
        c.put(sr::kTimebaseDivisor, std::int32_t{0});
        c.put(sr::kTimebaseMode, std::int32_t{0});
        c.put(sr::kTimebaseEnable, std::int32_t{1});
        std::array<Variant, 2> period{Variant(std::int16_t{253}),
                                      Variant(static_cast<float>(1.0 / r.sampling_rate))};
        c.put(sr::kTimebaseCount, c.invoke(sr::kPeriodToTimebase, period).ToInt32());
        c.put(sr::kTriggerMode, std::int32_t{0});
        c.put(sr::kCyclicBuffers, std::int16_t{1});
        for (int member :
             {sr::kTriggerChannel, sr::kTriggerLevel, sr::kTriggerSlope, sr::kTriggerHysteresis}) {
            c.put(member, std::int16_t{0});
        }
        c.put(sr::kSamplesPerBuffer, std::int32_t{r.samples_per_buffer});
        c.put(sr::kBufferCount, std::int32_t{r.buffer_count});
        c.put(sr::kNotifyBufferFilled, std::int32_t{1});
        if (const auto refusal = c.CheckStartRequest()) {
            throw AppError(refusal->text);
        }

        // Initialising the device ends the acquisition that ran and drops its events.
        Execute(sr::kRequestInitialize);
        {
            const std::lock_guard lock(mutex);
            ready.clear();
            lost = false;
        }
        samplesPerBuffer = r.samples_per_buffer;
        ringSize = static_cast<std::size_t>(r.buffer_count);
        Execute(sr::kRequestStart);
    }
};

/// The thread on which every control of the library lives, running a core event loop,
/// and the registry of the live sessions. Started on first use, stopped when the program
/// ends (closing the sessions still open).
class Engine {
public:
    static Engine& Instance() {
        static Engine engine;
        return engine;
    }

    ~Engine() {
        if (!m_thread.joinable()) {
            return;
        }
        std::map<std::uintptr_t, std::shared_ptr<Session>> open;
        {
            const std::lock_guard lock(m_registryMutex);
            open.swap(m_live);
        }
        for (auto& [handle, session] : open) {
            MarkClosed(*session);
        }
        QMetaObject::invokeMethod(
            m_context,
            [&open] {
                for (auto& [handle, session] : open) {
                    session->control.reset();
                }
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
        m_thread.join();
    }

    /// Runs `work` on the engine's thread and returns its result once it is done.
    template <class Work>
    auto Run(Work work) -> decltype(work()) {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        QMetaObject::invokeMethod(
            m_context, [&task] { task(); }, Qt::QueuedConnection);
        return result.get();
    }

    /// A new handle for `session`; handles are never given out twice, so a closed
    /// session's handle cannot reach a later one.
    ka_session* Register(std::shared_ptr<Session> session) {
        const std::lock_guard lock(m_registryMutex);
        m_nextHandle += kHandleStep;
        m_live.emplace(m_nextHandle, std::move(session));
        return reinterpret_cast<ka_session*>(m_nextHandle);
    }

    /// The live session behind `handle`, or null.
    std::shared_ptr<Session> Find(const ka_session* handle) {
        const std::lock_guard lock(m_registryMutex);
        const auto found = m_live.find(reinterpret_cast<std::uintptr_t>(handle));
        return found == m_live.end() ? nullptr : found->second;
    }

    /// Takes the session out of the registry: from now on its handle is unknown.
    std::shared_ptr<Session> Unregister(const ka_session* handle) {
        const std::lock_guard lock(m_registryMutex);
        const auto found = m_live.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == m_live.end()) {
            return nullptr;
        }
        std::shared_ptr<Session> session = std::move(found->second);
        m_live.erase(found);
        return session;
    }

    /// Wakes every thread waiting for the session's buffers; they return KA_ERROR.
    static void MarkClosed(Session& session) {
        {
            const std::lock_guard lock(session.mutex);
            session.closed = true;
        }
        session.arrived.notify_all();
    }

private:
    // Handles look like aligned addresses but point nowhere; the library never reads
    // through one.
    static constexpr std::uintptr_t kHandleStep = 16;

    Engine() {
        if (QCoreApplication::instance() != nullptr) {
            throw AppError(QStringLiteral("The program runs a Qt application of its own"));
        }
        std::promise<QObject*> started;
        auto context = started.get_future();
        m_thread = std::thread([&started] {
            int argc = 1;
            char name[] = "kestrova-acquire";
            char* argv[] = {name, nullptr};
            QCoreApplication app(argc, argv);
            QObject here;
            started.set_value(&here);
            QCoreApplication::exec();
        });
        m_context = context.get();
    }

    std::thread m_thread;
    QObject* m_context = nullptr;  // lives on m_thread

    std::mutex m_registryMutex;
    std::map<std::uintptr_t, std::shared_ptr<Session>> m_live;  // guarded by m_registryMutex
    std::uintptr_t m_nextHandle = 0x10000;                      // guarded by m_registryMutex
};

AppError NotOpen() {
    return AppError(QStringLiteral("Not an open session: it was closed already or never opened"));
}

// The live session behind `handle`; an error naming the fault when there is none.
std::shared_ptr<Session> LiveSession(const ka_session* handle) {
    if (handle == nullptr) {
        throw AppError(QStringLiteral("No session given"));
    }
    std::shared_ptr<Session> session = Engine::Instance().Find(handle);
    if (!session) {
        throw NotOpen();
    }
    return session;
}

// The request's own faults, found before the driver is asked anything.
void CheckRequest(const ka_request* request) {
    if (request == nullptr || request->driver == nullptr) {
        throw AppError(QStringLiteral("No request or no driver name given"));
    }
    if (!(request->sampling_rate > 0.0) || !std::isfinite(request->sampling_rate)) {
        throw AppError(QStringLiteral("The sampling rate must be above 0 Hz and finite"));
    }
    // The timebase paces whole nanoseconds: a faster rate has no sample period (1e308 Hz
    // would reach the driver as a period of 0 s, and its text would name only that).
    if (request->sampling_rate >
        static_cast<double>(kestrova::KestrovaSR::kTimebaseTicksPerSecond)) {
        throw AppError(QStringLiteral("sampling_rate %1 Hz is above the 1000000000 Hz (one "
                                      "sample per ns) that the timebase can pace")
                           .arg(request->sampling_rate, 0, 'g', 6));
    }
    if (request->data_format != kDataFormat16Bit) {
        throw AppError(QStringLiteral("Data format %1 is not supported: the devices deliver "
                                      "16-bit samples, format %2 (KA_FORMAT_INT16)")
                           .arg(request->data_format)
                           .arg(kDataFormat16Bit));
    }
}

// Runs one call of the interface: its result, or KA_ERROR with the reason in the calling
// thread's error text.
template <class Call>
int Guarded(Call call) {
    t_errorText.clear();
    try {
        return call();
    } catch (const std::exception& error) {
        t_errorText = TextOf(error);
    } catch (...) {
        t_errorText = "Unexpected failure";
    }
    return KA_ERROR;
}

}  // namespace

extern "C" {

ka_session* ka_open(void) {
    ka_session* handle = nullptr;
    Guarded([&handle] {
        Engine& engine = Engine::Instance();
        auto session = std::make_shared<Session>();
        engine.Run([&session] {
            session->control = std::make_unique<kestrova::KestrovaSR>(
                std::make_shared<const kestrova::DriverCatalog>());
            session->control->SetEventSink(session.get());
        });
        try {
            handle = engine.Register(session);
        } catch (...) {
            engine.Run([&session] { session->control.reset(); });
            throw;
        }
        return KA_OK;
    });
    return handle;
}

void ka_close(ka_session* handle) {
    if (handle == nullptr) {
        t_errorText.clear();
        return;
    }
    Guarded([handle] {
        Engine& engine = Engine::Instance();
        const std::shared_ptr<Session> session = engine.Unregister(handle);
        if (!session) {
            throw NotOpen();
        }
        Engine::MarkClosed(*session);
        // Stops the clock and drops the events still queued for the control. The session
        // itself goes with the last call that still uses it.
        engine.Run([&session] { session->control.reset(); });
        return KA_OK;
    });
}

int ka_start(ka_session* handle, const ka_request* request) {
    return Guarded([handle, request] {
        const std::shared_ptr<Session> session = LiveSession(handle);
        CheckRequest(request);
        Engine::Instance().Run([&session, request] { session->Start(*request); });
        return KA_OK;
    });
}

int ka_next_buffer(ka_session* handle, int timeout_ms, float* volts, int count, int* index) {
    return Guarded([=] {
        const std::shared_ptr<Session> session = LiveSession(handle);
        if ((volts == nullptr && count > 0) || count < 0 || timeout_ms < 0) {
            throw AppError(QStringLiteral("Invalid buffer, count or timeout"));
        }
        std::unique_lock lock(session->mutex);
        session->arrived.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&session] {
            return !session->ready.empty() || session->lost || session->closed;
        });
        if (session->closed) {
            throw AppError(QStringLiteral("The session was closed while waiting for a buffer"));
        }
        if (!session->ready.empty()) {
            Buffer buffer = std::move(session->ready.front());
            session->ready.pop_front();
            lock.unlock();
            const std::size_t n = std::min(static_cast<std::size_t>(count), buffer.volts.size());
            std::copy_n(buffer.volts.begin(), n, volts);
            if (index != nullptr) {
                *index = buffer.index;
            }
            return KA_OK;
        }
        if (session->lost) {
            t_errorText = "Data lost: the buffers were not taken in time";
            return KA_DATA_LOST;
        }
        t_errorText = "No buffer arrived within " + std::to_string(timeout_ms) + " ms";
        return KA_TIMEOUT;
    });
}

int ka_stop(ka_session* handle) {
    return Guarded([handle] {
        const std::shared_ptr<Session> session = LiveSession(handle);
        Engine::Instance().Run([&session] { session->Execute(sr::kRequestStop); });
        return KA_OK;
    });
}

const char* ka_error_text(const ka_session*) {
    return t_errorText.c_str();
}

}  // extern "C"
