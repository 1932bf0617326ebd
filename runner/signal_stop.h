#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kestrova::runner {

/// Turns SIGINT, SIGTERM and SIGHUP (a closed terminal, a dropped remote session) into a
/// call on the user-interface thread: the handler only writes one byte into a pipe (all a
/// signal handler may safely do); a socket notifier on the other end calls `onSignal`
/// from the event loop, which a run drives anyway. SIGHUP stays ignored when the runner
/// was started with it ignored (`nohup`). Made before the settings are read.
/// One instance per process, owned by the runner's main; restores the old handlers when
/// it goes.
class SignalStop : public QObject {
    Q_OBJECT

public:
    explicit SignalStop(std::function<void()> onSignal);
    ~SignalStop() override;
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    /// Whether a signal arrived since the start.
    bool Signalled() const { return m_signalled; }

private:
    void Drain();

    std::function<void()> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_signalled = false;
};

}  // namespace kestrova::runner
