#include "app/TerminationSignals.h"

#include <QDBusConnection>
#include <QSocketNotifier>

#include <X11/ICE/ICElib.h>
// ICElib's own words for its types, which would take the names of this program's.
#undef Bool
#undef Status
#undef True
#undef False

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kestrune {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A program started with nohup was asked to outlive its terminal: a hang-up it inherited as
// ignored stays ignored.
bool keepsIgnored(int signal) {
    struct sigaction current {};
    return signal == SIGHUP && ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

int g_pipe[2] = {-1, -1};      // signal handler -> main thread
int g_deadline[2] = {-1, -1};  // signal handler, quit or teardown -> watchdog
// When the quit's bound started (monotonic milliseconds, -1: not yet), and whether the program's
// teardown has finished. Set from a signal handler too: lock-free atomics only.
std::atomic<long long> g_armedAtMs{-1};
std::atomic<bool> g_tornDown{false};
static_assert(std::atomic<long long>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

long long monotonicMs() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);  // safe in a signal handler
    return now.tv_sec * 1000LL + now.tv_nsec / 1'000'000;
}

// The first of the signal, the quit and the teardown starts the bound; the others keep it.
void arm() {
    long long unset = -1;
    g_armedAtMs.compare_exchange_strong(unset, monotonicMs());
}

void onSignal(int signal) {
    const int interrupted = errno;  // the interrupted code may be about to read it
    arm();
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Nothing else is safe in a signal handler; a full pipe already holds a pending quit.
    [[maybe_unused]] ssize_t written = ::write(g_pipe[0], &byte, 1);
    written = ::write(g_deadline[0], &byte, 1);
    errno = interrupted;
}

// libICE's own handler ends the process with exit() when the session manager's connection breaks
// (the manager ended or crashed): the session is over, and the program quits as for a signal.
void sessionManagerGone(IceConn) { onSignal(0); }

// Waits for the first byte (or the end of the pipe, at teardown), then until the bound, then ends
// the process: by then the quit handlers have had their time. A teardown that finished meanwhile
// leaves nothing of the program running; what follows it (a sanitizer's check at exit) is not
// the quit's.
void watchQuit(int fd) {
    unsigned char byte = 0;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    arm();
    const long long end = g_armedAtMs.load() + TerminationSignals::kQuitBoundMs;
    const timespec until{time_t(end / 1000), long(end % 1000) * 1'000'000};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    if (g_tornDown) return;
    static const char message[] = "Kestrune: quitting took too long; ending now\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(TerminationSignals::kWorkStoppedStatus);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_deadline) != 0) return;
    ::fcntl(g_deadline[0], F_SETFL, O_NONBLOCK);
    std::thread(watchQuit, g_deadline[1]).detach();

    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kQuitSignals)
        if (!keepsIgnored(signal)) ::sigaction(signal, &action, nullptr);

    IceSetIOErrorHandler(sessionManagerGone);

    // A session bus that goes away takes the session with it (and the program's own D-Bus
    // services): libdbus tells the connection so with its local Disconnected signal.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                    QStringLiteral("Disconnected"), this, SLOT(sessionBusGone()));
}

TerminationSignals::~TerminationSignals() {
    for (const int signal : kQuitSignals)
        if (!keepsIgnored(signal)) ::signal(signal, SIG_DFL);
    for (int& fd : g_pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // Only teardown follows: the watchdog sees the end of its pipe and starts the deadline (or
    // keeps the one already running). Its own end stays open for it.
    if (g_deadline[0] >= 0) ::close(g_deadline[0]);
    g_deadline[0] = -1;
}

void TerminationSignals::armQuitDeadline() {
    arm();
    if (g_deadline[0] < 0) return;
    const unsigned char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(g_deadline[0], &byte, 1);
}

QDeadlineTimer TerminationSignals::quitDeadline(int marginMs) {
    arm();
    const long long left = g_armedAtMs.load() + kQuitBoundMs - marginMs - monotonicMs();
    return QDeadlineTimer(std::max(0LL, left));
}

void TerminationSignals::teardownFinished() { g_tornDown = true; }

void TerminationSignals::sessionBusGone() { onSignal(0); }

void TerminationSignals::readSignal() {
    unsigned char byte = 0;
    while (::read(g_pipe[1], &byte, 1) == 1) emit terminationRequested(byte);
}

}  // namespace kestrune
