#pragma once

#include <QObject>

class QSocketNotifier;

namespace kestrune {

// Turns SIGTERM and SIGINT into a normal quit of the event loop, so the quit handlers run. The
// signal handler only writes a byte to a pipe; the main thread reads it and quits.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance per process.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signal);

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace kestrune
