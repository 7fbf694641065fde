/*
 * Runs a small XSMP session manager inside the test process, so that a test can log a program out
 * or vanish under it. One thread polls a wake pipe, the listening sockets and the client
 * connections, and libICE and libSM call back from there. The test's side talks to it through
 * atomic flags, each request followed by a byte into the pipe. Logout goes in two steps: the loop
 * asks the registered clients to save, and a client that reports it is done is told to die.
 * start() must have succeeded before a request is made.
 */
#include "SessionManagerFixture.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrune::test {

// Every ICE and XSMP call happens on the manager's own thread; the test's thread only sets a
// request and wakes it.
struct SessionManager::Manager {
    int listenCount = 0;
    IceListenObj* listeners = nullptr;
    QString address;
    // The loop polls [0] and the requests write to [1]; -1 marks an end that was never opened,
    // which the destructor skips.
    int wake[2] = {-1, -1};
    std::thread loop;
    // Both lists are changed on the loop's thread only, so they need no lock.
    std::vector<IceConn> connections;
    std::vector<SmsConn> clients;
    // These cross between the threads, and none is ever set back to false.
    std::atomic<bool> registered{false}, died{false}, endRequested{false}, goneRequested{false}, stopping{false};

    void run();
    void accept(IceListenObj listener);
    void process(IceConn connection);
    void close(IceConn connection);
};

namespace {

using Manager = SessionManager::Manager;

// XSMP hands new clients to the data given when it was set up, once per process: the manager
// started last.
std::atomic<Manager*> g_current{nullptr};

// The answer does not depend on the host name; it serves both XSMP itself and the ICE listeners.
Bool anyLocalClient(char*) { return True; }
// libICE's own handler ends the process on a broken connection; here it only means the client went.
void ignoreIoError(IceConn) {}
void quietIceError(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}
void quietSmsError(SmsConn, Bool, int, unsigned long, int, int, SmPointer) {}

// A client gets a newly generated id even if it offers a previous one. Both strings are this
// callback's to free, and previousId may be null.
Status registerClient(SmsConn connection, SmPointer data, char* previousId) {
    auto* manager = static_cast<Manager*>(data);
    char* id = SmsGenerateClientID(connection);
    const Status replied = SmsRegisterClientReply(connection, id);
    std::free(id);
    std::free(previousId);
    manager->clients.push_back(connection);
    // Set after the client is in the list, so a test that sees hasClient() and then calls
    // endSession() has that client asked to save.
    manager->registered = true;
    return replied;
}

void interactRequest(SmsConn connection, SmPointer, int) { SmsInteract(connection); }
void interactDone(SmsConn, SmPointer, Bool) {}
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void saveYourselfPhase2Request(SmsConn connection, SmPointer) { SmsSaveYourselfPhase2(connection); }

// At logout a program that has saved itself is told to die.
void saveYourselfDone(SmsConn connection, SmPointer data, Bool) {
    auto* manager = static_cast<Manager*>(data);
    // A save that ends before any logout was requested gets no answer.
    if (!manager->endRequested) return;
    SmsDie(connection);
    manager->died = true;
}

void closeConnection(SmsConn connection, SmPointer data, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    static_cast<Manager*>(data)->close(SmsGetIceConnection(connection));
}

// The properties belong to this callback, which frees them and stores nothing; getProperties
// therefore reports none.
void setProperties(SmsConn, SmPointer, int count, SmProp** properties) {
    for (int i = 0; i < count; ++i) SmFreeProperty(properties[i]);
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn connection, SmPointer) { SmsReturnProperties(connection, 0, nullptr); }

Status newClient(SmsConn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**) {
    // Read once, so all the callbacks of a client stay with one manager, even if another is
    // started later.
    Manager* data = g_current;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    callbacks->register_client = {registerClient, data};
    callbacks->interact_request = {interactRequest, data};
    callbacks->interact_done = {interactDone, data};
    callbacks->save_yourself_request = {saveYourselfRequest, data};
    callbacks->save_yourself_phase2_request = {saveYourselfPhase2Request, data};
    callbacks->save_yourself_done = {saveYourselfDone, data};
    callbacks->close_connection = {closeConnection, data};
    callbacks->set_properties = {setProperties, data};
    callbacks->delete_properties = {deleteProperties, data};
    callbacks->get_properties = {getProperties, data};
    return True;
}

// XSMP is registered with ICE once per process.
bool initializeOnce(QString* problem) {
    static std::once_flag once;
    static bool initialized = false;
    // Static like the result: a failed setup is not tried again, and later calls report the same
    // text.
    static char error[256] = {};
    std::call_once(once, [] {
        IceSetIOErrorHandler(ignoreIoError);
        IceSetErrorHandler(quietIceError);
        SmsSetErrorHandler(quietSmsError);
        initialized = SmsInitialize("Kestrune tests", "1.0", newClient, nullptr, anyLocalClient, sizeof error, error);
    });
    if (!initialized) *problem = QStringLiteral("XSMP could not be set up: %1").arg(QString::fromLocal8Bit(error));
    return initialized;
}

}  // namespace

