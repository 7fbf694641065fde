#pragma once

#include "platform/Result.h"

#include <QString>

namespace kestrune {

struct LoginItemError {
    QString path;        // the autostart entry
    QString reason;      // what failed, for the log
    int errorCode = 0;   // the errno, when the system refused; 0 when the program's path is unknown

    QString message() const;
};

// Starting the program when the user logs in: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/kestrune.desktop, that runs this program.
class LoginItem {
public:
    static constexpr const char* kFileName = "kestrune.desktop";

    static LoginItem& shared();

    // `autostartFolder` empty: $XDG_CONFIG_HOME/autostart (else ~/.config/autostart), read at each
    // call. `program` empty: the running executable.
    explicit LoginItem(QString autostartFolder = {}, QString program = {});

    // The entry exists and is not switched off (Hidden or X-GNOME-Autostart-enabled=false).
    bool isStartAtLoginEnabled() const;
    // Writes the entry afresh, also when one is there.
    Status<LoginItemError> enableStartAtLogin();
    // Removes the entry; no entry is not an error.
    Status<LoginItemError> disableStartAtLogin();

    QString entryPath() const;
    // The text of the entry for a program path.
    static QByteArray desktopEntry(const QString& program);

private:
    QString m_autostartFolder;
    QString m_program;
};

}  // namespace kestrune
