/*
 * Serves folder-template requests from the session bus, each answered by a delayed reply. A call
 * goes from a slot to answerLater, which has the caller's uid looked up, then to serve, which
 * checks the uid and waits for folder ownership, and last to deploy, which works on a pool thread
 * and sends the number or an error. The call message travels along the whole way, because the
 * reply is built from it long after the slot has returned. start must have succeeded first: it
 * sets m_bus, which the later steps dereference.
 */
#include "app/DeployTemplateService.h"

#include "core/FolderOwnership.h"
#include "projects/TemplateDeployer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <unistd.h>

namespace kestrune {

namespace {

// The watcher belongs to nobody and deletes itself once the reply is in; deleteLater keeps it
// alive while its own signal is still being handled. A failed call hands over no uid, which serve
// refuses.
void busUidLookup(QDBusConnection bus, const QString& sender, std::function<void(std::optional<uint>)> done) {
    QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetConnectionUnixUser");
    ask << sender;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        QDBusPendingReply<uint> reply = *watcher;
        done(reply.isError() ? std::nullopt : std::optional<uint>(reply.value()));
    });
}

}  // namespace

DeployTemplateService::DeployTemplateService(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {}

bool DeployTemplateService::start(const QDBusConnection& bus) {
    if (!bus.isConnected()) return false;
    QDBusConnection connection(bus);
    QDBusConnectionInterface* daemon = connection.interface();
    // The object is exported before the name is requested, so that a caller who finds the name
    // also finds the methods. Only slots marked Q_SCRIPTABLE are exported.
    if (!daemon || !connection.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots)) {
        std::fprintf(stderr, "kestrune: cannot export %s on the session bus\n", kPath);
        return false;
    }
    m_bus = connection;
    // The bus tells when the name comes: now, or once the program that holds it is gone.
    connect(daemon, &QDBusConnectionInterface::serviceRegistered, this, [this](const QString& name) {
        // Signals about other names arrive here too. The flag keeps nameAcquired to one emission
        // for each time the name is gained, whether this signal or the reply to registerService is
        // handled first.
        if (name != QLatin1String(kServiceName) || m_ownsName) return;
        m_ownsName = true;
        emit nameAcquired();
    });
    connect(daemon, &QDBusConnectionInterface::serviceUnregistered, this, [this](const QString& name) {
        if (name == QLatin1String(kServiceName)) m_ownsName = false;
    });
    const auto registered =
        daemon->registerService(kServiceName, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (registered.isValid() && registered.value() == QDBusConnectionInterface::ServiceRegistered) {
        if (!m_ownsName) {
            m_ownsName = true;
            emit nameAcquired();
        }
    } else if (registered.isValid() && registered.value() == QDBusConnectionInterface::ServiceQueued) {
        std::fprintf(stderr, "kestrune: the bus name %s is taken; file-manager deploy requests come here once it is let go\n",
                     kServiceName);
    } else {
        std::fprintf(stderr, "kestrune: the bus name %s cannot be had; file-manager deploy requests go elsewhere\n",
                     kServiceName);
    }
    // True also while the name is queued for or refused: the object is exported by then, and the
    // name may still come later.
    return true;
}

int DeployTemplateService::deployTemplate(const QString& path) {
    // Both slots go on with the path as bytes, so that one route serves names that are UTF-8 and
    // names that are not.
    answerLater(QFile::encodeName(path));
    // Not sent to the caller, since answerLater has asked for a delayed reply; the real number
    // comes from deploy.
    return 0;
}

int DeployTemplateService::deployTemplateBytes(const QByteArray& path) {
    answerLater(path);
    return 0;
}

void DeployTemplateService::answerLater(const QByteArray& path) {
    // The answer follows once the caller is checked and the folders are made; the main thread
    // never waits for either.
    setDelayedReply(true);
    // QDBusContext knows the message only while the slot runs, so a copy is kept for the reply.
    const QDBusMessage call = message();
    const QPointer<DeployTemplateService> self(this);
    auto done = [self, call, path](std::optional<uint> uid) {
        // The lookup may answer after this object is gone; the guarded pointer is null then and
        // nothing is served.
        if (self) self->serve(call, path, uid);
    };
    if (m_options.uidLookup)
        m_options.uidLookup(call.service(), std::move(done));
    else
        busUidLookup(*m_bus, call.service(), std::move(done));
}

void DeployTemplateService::serve(const QDBusMessage& call, const QByteArray& path, std::optional<uint> callerUid) {
    QDBusConnection bus = *m_bus;
    const uint ownUid = m_options.ownUid.value_or(::getuid());
    // An unknown uid is refused like a foreign one: with an own uid of 1000, a caller with no uid
    // and one with uid 0 both get AccessDenied.
    if (!callerUid || *callerUid != ownUid) {
        bus.send(call.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Only this user may deploy")));
        return;
    }
    // Nothing is made in the user's folders while the last program may still write there.
    FolderOwnership::shared().whenOwner(this, [this, bus, call, path] { deploy(bus, call, path); });
}

void DeployTemplateService::deploy(const QDBusConnection& bus, const QDBusMessage& call, const QByteArray& path) {
    // Read only now, after any wait for ownership, so a request uses the settings in force when it
    // is served. The job below captures values and not this object, so it can finish and reply
    // even after the service is destroyed.
    const DeployConfig config = m_options.deployConfig ? m_options.deployConfig() : DeployConfig{};
    const int delayMs = m_options.deployDelayMs;
    // The deployer refuses anything but an absolute path to an existing folder; the disk is only
    // asked off the main thread.
    QThreadPool::globalInstance()->start([bus, call, path, config, delayMs]() mutable {
        if (delayMs > 0) QThread::msleep(delayMs);
        const auto result = TemplateDeployer::deployEncoded(path, config);
        // QDBusConnection::send is thread-safe.
        if (result) {
            // The explicit int gives the reply the type that the slots declare.
            bus.send(call.createReply(QVariant::fromValue<int>(*result)));
            return;
        }
        const DeployError& error = result.error();
        // The error name tells the caller which case it is. For notAFolder the detail is sent
        // alone, without the describing sentence, so that the message can be used as a path.
        if (error.kind == DeployError::Kind::invalidTargetDirectory)
            bus.send(call.createErrorReply(kInvalidTargetError, error.description()));
        else if (error.kind == DeployError::Kind::notAFolder)
            bus.send(call.createErrorReply(kNotAFolderError, error.detail));
        else
            bus.send(call.createErrorReply(kDeployFailedError, error.description()));
    });
}

}  // namespace kestrune
