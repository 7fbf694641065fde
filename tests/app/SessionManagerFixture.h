#pragma once

#include "ProgramFixture.h"

#include "support/WaitFor.h"

#include <QProcess>
#include <QString>

#include <memory>

namespace kestrune::test {

// An X session manager of the test's own, speaking XSMP over ICE on a local socket as a desktop's
// session manager does: a program started with SESSION_MANAGER set to address() registers with it.
// endSession() ends the session as a logout does: every program is asked to save itself for a
// shutdown, and told to die once it has. goAway() ends the manager without a word, as a session
// manager that crashed or was killed.
class SessionManager {
public:
    SessionManager();
    ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // False with the reason when it could not listen.
    bool start(QString* problem);
    QString address() const;

    bool hasClient() const;   // a program has registered
    bool toldToDie() const;   // endSession() reached the point where a program was told to die
    void endSession();
    void goAway();

    struct Manager;

private:
    std::unique_ptr<Manager> m;
};

// A session bus of the test's own, which the test ends.
class SessionBus {
public:
    bool start() {
        m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
        m_daemon.setStandardErrorFile(QProcess::nullDevice());
        m_daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
        if (!m_daemon.waitForStarted(10000)) return false;
        waitFor([&] { return m_daemon.canReadLine() || m_daemon.waitForReadyRead(100); }, 20000);
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        return !m_address.isEmpty();
    }
    QString address() const { return m_address; }
    void end() { endsWithin(m_daemon, 0); }
    ~SessionBus() { endsWithin(m_daemon, 0); }

private:
    QProcess m_daemon;
    QString m_address;
};

}  // namespace kestrune::test
