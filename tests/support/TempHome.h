#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>

#include <sys/types.h>

namespace kestrune::test {

// A temporary HOME with XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME inside it and a
// user-dirs.dirs naming its Downloads and Documents folders (Qt reads that file, not variables).
// The previous environment comes back when it goes out of scope.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString downloads() const { return path() + "/Downloads"; }
    QString documents() const { return path() + "/Documents"; }
    QString dataHome() const { return path() + "/.local/share"; }
    QString configHome() const { return path() + "/.config"; }
    QString cacheHome() const { return path() + "/.cache"; }
    QString appSupport() const { return dataHome() + "/Kestrune"; }

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

// Writes a file (creating its folders); returns its path.
QString writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
// The device of the file system holding `path` (0 when it cannot be read).
dev_t deviceOf(const QString& path);
// Sets or clears a file's immutable flag, past which even root cannot remove it: a removal that
// fails, for tests that run as root. False where the disk has no such flag.
bool setImmutable(const QString& path, bool on);

}  // namespace kestrune::test
