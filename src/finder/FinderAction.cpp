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
#include <QFileInfo>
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
constexpr char kMethod[] = "deployTemplate";

constexpr char kUsage[] = "usage: kestrune-finder-action [--selected [--] PATH... | --current [--] [DIR or file URI]]\n";

void log(const QString& line) { SystemLog::write(line); }

// "scheme://..." with a scheme other than a drive-letter-like single word.
bool looksLikeUri(const QString& text) {
    static const QRegularExpression uri(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return uri.match(text).hasMatch();
}

QString folderName(const QString& path) {
    if (path == QLatin1String("/")) return path;
    return QFileInfo(path).fileName();
}

// A path in the way, as seen from the folder the user chose.
QString belowTarget(const QString& path, const QString& target) {
    const QString prefix = target == QLatin1String("/") ? target : target + u'/';
    return path.startsWith(prefix) ? path.mid(prefix.size()) : path;
}

}  // namespace

FinderAction::FinderAction(Options options) : m_options(std::move(options)) {}

QString FinderAction::absolute(const QString& path) const {
    // Nautilus runs scripts in the shown folder and passes bare item names.
    const QString full = QDir::isAbsolutePath(path) ? path : m_options.workingFolder + u'/' + path;
    return QDir::cleanPath(full);
}

int FinderAction::run(const QStringList& arguments) {
    log(QStringLiteral("Kestrune FinderSync launched from %1").arg(m_options.programPath));

    int tag = 1;
    QStringList values = arguments;
    if (!values.isEmpty() && values.first() == QLatin1String("--selected")) {
        tag = 2;
        values.removeFirst();
    } else if (!values.isEmpty() && values.first() == QLatin1String("--current")) {
        values.removeFirst();
    }
    // After "--" a name such as "--odd" is a folder, not an option.
    if (!values.isEmpty() && values.first() == QLatin1String("--")) {
        values.removeFirst();
    } else {
        for (const QString& value : values) {
            if (value.startsWith(QLatin1String("--"))) {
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

    if (tag == 2) {
        // Only the first selected item counts.
        const QString first = values.value(0);
        std::optional<QString> path;
        if (!first.isEmpty() && !looksLikeUri(first)) path = absolute(first);
        else if (looksLikeUri(first) && QUrl(first).isLocalFile()) path = absolute(QUrl(first).toLocalFile());
        if (!path) {
            log(QStringLiteral("Kestrune FinderSync: No items selected"));
            showBanner(Localization::shared().text(QStringLiteral("finder.banner.nothing_selected")));
            return failed;
        }
        log(QStringLiteral("Kestrune FinderSync: Deploying to selected: %1").arg(*path));
        return deploy(*path);
    }

    // Byte for byte as the file manager passes it: blanks are part of a folder's name.
    const QString current = values.value(0);
    std::optional<QString> path;
    if (!current.isEmpty() && !looksLikeUri(current)) path = absolute(current);
    else if (looksLikeUri(current) && QUrl(current).isLocalFile()) path = absolute(QUrl(current).toLocalFile());
    if (!path) {
        log(QStringLiteral("Kestrune FinderSync: No targeted URL"));
        showBanner(Localization::shared().text(QStringLiteral("finder.banner.no_current_folder")));
        return failed;
    }
    log(QStringLiteral("Kestrune FinderSync: Deploying to current: %1").arg(*path));
    return deploy(*path);
}

int FinderAction::deploy(const QString& path) {
    log(QStringLiteral("Kestrune FinderSync: Sending deploy notification for: %1").arg(path));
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
                               {name, belowTarget(error.message(), QDir::cleanPath(path))}));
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
