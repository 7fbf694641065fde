#include "projects/FileManagerActions.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrune {

namespace {

constexpr QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// For a POSIX shell: one single-quoted word.
QString shellQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + quoted + u'\'';
}

// A key-file string value keeps a backslash only as "\\".
QString keyFileEscaped(const QString& value) {
    QString escaped = value;
    escaped.replace(u'\\', QLatin1String("\\\\"));
    return escaped;
}

// The quoting of the desktop-entry Exec key: double quotes, with '"', '`', '$' and '\' escaped.
QString desktopExecQuoted(const QString& argument) {
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

QByteArray nautilusScript(const QString& program) {
    // Nautilus runs scripts in the shown folder with the selected items' names as arguments; with
    // nothing selected only the shown folder's URI tells where the user is. "--" ends the options,
    // so that an item named like one stays an item.
    return QStringLiteral("#!/bin/sh\n"
                          "# Kestrune: deploys the project folder template into the chosen folder.\n"
                          "if [ \"$#\" -gt 0 ]; then exec %1 --selected -- \"$@\"; fi\n"
                          "exec %1 --current -- \"$NAUTILUS_SCRIPT_CURRENT_URI\"\n")
        .arg(shellQuoted(program))
        .toUtf8();
}

// Nemo runs Exec through GLib's shell-like argument parser. One action for selected items, one
// for a click on the folder's background (%P: the shown folder).
QByteArray nemoAction(const QString& program, bool background) {
    return QStringLiteral("[Nemo Action]\n"
                          "Name=%1\n"
                          "Comment=Deploy the Kestrune project folder template into this folder\n"
                          "Exec=%2 %3\n"
                          "Icon-Name=folder-new\n"
                          "Selection=%4\n"
                          "Extensions=any;\n")
        .arg(QLatin1String(FileManagerActions::kCommandName), keyFileEscaped(shellQuoted(program)),
             background ? QStringLiteral("--current -- %P") : QStringLiteral("--selected -- %F"),
             background ? QStringLiteral("none") : QStringLiteral("notnone"))
        .toUtf8();
}

QByteArray dolphinServiceMenu(const QString& program) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Service\n"
                          "MimeType=inode/directory;\n"
                          "Actions=deployFolderStructure;\n"
                          "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                          "\n"
                          "[Desktop Action deployFolderStructure]\n"
                          "Name=%1\n"
                          "Icon=folder-new\n"
                          "Exec=%2 --selected -- %F\n")
        .arg(QLatin1String(FileManagerActions::kCommandName), keyFileEscaped(desktopExecQuoted(program)))
        .toUtf8();
}

// A line break would end the line of each format, and "%" is a field code in two of them.
bool canBeWritten(const QString& program) {
    return !program.contains(u'\n') && !program.contains(u'\r') && !program.contains(u'%');
}

bool writeFile(const QString& path, const QByteArray& bytes, bool executable) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    if (AtomicFile::write(path, bytes)) return false;
    return !executable || QFile::setPermissions(path, kExecutable);
}

}  // namespace

FileManagerActions::FileManagerActions(QString dataHome, QString programFolder)
    : m_dataHome(std::move(dataHome)), m_programFolder(std::move(programFolder)) {}

QString FileManagerActions::programPath() const { return m_programFolder + u'/' + QLatin1String(kProgramName); }

QStringList FileManagerActions::actionFiles() const {
    return {m_dataHome + u'/' + QLatin1String(kNautilusScript), m_dataHome + u'/' + QLatin1String(kNemoAction),
            m_dataHome + u'/' + QLatin1String(kNemoBackgroundAction),
            m_dataHome + u'/' + QLatin1String(kDolphinServiceMenu)};
}

bool FileManagerActions::programExists() const {
    const QFileInfo program(programPath());
    return program.isFile() && program.isExecutable();
}

bool FileManagerActions::install() const {
    const QStringList files = actionFiles();
    const QString program = programPath();
    if (!programExists() || !canBeWritten(program)) {
        for (const QString& file : files) QFile::remove(file);
        return false;
    }
    // Dolphin only runs service menus of the user's own folder when they are executable.
    bool ok = writeFile(files[0], nautilusScript(program), true);
    ok = writeFile(files[1], nemoAction(program, false), false) && ok;
    ok = writeFile(files[2], nemoAction(program, true), false) && ok;
    ok = writeFile(files[3], dolphinServiceMenu(program), true) && ok;
    return ok;
}

bool FileManagerActions::isInstalled() const {
    if (!programExists()) return false;
    for (const QString& file : actionFiles())
        if (!QFileInfo(file).isFile()) return false;
    return true;
}

}  // namespace kestrune
