/*
 * Lets one program per application folder listen on a local socket, and has later starts ask it to
 * show itself. claim() takes a lock file, tries the socket as a client, and becomes the server
 * when no valid answer comes; the returned role tells which case applied. Both sides exchange
 * single lines, and the server emits showRequested after writing its acknowledgement.
 */
#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace kestrune {

namespace {
// Sixteen hex digits keep 64 bits of the hash and a short name, since Unix socket paths are
// limited to roughly 100 bytes.
constexpr int kHashCharacters = 16;
}

SingleInstance::SingleInstance(QString applicationFolder, QObject* parent)
    : QObject(parent), m_name(serverName(applicationFolder)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& applicationFolder) {
    // Every start must arrive at the same name, so the path is normalised before hashing:
    // /opt/app/ and /opt/x/../app hash alike.
    const QByteArray hash =
        QCryptographicHash::hash(QDir::cleanPath(QDir(applicationFolder).absolutePath()).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(kHashCharacters);
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::tempPath();
    return folder + "/kestrune-" + QString::fromLatin1(hash);
}

bool SingleInstance::askRunningInstance() const {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kTimeoutMs)) return false;
    socket.write(kShowMessage);
    if (!socket.waitForBytesWritten(kTimeoutMs)) return false;
    // The answer tells that a live program took the request, not only a socket left behind.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(kTimeoutMs)) return false;
    return socket.readLine() == kAcknowledgement;
}

SingleInstance::Role SingleInstance::claim() {
    // Once listening, asking again would connect to our own socket and wait for an answer that the
    // blocked event loop cannot give.
    if (m_server) return m_role;
    // Two programs starting at once take turns, so exactly one of them ends up listening.
    QLockFile lock(m_name + ".lock");
    // Zero turns off expiry by age, so a lock is not taken from a live holder merely for being
    // old.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(kTimeoutMs * 2)) return m_role = Role::unchecked;

    if (askRunningInstance()) return m_role = Role::secondary;

    QLocalServer::removeServer(m_name);  // a socket left by a program that ended without closing it
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        delete m_server;
        m_server = nullptr;
        return m_role = Role::unchecked;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                // A line may arrive in pieces; an incomplete one stays buffered until a later
                // readyRead.
                if (!client->canReadLine()) return;
                const bool show = client->readLine() == kShowMessage;
                if (show) client->write(kAcknowledgement);
                // Pending bytes are still sent before the socket closes, so the acknowledgement
                // gets out.
                client->disconnectFromServer();
                if (show) emit showRequested();
            });
        }
    });
    return m_role = Role::primary;
}

void SingleInstance::release() {
    delete m_server;  // closes the socket and removes its name
    // Cleared so that a later claim() goes through the whole procedure again instead of returning
    // the old role.
    m_server = nullptr;
}

}  // namespace kestrune
