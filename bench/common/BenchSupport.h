#pragma once

// What the benchmarks share: sample trees, the warm-cache comparison against a reference command,
// and the lateness of a main-thread timer while work runs elsewhere.

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace kestrune::bench {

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

// Medians of our work (timed by `ours`, in ms) and of a reference command over `rounds` rounds,
// after one round that warms the cache.
struct Comparison {
    double oursMs = 0;
    double referenceMs = 0;
    double ratio() const { return referenceMs > 0 ? oursMs / referenceMs : 0; }
};

inline Comparison compareWithCommand(int rounds, const std::function<double()>& ours, const QString& program,
                                     const QStringList& arguments) {
    std::vector<double> oursTimes, referenceTimes;
    for (int round = 0; round <= rounds; ++round) {
        const double oursMs = ours();
        const double referenceMs = commandMs(program, arguments);
        if (round == 0) continue;
        oursTimes.push_back(oursMs);
        referenceTimes.push_back(referenceMs);
    }
    return {median(oursTimes), median(referenceTimes)};
}

inline double msSince(const QElapsedTimer& clock) { return clock.nsecsElapsed() / 1e6; }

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

inline void printIdleLateness(const char* bench, int intervalMs, int durationMs) {
    std::printf("%s: machine baseline, worst lateness of an idle %d ms timer over %d ms: %.1f ms\n", bench, intervalMs,
                durationMs, idleLateness(intervalMs, durationMs));
}

inline bool printRatio(const char* bench, double ratio, double target) {
    const bool met = ratio < target;
    std::printf("%s: ratio %.2fx (target under %.1fx): %s\n", bench, ratio, target, met ? "met" : "NOT met");
    return met;
}

}  // namespace kestrune::bench