// Ends the connection and what its client registered: XSMP's own part first, or ICE keeps it.
void Manager::close(IceConn connection) {
    // Walks a copy, because the loop erases from clients.
    for (SmsConn client : std::vector<SmsConn>(clients)) {
        if (SmsGetIceConnection(client) != connection) continue;
        std::erase(clients, client);
        SmsCleanUp(client);
    }
    std::erase(connections, connection);
    // Without negotiation the close does not wait for the other side to agree.
    IceSetShutdownNegotiation(connection, False);
    IceCloseConnection(connection);
}

void Manager::accept(IceListenObj listener) {
    IceAcceptStatus status;
    if (IceConn connection = IceAcceptConnection(listener, &status)) connections.push_back(connection);
}

void Manager::process(IceConn connection) {
    // A connection closed by closeConnection during this call gives a different status, so it is
    // not closed twice.
    if (IceProcessMessages(connection, nullptr, nullptr) == IceProcessMessagesIOError) close(connection);
}

void Manager::run() {
    // A client that went away makes a write fail with EPIPE, not end the test.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // endRequested stays true, so this keeps the save request to a single round.
    bool ending = false;
    while (!stopping) {
        if (endRequested && !ending) {
            ending = true;
            for (SmsConn client : clients) SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleAny, False);
        }
        if (goneRequested) {
            // Gone without a word: the clients read the end of their connection.
            for (IceConn connection : connections) ::shutdown(IceConnectionNumber(connection), SHUT_RDWR);
            while (!connections.empty()) close(connections.front());
            return;
        }
        // The order fixes the indexes used below: the pipe, the listeners, then the connections.
        // With 2 listeners, open[0] is at ready[3].
        std::vector<pollfd> ready{{wake[0], POLLIN, 0}};
        for (int i = 0; i < listenCount; ++i) ready.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        // A copy, since accepting and closing change connections while the indexes must still
        // match ready.
        const std::vector<IceConn> open = connections;
        for (IceConn connection : open) ready.push_back({IceConnectionNumber(connection), POLLIN, 0});
        // After 200 ms without events the flags are looked at again anyway.
        if (::poll(ready.data(), ready.size(), 200) <= 0) continue;
        if (ready[0].revents) {
            char byte;
            [[maybe_unused]] const ssize_t n = ::read(wake[0], &byte, 1);
        }
        for (int i = 0; i < listenCount; ++i)
            if (ready[1 + i].revents) accept(listeners[i]);
        // A connection closed since the poll is no longer in connections and is skipped.
        for (std::size_t i = 0; i < open.size(); ++i)
            if (ready[1 + listenCount + i].revents && std::ranges::count(connections, open[i])) process(open[i]);
    }
    while (!connections.empty()) close(connections.front());
}

SessionManager::SessionManager() : m(std::make_unique<Manager>()) {}

SessionManager::~SessionManager() {
    // Not joinable if start() failed or was never called. The join comes before the listeners and
    // the pipe are released, as the loop uses both.
    if (m->loop.joinable()) {
        m->stopping = true;
        [[maybe_unused]] const ssize_t n = ::write(m->wake[1], "x", 1);
        m->loop.join();
    }
    Manager* self = m.get();
    // Clears the pointer only if it still names this manager; one started later keeps its place.
    g_current.compare_exchange_strong(self, nullptr);
    if (m->listeners) IceFreeListenObjs(m->listenCount, m->listeners);
    for (int fd : m->wake)
        if (fd >= 0) ::close(fd);
}

// On failure, what was already opened stays in m for the destructor to release.
bool SessionManager::start(QString* problem) {
    if (!initializeOnce(problem)) return false;
    char error[256] = {};
    if (!IceListenForConnections(&m->listenCount, &m->listeners, sizeof error, error) || m->listenCount == 0) {
        *problem = QStringLiteral("could not listen for ICE connections: %1").arg(QString::fromLocal8Bit(error));
        return false;
    }
    for (int i = 0; i < m->listenCount; ++i) IceSetHostBasedAuthProc(m->listeners[i], anyLocalClient);
    char* ids = IceComposeNetworkIdList(m->listenCount, m->listeners);
    m->address = QString::fromLocal8Bit(ids);
    std::free(ids);
    // Close-on-exec keeps the pipe out of the programs a test starts.
    if (::pipe2(m->wake, O_CLOEXEC) != 0) {
        *problem = QStringLiteral("no pipe");
        return false;
    }
    // Set before the thread runs, so newClient finds a manager for the first connection.
    g_current = m.get();
    m->loop = std::thread([this] { m->run(); });
    return true;
}

QString SessionManager::address() const { return m->address; }
bool SessionManager::hasClient() const { return m->registered; }
// True once the first client has been told, even if others are still saving.
bool SessionManager::toldToDie() const { return m->died; }

void SessionManager::endSession() {
    m->endRequested = true;
    [[maybe_unused]] const ssize_t n = ::write(m->wake[1], "x", 1);
}

// The loop ends after this, so a later endSession() has no effect.
void SessionManager::goAway() {
    m->goneRequested = true;
    [[maybe_unused]] const ssize_t n = ::write(m->wake[1], "x", 1);
}

}  // namespace kestrune::test

// ICElib's own words for its types, which would take the names of the tests' (batched builds).
#undef Bool
#undef Status
#undef True
#undef False
