#pragma once

#include "core/FolderTemplate.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

// Lays out the folder template in a folder when the file-manager action asks on the session bus:
// the method deployTemplate(s) -> i of "com.kestrune" at "/com/kestrune", answered with the number
// of folders created once the deployment has ended. deployTemplateBytes(ay) -> i does the same
// for a path given as its bytes, which a D-Bus string cannot carry when they are not UTF-8 (a
// Latin-1 folder name); the file-manager action uses it. Only callers of this user are served, and
// only once this program owns the user's folders (FolderOwnership): a request that comes while it
// waits for the last program is answered after the take-over.
class DeployTemplateService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.kestrune")
public:
    static constexpr char kServiceName[] = "com.kestrune";
    static constexpr char kPath[] = "/com/kestrune";
    static constexpr char kInterface[] = "com.kestrune";
    static constexpr char kMethod[] = "deployTemplate";
    static constexpr char kInvalidTargetError[] = "com.kestrune.Error.InvalidTarget";
    static constexpr char kDeployFailedError[] = "com.kestrune.Error.DeployFailed";
    // Something that is not a folder has a template folder's name; the message is its path.
    static constexpr char kNotAFolderError[] = "com.kestrune.Error.NotAFolder";

    // Finds the uid of a bus caller and hands it to the callback later; none when unknown.
    using UidLookup = std::function<void(const QString& sender, std::function<void(std::optional<uint>)>)>;

    struct Options {
        std::function<DeployConfig()> deployConfig;  // read when a request is served
        UidLookup uidLookup;                         // empty: asks the bus daemon
        std::optional<uint> ownUid;                  // empty: this process's uid
        int deployDelayMs = 0;                       // tests hold a deployment this long
    };

    explicit DeployTemplateService(Options options, QObject* parent = nullptr);

    // Exports the method and asks for the bus name, queued behind a program that holds it (the
    // last one, still ending): the name comes to this one as soon as that one lets it go, so that
    // the file-manager action reaches whichever program runs. False, with one line on stderr, when
    // the bus is not connected or the method cannot be exported: then nothing is served.
    bool start(const QDBusConnection& bus);
    // Whether requests for the name come here now.
    bool ownsName() const { return m_ownsName; }

signals:
    // The bus name is this program's (at start, or once the program before it let it go).
    void nameAcquired();

public slots:
    Q_SCRIPTABLE int deployTemplate(const QString& path);
    Q_SCRIPTABLE int deployTemplateBytes(const QByteArray& path);

private:
    // Answers the call once its caller is known: the path is the folder's bytes.
    void answerLater(const QByteArray& path);
    void serve(const QDBusMessage& call, const QByteArray& path, std::optional<uint> callerUid);
    void deploy(const QDBusConnection& bus, const QDBusMessage& call, const QByteArray& path);

    Options m_options;
    std::optional<QDBusConnection> m_bus;
    bool m_ownsName = false;
};

}  // namespace kestrune
