#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

namespace kestrune {

// Desktop notifications over org.freedesktop.Notifications on the session bus. A notification
// posted again under the same identifier replaces the one shown before.
class Notifier : public QObject {
    Q_OBJECT
public:
    static constexpr char kService[] = "org.freedesktop.Notifications";
    static constexpr char kObjectPath[] = "/org/freedesktop/Notifications";
    static constexpr char kInterface[] = "org.freedesktop.Notifications";
    static constexpr char kApplicationName[] = "Kestrune";

    static Notifier& shared();
    explicit Notifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Never waits: the server's answer arrives as posted() or failed() on this object's thread.
    void post(const QString& identifier, const QString& title, const QString& body, bool withSound = true);

signals:
    void posted(const QString& identifier, uint notificationId);
    void failed(const QString& identifier, const QString& error);

private:
    QDBusConnection m_bus;
    QHash<QString, uint> m_shown;  // identifier -> id the server gave it
};

}  // namespace kestrune
