/*
 * Keeps keyed settings in one INI file. Each call that touches the file takes the shared lock and
 * builds a short-lived QSettings on the stored path, so an object holds nothing but that path. The
 * typed getters go through value(), and both writers sync before they let go of the lock.
 */
#include "platform/UserDefaults.h"

#include "platform/Paths.h"

#include <QMutex>
#include <QSettings>

namespace kestrune {

namespace {
// QSettings objects on the same file share one cache, but writes from two threads still race on
// the sync; one lock keeps it simple.
QMutex g_lock;
}  // namespace

UserDefaults::UserDefaults(QString filePath) : m_filePath(std::move(filePath)) {}

UserDefaults UserDefaults::standard() { return UserDefaults(Paths::configFolder() + "/defaults.ini"); }

bool UserDefaults::contains(const QString& key) const {
    QMutexLocker lock(&g_lock);
    return QSettings(m_filePath, QSettings::IniFormat).contains(key);
}

QVariant UserDefaults::value(const QString& key) const {
    // The mutex is not recursive, so a method that already holds it must not call this one.
    QMutexLocker lock(&g_lock);
    return QSettings(m_filePath, QSettings::IniFormat).value(key);
}

bool UserDefaults::boolValue(const QString& key, bool fallback) const {
    const QVariant v = value(key);
    // A stored "false" is valid and wins over a true fallback; only an absent key gives the
    // fallback.
    return v.isValid() ? v.toBool() : fallback;
}

QString UserDefaults::stringValue(const QString& key) const { return value(key).toString(); }

QStringList UserDefaults::stringList(const QString& key) const { return value(key).toStringList(); }

void UserDefaults::set(const QString& key, const QVariant& value) {
    QMutexLocker lock(&g_lock);
    // Declared after the locker, so it is destroyed first, with the lock still held.
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}

void UserDefaults::remove(const QString& key) {
    QMutexLocker lock(&g_lock);
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.remove(key);
    settings.sync();
}

void UserDefaults::synchronize() {
    QMutexLocker lock(&g_lock);
    QSettings(m_filePath, QSettings::IniFormat).sync();
}

}  // namespace kestrune
