#include "finder/FinderAction.h"

#include "core/Localization.h"
#include "core/SharedConfigReader.h"
#include "platform/Notifier.h"
#include "platform/Paths.h"
#include "platform/SystemLog.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace kestrune {

namespace {

constexpr char kService[] = "com.kestrune";
constexpr char kPath[] = "/com/kestrune";
constexpr char kInterface[] = "com.kestrune";
constexpr char kMethod[] = "deployTemplateBytes";

constexpr char kUsage[] = "usage: kestrune-finder-action [--selected [--] PATH... | --current [--] [DIR or file URI]]\n";

void log(const QString& line) { SystemLog::write(line); }

// "scheme://..." with a scheme other than a drive-letter-like single word.
bool looksLikeUri(const QByteArray& text) {
    static const QRegularExpression uri(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return uri.match(QString::fromLatin1(text)).hasMatch();
}

// Latin-1 keeps every byte as one character, so cleaning never changes a name's bytes.
QByteArray cleaned(const QByteArray& path) { return QDir::cleanPath(QString::fromLatin1(path)).toLatin1(); }

// How a path reads in log lines and banners.
QString shown(const QByteArray& path) { return QFile::decodeName(path); }

QString folderName(const QByteArray& path) {
    if (path == "/") return shown(path);
    return shown(path.mid(path.lastIndexOf('/') + 1));
}

// A path in the way, as seen from the folder the user chose.
QString belowTarget(const QString& path, const QString& target) {
    const QString prefix = target == QLatin1String("/") ? target : target + u'/';
    return path.startsWith(prefix) ? path.mid(prefix.size()) : path;
}

}  // namespace

FinderAction::FinderAction(Options options) : m_options(std::move(options)) {}

QByteArray FinderAction::absolute(const QByteArray& path) const {
    // Nautilus runs scripts in the shown folder and passes bare item names.
    return cleaned(path.startsWith('/') ? path : m_options.workingFolder + '/' + path);
}

std::optional<QByteArray> FinderAction::pathOf(const QByteArray& argument) const {
    if (argument.isEmpty()) return std::nullopt;
    if (!looksLikeUri(argument)) return absolute(argument);
    const QUrl url(QString::fromLatin1(argument));
    if (!url.isLocalFile()) return std::nullopt;
    // The path's bytes as the URI encodes them, not as text: "%E9" stays the one byte it was.
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) path = "//" + url.host().toUtf8() + path;
    return absolute(path);
}

int FinderAction::run(const QByteArrayList& arguments) {
    log(QStringLiteral("Kestrune FinderSync launched from %1").arg(m_options.programPath));

    int tag = 1;
    QByteArrayList values = arguments;
    if (!values.isEmpty() && values.first() == "--selected") {
        tag = 2;
        values.removeFirst();
    } else if (!values.isEmpty() && values.first() == "--current") {
        values.removeFirst();
    }
    // After "--" a name such as "--odd" is a folder, not an option.
    if (!values.isEmpty() && values.first() == "--") {
        values.removeFirst();
    } else {
        for (const QByteArray& value : values) {
            if (value.startsWith("--")) {
                std::fputs(kUsage, stderr);
                return badUsage;
            }
        }
    }
    if (tag == 1 && values.size() > 1) {
        std::fputs(kUsage, stderr);
        return badUsage;
    }
    log(QStringLiteral("Kestrune FinderSync: deployAction triggered, tag: %1").arg(tag));

    // Byte for byte as the file manager passes it: blanks are part of a folder's name. Of a
    // selection only the first item counts.
    const std::optional<QByteArray> path = pathOf(values.value(0));
    if (tag == 2) {
        if (!path) {
            log(QStringLiteral("Kestrune FinderSync: No items selected"));
            showBanner(Localization::shared().text(QStringLiteral("finder.banner.nothing_selected")));
            return failed;
        }
        log(QStringLiteral("Kestrune FinderSync: Deploying to selected: %1").arg(shown(*path)));
        return deploy(*path);
    }
    if (!path) {
        log(QStringLiteral("Kestrune FinderSync: No targeted URL"));
        showBanner(Localization::shared().text(QStringLiteral("finder.banner.no_current_folder")));
        return failed;
    }
    log(QStringLiteral("Kestrune FinderSync: Deploying to current: %1").arg(shown(*path)));
    return deploy(*path);
}

int FinderAction::deploy(const QByteArray& path) {
    log(QStringLiteral("Kestrune FinderSync: Sending deploy notification for: %1").arg(shown(path)));
    const Localization& text = Localization::shared();
    const QString notRunning = text.text(QStringLiteral("finder.banner.not_running"));
    if (!m_options.bus.isConnected()) {
        showBanner(notRunning);
        return notAnswered;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, kMethod);
    call << path;
    // No activation: a program that is not running is not started from here.
    call.setAutoStartService(false);
    QDBusPendingCallWatcher watcher(m_options.bus.asyncCall(call, m_options.callTimeoutMs));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished()) loop.exec();

    const QDBusPendingReply<int> reply = watcher;
    const QString name = folderName(path);
    if (!reply.isError()) {
        // Only what happened is claimed: the program answers once the folders are made.
        const int made = reply.value();
        // The folder-template settings the program wrote after its last save.
        const auto settings = SharedConfigReader::readDeployConfig(Paths::applicationSupport());
        if (made == 0 && settings && settings->folderStructurePreset == FolderStructurePreset::flat)
            showBanner(text.format(QStringLiteral("finder.banner.flat %@"), {name}));
        else if (made == 0)
            showBanner(text.format(QStringLiteral("finder.banner.already_there %@"), {name}));
        else
            showBanner(text.plural(QStringLiteral("finder.banner.deployed"), made, {name}));
        return deployed;
    }
    const QDBusError error = reply.error();
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
        showBanner(notRunning);
        return notAnswered;
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        showBanner(text.text(QStringLiteral("finder.banner.no_answer")));
        return notAnswered;
    default:
        break;
    }
    // "Name has no owner" arrives under its own error name on some bus daemons.
    if (error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        showBanner(notRunning);
        return notAnswered;
    }
    if (error.name() == QLatin1String(kInvalidTargetError))
        showBanner(text.format(QStringLiteral("finder.banner.invalid_target %@"), {name}));
    else if (error.name() == QLatin1String(kNotAFolderError))
        showBanner(text.format(QStringLiteral("finder.banner.not_a_folder %@ %@"),
                               {name, belowTarget(error.message(), shown(path))}));
    else
        showBanner(text.format(QStringLiteral("finder.banner.failed %@ %@"), {name, error.message()}));
    return failed;
}

void FinderAction::showBanner(const QString& message) {
    log(QStringLiteral("Kestrune FinderSync: Notification: %1 - %2").arg(QLatin1String(kTitle), message));
    if (!m_options.bus.isConnected()) {
        log(QStringLiteral("FinderSync: Notification error: no session bus"));
        return;
    }
    // The banner has no sound; the server's answer is awaited, else the banner may be lost at exit.
    Notifier notifier(m_options.bus);
    QEventLoop loop;
    QObject::connect(&notifier, &Notifier::posted, &loop, &QEventLoop::quit);
    QObject::connect(&notifier, &Notifier::failed, &loop, [&loop](const QString&, const QString& error) {
        log(QStringLiteral("FinderSync: Notification error: %1").arg(error));
        loop.quit();
    });
    QTimer::singleShot(m_options.bannerWaitMs, &loop, &QEventLoop::quit);
    notifier.post(QUuid::createUuid().toString(QUuid::WithoutBraces), QLatin1String(kTitle), message, false);
    loop.exec();
}

}  // namespace kestrune
