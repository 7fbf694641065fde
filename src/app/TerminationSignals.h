#pragma once

#include <QDeadlineTimer>
#include <QObject>

class QSocketNotifier;

namespace kestrune {

// Turns every end that comes from outside into a normal quit of the event loop, so the quit handlers
// run: SIGTERM, SIGINT and SIGHUP (a terminal closed, the session's processes ended), the session
// bus going away and the session manager's connection breaking. Each only writes a byte to a pipe;
// the main thread reads it and quits. (The session manager's end of a session reaches the program
// as Qt's own quit; the display going away is DisplayLoss's.)
//
// Quitting is bounded: from the signal (or armQuitDeadline(), or the end of this object, after
// which only teardown remains) a watchdog thread gives the program kQuitBoundMs to end, then ends
// the process itself. Work that hangs (a worker, a child, a network call) is abandoned, not waited
// for; every file the program writes is replaced atomically, so none is left half written.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    static constexpr int kQuitBoundMs = 4000;
    // The one status of a quit that stopped work before it was done (a card copy cancelled, or
    // work given up at the bound): never a success. A quit that cut nothing off ends with 0.
    static constexpr int kWorkStoppedStatus = 1;

    // Installs the handlers and starts the watchdog; one instance per process.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Starts the quit deadline for a quit that did not come from a signal.
    static void armQuitDeadline();
    // The end of the quit's bound less `marginMs`, counted from the same start as the watchdog's
    // (the signal, the quit or the teardown, whichever came first).
    static QDeadlineTimer quitDeadline(int marginMs);
    // Every object of the program is torn down (called at exit, after the static objects' ends):
    // the watchdog no longer ends the process.
    static void teardownFinished();

signals:
    // `signal` is the signal's number; 0 when the session bus or the session manager went away.
    void terminationRequested(int signal);

private slots:
    void sessionBusGone();

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace kestrune
