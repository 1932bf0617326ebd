#pragma once

#include <QObject>

class QSocketNotifier;

namespace kestrova {

class MainWindow;
class RunController;

/// Turns SIGINT, SIGTERM and SIGHUP (a Ctrl+C in the terminal, a desktop logout, a
/// closed terminal or a dropped remote session) into a signal on the user-interface
/// thread, through a socket pair that the handler writes one byte to: the only thing a
/// signal handler may safely do. SIGHUP stays ignored when the program was started with
/// it ignored (`nohup`). The signals are caught from construction on, but `received` is
/// emitted only once `Deliver` was called: one that arrives before (during the load) waits
/// until then. One instance for the program; the handlers are restored when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    /// From now on, emit `received` for every signal caught, those that waited first
    /// (from the event loop, not inside this call).
    void Deliver();

signals:
    /// Emitted on the user-interface thread, once per signal received.
    void received(int signalNumber);

private:
    void ReadPending();

    QSocketNotifier* m_notifier = nullptr;
};

/// Ends the program on a signal that `termination` catches as the window's close does, with exit
/// status 0: stops a run, closes the data file, saves the settings and removes the data file the
/// run created. A message that the close would show (settings not saved) goes to the
/// standard error instead, since nobody may be there to answer a message box. Call it
/// once the window's load sequence is done: a signal that came during the load is acted
/// on now.
void CloseOnTerminationSignals(MainWindow& window, RunController& controller,
                               TerminationSignals& termination);

}  // namespace kestrova
