/*
 * Brings termination signals into the Qt event loop through a pipe: the handler writes one byte, a
 * socket notifier sees it, and Drain runs the callback as ordinary code. The pipe and the saved
 * handlers are file-wide, so only one SignalStop may exist at a time.
 */
#include "signal_stop.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iterator>

namespace kestrova::runner {

namespace {

int g_pipe[2] = {-1, -1};
constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_old[3];
bool g_caught[3] = {false, false, false};

// A hang-up that the runner was started to ignore (`nohup`) stays ignored.
bool KeepIgnored(int signalNumber) {
    struct sigaction current {};
    return signalNumber == SIGHUP && ::sigaction(signalNumber, nullptr, &current) == 0 &&
           current.sa_handler == SIG_IGN;
}

extern "C" void OnSignal(int) {
    const char byte = 1;
    // Nothing else is safe here; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

}  // namespace

SignalStop::SignalStop(std::function<void()> onSignal) : m_onSignal(std::move(onSignal)) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SignalStop::Drain);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Lets system calls that support it resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (!KeepIgnored(kSignals[i])) {
            g_caught[i] = ::sigaction(kSignals[i], &action, &g_old[i]) == 0;
        }
    }
}

SignalStop::~SignalStop() {
    if (g_pipe[0] < 0) {
        return;
    }
    // The old handlers go back before the pipe is closed, so OnSignal cannot write to a closed or
    // reused descriptor.
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (g_caught[i]) {
            ::sigaction(kSignals[i], &g_old[i], nullptr);
            g_caught[i] = false;
        }
    }
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void SignalStop::Drain() {
    char bytes[16];
    // The non-blocking read ends the loop once the pipe is empty. Three signals waiting together
    // therefore give one callback.
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    m_signalled = true;
    if (m_onSignal) {
        m_onSignal();
    }
}

}  // namespace kestrova::runner
