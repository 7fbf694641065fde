#pragma once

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

}  // namespace kestrune::test
