#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kestrune {

namespace {

int g_pipe[2] = {-1, -1};      // signal handler -> main thread
int g_deadline[2] = {-1, -1};  // signal handler, quit or teardown -> watchdog

void onSignal(int signal) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Nothing else is safe in a signal handler; a full pipe already holds a pending quit.
    [[maybe_unused]] ssize_t written = ::write(g_pipe[0], &byte, 1);
    written = ::write(g_deadline[0], &byte, 1);
}

// Waits for the first byte (or the end of the pipe, at teardown), then for the bound, then ends
// the process: by then the quit handlers have had their time.
void watchQuit(int fd) {
    unsigned char byte = 0;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(TerminationSignals::kQuitBoundMs));
    static const char message[] = "Kestrune: quitting took too long; ending now\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(TerminationSignals::kGaveUpStatus);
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
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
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
    if (g_deadline[0] < 0) return;
    const unsigned char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(g_deadline[0], &byte, 1);
}

void TerminationSignals::readSignal() {
    unsigned char byte = 0;
    while (::read(g_pipe[1], &byte, 1) == 1) emit terminationRequested(byte);
}

}  // namespace kestrune
