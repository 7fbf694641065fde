/*
 * Works out folder paths afresh on each call from the environment, Qt's standard locations and the
 * home folder. Only the resources override is kept between calls, under a mutex, so that it can be
 * set and read from different threads. The folders are returned as text and not created.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace kestrune {

namespace {
QMutex g_overrideLock;
QString g_resourcesOverride;

// A relative value counts as unset: with the home folder /home/u, XDG_DATA_HOME=data still gives
// /home/u/.local/share.
QString xdgFolder(const char* variable, const QString& fallbackBelowHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::cleanPath(Paths::home() + "/" + fallbackBelowHome);
}
}  // namespace

QString Paths::applicationSupportParent() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }

QString Paths::applicationSupport() { return applicationSupportParent() + "/Kestrune"; }

QString Paths::downloads() {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString Paths::documents() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString Paths::home() { return QDir::homePath(); }

QString Paths::configHome() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

QString Paths::configFolder() { return configHome() + "/Kestrune"; }

QString Paths::resources() {
    {
        QMutexLocker lock(&g_overrideLock);
        if (!g_resourcesOverride.isEmpty()) return g_resourcesOverride;
    }
    const QString fromEnvironment = qEnvironmentVariable("KESTRUNE_RESOURCES");
    // Taken as it stands, even when no such folder exists; only the installed folder below is
    // checked on disk.
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    const QString installed = QStringLiteral(KESTRUNE_INSTALLED_RESOURCES);
    if (QDir(installed).exists()) return installed;
    return QStringLiteral(KESTRUNE_SOURCE_RESOURCES);
}

void Paths::setResourcesOverride(const QString& folder) {
    QMutexLocker lock(&g_overrideLock);
    g_resourcesOverride = folder;
}

QStringList Paths::mountRoots() {
    QString user = qEnvironmentVariable("USER");
    // The last part of the home path stands in for the name: /home/u gives /media/u.
    if (user.isEmpty()) user = QDir(home()).dirName();
    return {"/media/" + user, "/run/media/" + user, "/mnt"};
}

}  // namespace kestrune
