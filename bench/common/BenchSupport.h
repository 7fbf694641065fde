#pragma once

// What the benchmarks share: sample trees, the warm-cache comparison against a reference command,
// the same disk state before each side of a round, and the lateness of a main-thread timer while
// work runs elsewhere.

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kestrune::bench {

// Both sides of a round, each going first in turn, so that neither always meets the other's leftovers.
template <typename Ours, typename Reference>
void inTurn(int round, Ours&& ours, Reference&& reference) {
    if (round % 2 == 0) {
        ours();
        reference();
    } else {
        reference();
        ours();
    }
}

// The program's folders (home, XDG data, config and cache, Downloads) inside `home`.
inline void useTemporaryHome(const QString& home) {
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toLocal8Bit());
    QDir().mkpath(home + "/.config");
    QDir().mkpath(home + "/.local/share");
    QDir().mkpath(home + "/Downloads");
    QFile dirs(home + "/.config/user-dirs.dirs");
    if (dirs.open(QIODevice::WriteOnly)) dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
}

inline double median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

inline void touch(const QString& path, const QByteArray& bytes = {}) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// A sample tree: `folders` folders named by `folderName` (relative to root, nested as it says),
// each with `filesPerFolder` files named by `fileName`, holding `bytes`.
inline void makeTree(const QString& root, int folders, int filesPerFolder, const std::function<QString(int)>& folderName,
                     const std::function<QString(int folder, int file)>& fileName, const QByteArray& bytes = {}) {
    for (int folder = 0; folder < folders; ++folder) {
        const QString path = root + "/" + folderName(folder);
        QDir().mkpath(path);
        for (int file = 0; file < filesPerFolder; ++file) touch(path + "/" + fileName(folder, file), bytes);
    }
}

