#include "termination_signals.h"

#include "main_window.h"
#include "run_controller.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>

namespace kestrova {

namespace {

// [0] is read on the user-interface thread, [1] written by the handler; -1 while unused.
int g_wakeFds[2] = {-1, -1};
constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[3];
bool g_caught[3] = {false, false, false};

// A hang-up that the program was started to ignore (`nohup`) stays ignored.
bool KeepIgnored(int signalNumber) {
    struct sigaction current {};
    return signalNumber == SIGHUP && ::sigaction(signalNumber, nullptr, &current) == 0 &&
           current.sa_handler == SIG_IGN;
}

void OnTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    const auto byte = static_cast<char>(signalNumber);
    // Async-signal-safe; a full socket already holds a wake-up, so a lost byte is harmless.
    [[maybe_unused]] const ssize_t ignored = ::write(g_wakeFds[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (g_wakeFds[0] != -1 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_wakeFds) != 0) {
        return;  // one instance at a time; without a socket the signals keep their default
    }
    m_notifier = new QSocketNotifier(g_wakeFds[0], QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);  // the bytes wait in the socket until Deliver
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::ReadPending);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (KeepIgnored(kSignals[i])) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = &OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        g_caught[i] = ::sigaction(kSignals[i], &action, &g_previous[i]) == 0;
    }
}

void TerminationSignals::Deliver() {
    if (m_notifier != nullptr) {
        m_notifier->setEnabled(true);
    }
}

TerminationSignals::~TerminationSignals() {
    if (m_notifier == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (g_caught[i]) {
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
            g_caught[i] = false;
        }
    }
    ::close(g_wakeFds[0]);
    ::close(g_wakeFds[1]);
    g_wakeFds[0] = g_wakeFds[1] = -1;
}

void TerminationSignals::ReadPending() {
    char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(g_wakeFds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            emit received(static_cast<unsigned char>(bytes[i]));
        }
    }
}

void CloseOnTerminationSignals(MainWindow& window, RunController& controller,
                               TerminationSignals& termination) {
    QObject::connect(
        &termination, &TerminationSignals::received, &window, [&window, &controller](int) {
            window.SetMessageHandler(
                [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
            if (controller.IsRunning()) {
                controller.EndRun(RunEnd::Interrupted);
            }
            window.close();
        });
    termination.Deliver();
}

}  // namespace kestrova
