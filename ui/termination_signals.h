#pragma once

#include <QObject>

class QSocketNotifier;

namespace kestrova {

class MainWindow;
class RunController;

/// Turns SIGINT and SIGTERM (a Ctrl+C in the terminal, a desktop logout) into a signal on
/// the user-interface thread, through a socket pair that the handler writes one byte to:
/// the only thing a signal handler may safely do. One instance for the program; the
/// handlers are restored when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    /// Emitted on the user-interface thread, once per signal received.
    void received(int signalNumber);

private:
    void ReadPending();

    QSocketNotifier* m_notifier = nullptr;
};

/// Ends the program on SIGINT or SIGTERM as the window's close does, with exit status 0:
/// stops a run, closes the data file, saves the settings and removes the data file the
/// run created. A message that the close would show (settings not saved) goes to the
/// standard error instead, since nobody may be there to answer a message box.
void CloseOnTerminationSignals(MainWindow& window, RunController& controller);

}  // namespace kestrova