// The state each side of a round starts from when it reads or writes a disk: everything written so
// far is on the disk (no side pays for the other's write-back), and the page cache is dropped, so
// that each reads what it reads from the disk. The machine's caches are dropped where it allows
// (root and a writable /proc/sys/vm/drop_caches); elsewhere the cached pages of every file below
// `folders` (the bench's own data) are. Returns how the cache was dropped, to be printed.
inline const char* syncAndDropCaches(const QStringList& folders) {
    ::sync();
    const int control = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (control >= 0) {
        const bool dropped = ::write(control, "3\n", 2) == 2;
        ::close(control);
        if (dropped) return "the machine's page cache dropped";
    }
    for (const QString& folder : folders) {
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
             it.hasNext();) {
            const int fd = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
    return "the bench's own files dropped from the page cache (the machine's cache may not be dropped here)";
}

// Milliseconds a command takes, its output discarded.
inline double commandMs(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e6;
}

// Medians of our work (timed by `ours`, in ms) and of a reference command over `rounds` rounds.
// Both sides meet the same state: one untimed run of each first (the tree in the cache, our heap
// grown), nothing left to write back before each side, and the rounds take turns at going first,
// so that neither side always meets what the machine evicted since the other ran.
struct Comparison {
    double oursMs = 0;
    double referenceMs = 0;
    // The median of each round's ratio: the two sides of a round run back to back, so a spell of
    // a busy machine weighs on both alike.
    double pairedRatio = 0;
    double ratio() const { return pairedRatio; }
};

inline Comparison compareWithCommand(int rounds, const std::function<double()>& ours, const QString& program,
                                     const QStringList& arguments) {
    ours();
    commandMs(program, arguments);
    std::vector<double> oursTimes, referenceTimes, ratios;
    const auto timeOurs = [&] {
        ::sync();
        oursTimes.push_back(ours());
    };
    const auto timeReference = [&] {
        ::sync();
        referenceTimes.push_back(commandMs(program, arguments));
    };
    for (int round = 0; round < rounds; ++round) {
        inTurn(round, timeOurs, timeReference);
        if (referenceTimes.back() > 0) ratios.push_back(oursTimes.back() / referenceTimes.back());
    }
    return {median(oursTimes), median(referenceTimes), median(ratios)};
}

inline double msSince(const QElapsedTimer& clock) { return clock.nsecsElapsed() / 1e6; }

// Runs the event loop until `done` holds or `timeoutMs` passed; whether it holds.
inline bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    while (!done() && clock.elapsed() < timeoutMs) loop.processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

// The worst lateness of a main-thread timer of `intervalMs` while it runs: how long the event
// loop was kept from it.
class StallMeter {
public:
    explicit StallMeter(int intervalMs = 5) : m_intervalMs(intervalMs) {
        m_timer.setInterval(intervalMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_worstMs = std::max(m_worstMs, msSince(m_sinceTick) - m_intervalMs);
            m_sinceTick.restart();
        });
    }
    void start() {
        m_sinceTick.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double worstMs() const { return m_worstMs; }

private:
    int m_intervalMs;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_worstMs = 0;
};

// The same timer's worst lateness with nothing of ours running: what the machine adds (other
// processes, its load), printed beside a stall so that the two can be told apart.
inline double idleLateness(int intervalMs, int durationMs) {
    StallMeter meter(intervalMs);
    QEventLoop loop;
    QTimer::singleShot(durationMs, &loop, &QEventLoop::quit);
    meter.start();
    loop.exec();
    meter.stop();
    return meter.worstMs();
}

// The figures a bench reports, one "name: value" line each, with the target a figure must meet
// when it has one. exitCode() names every figure that missed: a bench fails when any did, and
// only then.
class Figures {
public:
    explicit Figures(std::string bench) : m_bench(std::move(bench)) {}

    // A figure without a target (a reference, a count), printed for the record.
    void note(const std::string& name, double value, int decimals = 2) {
        std::printf("%s: %.*f\n", qualified(name).c_str(), decimals, value);
        std::fflush(stdout);
    }
    // The figure must be below `target` (or at most, when `inclusive`).
    bool below(const std::string& name, double value, double target, bool inclusive = false, int decimals = 2) {
        return check(name, value, inclusive ? value <= target : value < target, inclusive ? "<=" : "<", target, decimals);
    }
    bool atMost(const std::string& name, double value, double target, int decimals = 2) {
        return below(name, value, target, true, decimals);
    }
    bool atLeast(const std::string& name, double value, double target, int decimals = 2) {
        return check(name, value, value >= target, ">=", target, decimals);
    }
    bool equal(const std::string& name, double value, double target, int decimals = 0) {
        return check(name, value, value == target, "==", target, decimals);
    }
    // A condition that is not a number (the bench's own check of its result).
    bool require(const std::string& name, bool holds) {
        std::printf("%s: %s\n", qualified(name).c_str(), holds ? "yes" : "NO");
        if (!holds) m_missed.push_back(qualified(name));
        std::fflush(stdout);
        return holds;
    }

    bool allMet() const { return m_missed.empty(); }
    // 0 when every figure met its target; otherwise 1, after naming the ones that missed.
    int exitCode() const {
        if (m_missed.empty()) {
            std::printf("%s: every figure met its target\n", m_bench.c_str());
        } else {
            std::string names;
            for (const std::string& name : m_missed) names += (names.empty() ? "" : ", ") + name;
            std::printf("%s: FAILED, missed: %s\n", m_bench.c_str(), names.c_str());
            std::fprintf(stderr, "%s: FAILED, missed: %s\n", m_bench.c_str(), names.c_str());
        }
        std::fflush(stdout);
        return m_missed.empty() ? 0 : 1;
    }

private:
    std::string qualified(const std::string& name) const { return m_bench + "." + name; }

    bool check(const std::string& name, double value, bool met, const char* relation, double target, int decimals) {
        std::printf("%s: %.*f (target %s %.*f): %s\n", qualified(name).c_str(), decimals, value, relation, decimals,
                    target, met ? "met" : "MISSED");
        if (!met) m_missed.push_back(qualified(name));
        std::fflush(stdout);
        return met;
    }

    std::string m_bench;
    std::vector<std::string> m_missed;
};

inline void printIdleLateness(Figures& figures, int intervalMs, int durationMs) {
    figures.note("idle_timer_lateness_ms", idleLateness(intervalMs, durationMs), 1);
}

// The load average over the last minute, printed beside timings: figures taken on a busy machine
// are not the program's alone.
inline double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

}  // namespace kestrune::bench
