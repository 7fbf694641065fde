// Starts the real program as a user starts it (headless, in a home of its own, onboarding done)
// and times exec to its job server answering GET /health, then reads its resident memory once it
// is idle. A minimal Qt program is started the same way in the same rounds as the reference, the
// rounds taking turns at which of the two starts first. Five rounds after one that warms the
// caches; medians. Fails when the program takes more than 130 ms to answer or holds more than
// 50 MB once idle.
#include "common/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <vector>

using namespace kestrune;

namespace {

// Rounds that count towards the medians. The loop in main runs one more, so 6 rounds start 12
// processes, and the idle waits alone take 12 x 3 s = 36 s.
constexpr int kRounds = 5;
constexpr double kTargetStartMs = 130.0;
constexpr double kTargetIdleMb = 50.0;
constexpr int kIdleAfterMs = 3000;  // start-up work that follows the first answer is over by then
// Looked at only between polls, and one poll may wait 2 s for its answer, so a program that
// accepts connections but stays silent is given up after up to about 22 s.
constexpr int kStartTimeoutMs = 20000;

// What one start yields. startOnce hands it out only after an answer, so a failed start never
// enters the medians as zeros.
struct Sample {
    double startMs = 0;
    double idleMb = 0;
    int libraries = 0;
};

// Port 0 lets the kernel pick a free port. The probe closes on return, which leaves the number
// free for the child to bind.
quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One GET /health on a fresh connection; true on a 200. Refused or unanswered: false at once or
// within a short wait.
bool healthAnswers(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const char request[] = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // sizeof counts the literal's closing zero byte, which must not be sent. MSG_NOSIGNAL
        // turns a connection closed by the other side into a failed send; otherwise SIGPIPE would
        // end the bench.
        if (::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) == ssize_t(sizeof request - 1)) {
            pollfd ready{fd, POLLIN, 0};
            // Zero-filled and read one byte short of its size, so the answer stays terminated
            // whatever arrives.
            char answer[256] = {};
            if (::poll(&ready, 1, 2000) == 1 && ::recv(fd, answer, sizeof answer - 1, 0) > 0)
                ok = qstrncmp(answer, "HTTP/1.1 200", 12) == 0;
        }
    }
    ::close(fd);
    return ok;
}

