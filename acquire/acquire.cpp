// The C interface to the simulated driver family: each session owns a service-request
// control that lives on the library's own thread, where the control's queued buffer
// events run; the events copy each filled buffer into the session, whose caller takes
// them with ka_next_buffer.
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
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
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

std::string TextOf(const std::exception& error) {
    return kestrova::DescriptionOf(error).toStdString();
}

/// The thread on which every control of the library lives, running a core event loop.
/// Started on first use, stopped when the program ends.
class Engine {
public:
    static Engine& Instance() {
        static Engine engine;
        return engine;
    }

    ~Engine() {
        if (m_thread.joinable()) {
            QMetaObject::invokeMethod(
                m_context, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
            m_thread.join();
        }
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

private:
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
};

struct Buffer {
    int index = 0;
    std::vector<float> volts;
};

}  // namespace

struct ka_session : kestrova::ControlEventSink {
    // Engine thread only.
    std::unique_ptr<kestrova::KestrovaSR> control;
    std::int32_t samplesPerBuffer = 0;
    std::size_t ringSize = 0;

    // Filled by the engine thread, taken by the caller; guarded by mutex.
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Buffer> ready;
    bool lost = false;

    // The caller's thread (or the engine's while the caller waits for it).
    std::string error;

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

    /// Refresh, then an error when the driver refused the request.
    void Execute(std::int32_t request) {
        control->put(sr::kRequest, request);
        std::array<Variant, 0> none{};
        control->invoke(kestrova::dispid::kRefresh, none);
        if (control->get(sr::kResult).ToInt32() != 0) {
            throw AppError(control->get(sr::kErrorText).ToText());
        }
    }

    // The same request the simulator writes for its own runs.
    void Start(const ka_request& r) {
        Control& c = *control;
        c.put(sr::kDriverName, QString::fromUtf8(r.driver));
        c.put(sr::kDeviceNumber, std::int32_t{r.device});
        c.put(sr::kNotifyMode, std::int32_t{0});
        c.put(sr::kRequestMode, std::int32_t{0});
        Execute(sr::kRequestInitialize);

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

extern "C" {

ka_session* ka_open(void) {
    try {
        Engine& engine = Engine::Instance();
        auto session = std::make_unique<ka_session>();
        engine.Run([&session] {
            session->control = std::make_unique<kestrova::KestrovaSR>(
                std::make_shared<const kestrova::DriverCatalog>());
            session->control->SetEventSink(session.get());
        });
        return session.release();
    } catch (...) {
        return nullptr;
    }
}

void ka_close(ka_session* session) {
    if (session == nullptr) {
        return;
    }
    try {
        Engine::Instance().Run([session] {
            // Stops the clock and drops the events still queued for the control.
            session->control.reset();
        });
    } catch (...) {
        // The session goes all the same.
    }
    delete session;
}

int ka_start(ka_session* session, const ka_request* request) {
    if (session == nullptr) {
        return KA_ERROR;
    }
    if (request == nullptr || request->driver == nullptr) {
        session->error = "No request or no driver name given";
        return KA_ERROR;
    }
    if (!(request->sampling_rate > 0.0)) {
        session->error = "The sampling rate must be above 0 Hz";
        return KA_ERROR;
    }
    // The timebase paces whole nanoseconds: a faster rate has no sample period (1e308 Hz
    // would reach the driver as a period of 0 s, and its text would name only that).
    if (request->sampling_rate >
        static_cast<double>(kestrova::KestrovaSR::kTimebaseTicksPerSecond)) {
        session->error = "sampling_rate " +
                         QString::number(request->sampling_rate, 'g', 6).toStdString() +
                         " Hz is above the 1000000000 Hz (one sample per ns) that the timebase "
                         "can pace";
        return KA_ERROR;
    }
    try {
        Engine::Instance().Run([session, request] { session->Start(*request); });
        session->error.clear();
        return KA_OK;
    } catch (const std::exception& error) {
        session->error = TextOf(error);
        return KA_ERROR;
    }
}

int ka_next_buffer(ka_session* session, int timeout_ms, float* volts, int count, int* index) {
    if (session == nullptr) {
        return KA_ERROR;
    }
    if ((volts == nullptr && count > 0) || count < 0 || timeout_ms < 0) {
        session->error = "Invalid buffer, count or timeout";
        return KA_ERROR;
    }
    std::unique_lock lock(session->mutex);
    session->arrived.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                              [session] { return !session->ready.empty() || session->lost; });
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
        session->error = "Data lost: the buffers were not taken in time";
        return KA_DATA_LOST;
    }
    session->error = "No buffer arrived within " + std::to_string(timeout_ms) + " ms";
    return KA_TIMEOUT;
}

int ka_stop(ka_session* session) {
    if (session == nullptr) {
        return KA_ERROR;
    }
    try {
        Engine::Instance().Run([session] { session->Execute(sr::kRequestStop); });
        return KA_OK;
    } catch (const std::exception& error) {
        session->error = TextOf(error);
        return KA_ERROR;
    }
}

const char* ka_error_text(const ka_session* session) {
    return session == nullptr ? "No session" : session->error.c_str();
}

}  // extern "C"
