#pragma once

#include <QDeadlineTimer>
#include <QThreadPool>

#include <functional>

namespace kestrune {

// Every thread the program starts, so that its end can make sure none runs on while static
// objects are destroyed: threads nobody joins are started here and counted, and thread pools are
// ProgramThreadPools (the global pool always counts). The end of main asks endAll(); a program
// that could not end them all ends with _Exit instead of returning.
class ProgramThreads {
public:
    // Runs `work` on a thread of its own that nobody joins (a read that may hang on a lost share).
    static void startDetached(std::function<void()> work);

    // Waits until no detached thread runs and every pool has ended its threads, at most until the
    // deadline; false when one still runs. Pools started again afterwards start new threads.
    static bool endAll(QDeadlineTimer deadline);

private:
    friend class ProgramThreadPool;
    static void add(QThreadPool* pool);
    static void remove(QThreadPool* pool);
};

// A thread pool the end of the program waits for.
class ProgramThreadPool : public QThreadPool {
public:
    explicit ProgramThreadPool(QObject* parent = nullptr) : QThreadPool(parent) { ProgramThreads::add(this); }
    ~ProgramThreadPool() override { ProgramThreads::remove(this); }
};

}  // namespace kestrune
