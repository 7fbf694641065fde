/*
 * Puts a fake file manager on the session bus. The constructor opens a named connection and
 * registers on it, handleMessage records the calls that arrive, and the destructor closes the
 * connection by the same name.
 */
#include "FileManagerFixture.h"

#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace kestrune::test {

namespace {
constexpr char kConnectionName[] = "fake-file-manager";
}

FakeFileManager::FakeFileManager() {
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName);
    // The object goes first, so a caller that sees the service name already finds it. If either
    // step fails, isRegistered() returns false.
    m_registered = service.registerVirtualObject(FileManager::kObjectPath, this) &&
                   service.registerService(FileManager::kService);
}

FakeFileManager::~FakeFileManager() { QDBusConnection::disconnectFromBus(kConnectionName); }

QString FakeFileManager::introspect(const QString&) const {
    return QStringLiteral("<interface name=\"org.freedesktop.FileManager1\"><method name=\"ShowItems\">"
                          "<arg name=\"uris\" type=\"as\" direction=\"in\"/>"
                          "<arg name=\"startupId\" type=\"s\" direction=\"in\"/></method></interface>");
}

bool FakeFileManager::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    // Returning false tells Qt that the message was not handled.
    if (message.member() != QLatin1String("ShowItems")) return false;
    shown.append(message.arguments().value(0).toStringList());
    connection.send(message.createReply());
    return true;
}

}  // namespace kestrune::test
