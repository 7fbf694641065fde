/*
 * Turns starting at login on and off through one autostart file, and reads that file back to tell
 * which it is. The answer is not cached: the path is worked out at each call and the file is the
 * only record, so an entry changed or deleted elsewhere shows at the next question. Enabling makes
 * the folder first, then hands AtomicFile a freshly built entry; disabling unlinks the file.
 */
#include "platform/LoginItem.h"

#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace kestrune {

namespace {

QString defaultAutostartFolder() {
    // A relative XDG_CONFIG_HOME counts as unset; otherwise the entry's place would depend on the
    // working directory.
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome)) configHome = QDir::homePath() + "/.config";
    return QDir::cleanPath(configHome + "/autostart");
}

// One argument of an Exec line: quoted, with the characters the quoting reserves escaped, then
// written as a desktop-entry string (backslashes doubled) with "%" doubled for the field codes.
QString execArgument(const QString& argument) {
    // The order matters: the loop escapes for the quoting, then every backslash, the loop's own
    // included, is doubled for the string layer. a$b becomes a\$b and then a\\$b, a lone backslash
    // ends as four, and 50% becomes 50%%.
    QString quoted;
    for (const QChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted.replace('\\', QStringLiteral("\\\\"));
    quoted.replace('%', QStringLiteral("%%"));
    return '"' + quoted + '"';
}

}  // namespace

// One arg() call takes both texts, so a path holding "%2" is not taken for a place marker.
QString LoginItemError::message() const { return QStringLiteral("%1: %2").arg(path, reason); }

LoginItem& LoginItem::shared() {
    static LoginItem instance;
    return instance;
}

LoginItem::LoginItem(QString autostartFolder, QString program)
    : m_autostartFolder(std::move(autostartFolder)), m_program(std::move(program)) {}

QString LoginItem::entryPath() const {
    const QString folder = m_autostartFolder.isEmpty() ? defaultAutostartFolder() : m_autostartFolder;
    return folder + "/" + kFileName;
}

QByteArray LoginItem::desktopEntry(const QString& program) {
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Kestrune\n");
    text += QStringLiteral("Comment=Files your downloads into your editing projects\n");
    text += QStringLiteral("Exec=%1\n").arg(execArgument(program));
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool LoginItem::isStartAtLoginEnabled() const {
    const QString path = entryPath();
    if (!QFileInfo(path).isFile()) return false;
    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    // An absent or empty key gives the fallback; other text than "true", in whatever letter case,
    // counts as false. An entry with neither key is therefore on, and "Hidden=true" turns it off
    // whatever the second key says.
    const auto isTrue = [&](const char* key, bool fallback) {
        const QString value = entry.value(QLatin1String(key)).toString().trimmed().toLower();
        return value.isEmpty() ? fallback : value == QLatin1String("true");
    };
    return !isTrue("Hidden", false) && isTrue("X-GNOME-Autostart-enabled", true);
}

Status<LoginItemError> LoginItem::enableStartAtLogin() {
    const QString path = entryPath();
    const QString folder = QFileInfo(path).path();
    if (const int error = FileSystem::makePath(folder)) {
        return Status<LoginItemError>::failure({path, QStringLiteral("cannot create %1").arg(folder), error});
    }
    const QString program = m_program.isEmpty() ? QCoreApplication::applicationFilePath() : m_program;
    // Without a path the Exec line would name no program, so this stops before the entry is
    // written.
    if (program.isEmpty()) return Status<LoginItemError>::failure({path, QStringLiteral("the program's path is unknown")});
    int error = 0;
    if (AtomicFile::write(path, desktopEntry(program), &error)) {
        return Status<LoginItemError>::failure({path, QStringLiteral("cannot write the entry"), error ? error : EIO});
    }
    return Done{};
}

Status<LoginItemError> LoginItem::disableStartAtLogin() {
    const QString path = entryPath();
    const QByteArray encoded = QFile::encodeName(path);
    // No entry (also none possible, under a path that is no folder) is what was asked for.
    if (::unlink(encoded.constData()) != 0 && errno != ENOENT && errno != ENOTDIR) {
        // Kept first, because the calls that build the message may change errno.
        const int error = errno;
        return Status<LoginItemError>::failure({path, QString::fromLocal8Bit(std::strerror(error)), error});
    }
    return Done{};
}

}  // namespace kestrune