// A file that cannot be opened, such as that of a process already gone, reads as empty, and both
// callers then report 0.
QByteArray procFile(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The kernel gives VmRSS in kB: "VmRSS: 51200 kB" loses its six-character label, keeps the first
// word, 51200, and becomes 51200 / 1024 = 50.0.
double residentMb(qint64 pid) {
    for (const QByteArray& line : procFile(pid, "status").split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// A library is mapped in several segments with a line each, so the paths go into a set and count
// once. Lines without a slash, such as the heap and the stack, are passed over.
int mappedLibraries(qint64 pid) {
    QSet<QByteArray> libraries;
    for (const QByteArray& line : procFile(pid, "maps").split('\n')) {
        const int path = line.indexOf('/');
        if (path >= 0 && line.contains(".so")) libraries.insert(line.mid(path));
    }
    return int(libraries.size());
}

void sleepMs(int ms) { QThread::msleep(ms); }

// Starts the program on a port of its own, polls it until it answers, samples it once idle and
// ends it. The environment is taken by value, so the port set here stays out of the caller's copy.
// Gives nullopt when no answer came.
std::optional<Sample> startOnce(const QString& program, QProcessEnvironment environment) {
    const quint16 port = freeLoopbackPort();
    environment.insert(QStringLiteral("KESTRUNE_JOB_SERVER_PORT"), QString::number(port));
    QProcess process;
    process.setProcessEnvironment(environment);
    // Nothing here reads the child's output, and a pipe left to fill up could stall the child in
    // the middle of the measurement.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    // Runs from before the start call, so creating the process and loading its libraries are part
    // of the figure.
    clock.start();
    process.start(program, {});
    bool answered = false;
    while (!answered && clock.elapsed() < kStartTimeoutMs && process.state() != QProcess::NotRunning) {
        answered = healthAnswers(port);
        // The pause keeps the polling from taking processor time from the starting program; it can
        // add about half a millisecond to the result.
        if (!answered) ::usleep(500);
    }
    Sample sample;
    // Taken before the idle wait, which would otherwise add 3000 ms to each start.
    sample.startMs = clock.nsecsElapsed() / 1e6;
    if (answered) {
        sleepMs(kIdleAfterMs);
        // Both figures come from /proc and need the process alive, so they are read before it is
        // told to end.
        sample.idleMb = residentMb(process.processId());
        sample.libraries = mappedLibraries(process.processId());
    }
    ::kill(pid_t(process.processId()), SIGTERM);
    // Waiting for the end keeps this process from competing with the next timed start; one that
    // ignores the request for 10 s is killed.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (!answered) {
        std::fprintf(stderr, "start: %s did not answer /health\n", qPrintable(program));
        return std::nullopt;
    }
    return sample;
}

// A home with its folders, where the first-run wizard has been completed.
QProcessEnvironment homeEnvironment(const QString& home) {
    // mkpath makes missing parents too, so .config exists for the file written straight into it.
    for (const char* folder : {"Downloads", ".local/share", ".config/Kestrune", ".cache"}) QDir().mkpath(home + "/" + folder);
    bench::touch(home + "/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    bench::touch(home + "/.config/Kestrune/defaults.ini",
                 "[General]\nhasCompletedOnboarding=true\nlastOnboardingSchemaVersion=1\nlastAppVersion=1.0.0\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these gone, the child does not find the desktop's display or session bus through its
    // environment.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + "/.local/share");
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + "/.config");
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + "/.cache");
    return environment;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A home each, kept for all rounds: neither program sees the other's files, and after round 0
    // each finds its own caches filled.
    QTemporaryDir programHome, referenceHome;
    if (!programHome.isValid() || !referenceHome.isValid()) return 1;
    const QProcessEnvironment programEnvironment = homeEnvironment(programHome.path());
    const QProcessEnvironment referenceEnvironment = homeEnvironment(referenceHome.path());

    bench::Figures figures("start");
    figures.note("load_average_before", bench::loadAverage());
    std::vector<double> programMs, programMb, referenceMs, referenceMb;
    int programLibraries = 0, referenceLibraries = 0;
    for (int round = 0; round <= kRounds; ++round) {  // round 0 warms the caches
        std::optional<Sample> ours, reference;
        const auto startOurs = [&] { ours = startOnce(QStringLiteral(KESTRUNE_PROGRAM), programEnvironment); };
        const auto startReference = [&] {
            reference = startOnce(QStringLiteral(KESTRUNE_REFERENCE_PROGRAM), referenceEnvironment);
        };
        bench::inTurn(round, startOurs, startReference);
        // A single failed start ends the bench with 1, before any median is taken from fewer
        // rounds.
        if (!ours || !reference) return 1;
        std::printf("round %d (%s first): program %.1f ms %.1f MB, minimal Qt program %.1f ms %.1f MB\n", round,
                    round % 2 == 0 ? "program" : "minimal Qt program", ours->startMs,
                    ours->idleMb, reference->startMs, reference->idleMb);
        std::fflush(stdout);
        if (round == 0) continue;
        programMs.push_back(ours->startMs);
        programMb.push_back(ours->idleMb);
        referenceMs.push_back(reference->startMs);
        referenceMb.push_back(reference->idleMb);
        // Overwritten each round, so the counts reported are those of the last round, not medians.
        programLibraries = ours->libraries;
        referenceLibraries = reference->libraries;
    }

    const double startMs = bench::median(programMs), idleMb = bench::median(programMb);
    const double referenceStartMs = bench::median(referenceMs), referenceIdleMb = bench::median(referenceMb);
    figures.note("load_average_after", bench::loadAverage());
    figures.atMost("program_exec_to_health_ms", startMs, kTargetStartMs, 1);
    figures.atMost("program_idle_rss_mb", idleMb, kTargetIdleMb, 1);
    figures.note("program_mapped_libraries", programLibraries, 0);
    figures.note("minimal_qt_exec_to_health_ms", referenceStartMs, 1);
    figures.note("minimal_qt_idle_rss_mb", referenceIdleMb, 1);
    figures.note("minimal_qt_mapped_libraries", referenceLibraries, 0);
    // Ratio of the two medians, not a median of per-round ratios: 120 ms against 60 ms gives 2.0.
    // It is noted without a target.
    figures.note("ratio_exec_to_health", startMs / referenceStartMs);
    figures.note("ratio_idle_rss", idleMb / referenceIdleMb);
    return figures.exitCode();
}
