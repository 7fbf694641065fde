/*
 * Sends each notification as an asynchronous D-Bus call and reports the outcome by signal. The id
 * in the server's reply is kept under the caller's identifier and sent along with the next post of
 * that identifier, which is how the server knows what to replace.
 */
#include "platform/Notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace kestrune {

namespace {
constexpr char kDesktopEntry[] = "kestrune";
constexpr char kSoundName[] = "message-new-instant";  // the freedesktop sound theme's name
constexpr int kServerDefaultTimeout = -1;
}  // namespace

Notifier& Notifier::shared() {
    static Notifier instance;
    return instance;
}

Notifier::Notifier(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {}

void Notifier::post(const QString& identifier, const QString& title, const QString& body, bool withSound) {
    // Without a bus, failed() is emitted before post() returns, so connect to it beforehand.
    if (!m_bus.isConnected()) {
        emit failed(identifier, QStringLiteral("no session bus"));
        return;
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry));
    if (withSound) hints.insert(QStringLiteral("sound-name"), QString::fromLatin1(kSoundName));

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kObjectPath, kInterface, QStringLiteral("Notify"));
    // Order and types follow the Notify signature: the id has to travel as an unsigned integer,
    // hence 0u, and 0 asks for a new notification.
    call << QString::fromLatin1(kApplicationName) << m_shown.value(identifier, 0u) << QString() << title << body
         << QStringList() << hints << kServerDefaultTimeout;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, identifier] {
        // Deferred, since the watcher is still emitting the signal handled here.
        watcher->deleteLater();
        QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            emit failed(identifier, reply.error().message());
            return;
        }
        m_shown.insert(identifier, reply.value());
        emit posted(identifier, reply.value());
    });
}

}  // namespace kestrune
