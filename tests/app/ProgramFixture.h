#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <optional>
#include <string>

#include "support/Sanitizers.h"

namespace kestrune::test {

class LoopbackHttpServer;

// How long a started program may take to answer /health: under a second alone, far longer in a
// sanitized build on a busy machine.
inline constexpr int kProgramStartMs = kSanitizedBuild ? 60000 : 15000;

// What the program is given to end once asked to quit (at most 5 s in all).
inline constexpr int kQuitBoundMs = 5000;

// A bound that is the behaviour itself (a quit ends within 5 s, a taken port is tried again every
// 5 s) on this machine as busy as it is now: the bound plus `startMs`, the time the same program
// took to start in the same test. A busy machine stretches both alike; a program that never gets
// there still fails.
inline qint64 onThisMachine(qint64 boundMs, qint64 startMs) { return boundMs + startMs; }

// Starts `program` and waits for its job server to answer /health: the milliseconds that took,
// none when it did not answer within kProgramStartMs.
std::optional<qint64> timedStart(QProcess& program, quint16 port, const QString& path = {},
                                 const QStringList& arguments = {});

// The built program, run as a user runs it: headless, in a temporary home, without the user's
// session bus.
QString programPath();
// The history records in `appSupport` of a download named `name`.
int historyRecordsNamed(const QString& appSupport, const QString& name);
quint16 freePort();
// The status of GET /health on the program's job server; 0 when nothing answered in time.
int healthStatus(quint16 port, int timeoutMs = 5000);
// Whether the job server answers GET /health with 200 within `timeoutMs`: asked again while
// nothing listens, each question given all the time that is left, so a slow answer on a busy
// machine still counts.
bool answersHealth(quint16 port, int timeoutMs = kProgramStartMs);

// The environment for the program: the current process's home variables (as a TempHome set them)
// or, given `home`, a home folder of its own with its XDG folders inside, so that several programs
// can run side by side. The job server listens on `port` (0: any free port).
QProcessEnvironment programEnvironment(quint16 port, const QString& home = {});

// Waits for the process to end; false when it is still running after `timeoutMs` (it is then
// killed, so a test never leaves it behind).
bool endsWithin(QProcess& process, int timeoutMs);

// The lines a sanitizer or the quit's watchdog wrote when the end of the program went wrong.
QStringList endReports(const QByteArray& standardError);

// Settings under `dataHome` with analytics switched on and sent to `backend` (services.json), so
// that the program's events show what it did.
void sendAnalyticsTo(const LoopbackHttpServer& backend, const QString& dataHome);

// The resident memory of a process in KiB, from /proc.
std::optional<long> residentKiB(qint64 pid);

// A connection to the program's job server on 127.0.0.1 (close-on-exec); -1 when refused.
int connectToProgram(quint16 port);
// One request on an open connection, kept open for the next; the status and body of the answer,
// none when no whole answer came within `timeoutMs`.
struct HttpAnswer {
    int status = 0;
    std::string body;
};
std::optional<HttpAnswer> exchange(int fd, const std::string& method, const std::string& target,
                                   const std::string& body = {}, int timeoutMs = 5000);
// The editor's panel telling the program its open project, as its heartbeat does; true once answered.
bool tellActiveProject(quint16 port, const QString& project);

}  // namespace kestrune::test
