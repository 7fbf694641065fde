#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>
#include <optional>

namespace kestrune {

// Starts this program again and ends the running one, for a change that only takes effect at the
// next start (the interface language). The new program is told the old one's pid and waits for it
// to end before it claims the single instance; otherwise it would find the old one still serving,
// hand over to it and leave nothing running. The new process outlives this one by design.
class Relauncher {
public:
    static constexpr char kRelaunchAfterArgument[] = "--relaunch-after";
    static constexpr int kWaitLimitMs = 30 * 1000;
    static constexpr int kPollIntervalMs = 50;

    using Start = std::function<bool(const QString& program, const QStringList& arguments)>;

    struct Options {
        QString program;              // empty: this program's executable
        Start start;                  // empty: a detached process
        std::function<void()> quit;   // empty: the application's normal quit
        qint64 pid = 0;               // 0: this process
    };

    Relauncher();
    explicit Relauncher(Options options);

    // Starts the new program; only when that succeeded asks this one to quit, once. False when
    // the start failed: nothing quits.
    bool relaunch();

    // The pid after "--relaunch-after", when it is a positive whole number other than our own.
    static std::optional<pid_t> relaunchPid(const QStringList& arguments);
    // Whether `pid` runs the same executable as this process.
    static bool isSameProgram(pid_t pid);
    // Waits while `pid` is alive and not a zombie, at most `limitMs`; true when it has ended.
    static bool waitForProcessEnd(pid_t pid, int limitMs = kWaitLimitMs, int pollMs = kPollIntervalMs);

private:
    Options m_options;
    bool m_quitRequested = false;
};

}  // namespace kestrune
