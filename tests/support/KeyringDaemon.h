#pragma once

#include <QProcess>
#include <QString>

namespace kestrune::test {

// An unlocked gnome-keyring on the current session bus (a private one: see PrivateBus.h), so that
// the real Secret Service is used without touching the user's keyring.
class KeyringDaemon {
public:
    // False, with the reason in `problem`, when the keyring cannot be started.
    bool start(QString* problem);
    ~KeyringDaemon();

private:
    QProcess m_process;
};

}  // namespace kestrune::test
