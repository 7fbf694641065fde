#pragma once

#include "platform/Result.h"
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace kestrune {

// One release in the update feed (an appcast: RSS with the sparkle namespace).
struct AppcastItem {
    QString title;
    QString version;         // sparkle:version, the build
    QString displayVersion;  // sparkle:shortVersionString, else the build
    QString downloadUrl;     // the enclosure
    QString releaseNotesUrl;
    QString signature;       // sparkle:edSignature of the download
    qint64 length = 0;
};

// The items of a feed, in feed order; items for another operating system are left out.
Result<QList<AppcastItem>, QString> parseAppcast(const QByteArray& xml);
// The newest item that is newer than `currentVersion`, compared by display version.
std::optional<AppcastItem> newestUpdate(const QList<AppcastItem>& items, const QString& currentVersion);

struct UpdaterOptions {
    static constexpr qint64 kCheckIntervalMs = 24LL * 3600 * 1000;
    static constexpr int kFirstCheckDelayMs = 60 * 1000;  // leave the start of the program alone
    static constexpr int kTransferTimeoutMs = 60 * 1000;
    static constexpr qint64 kMaxFeedBytes = 4 * 1024 * 1024;

    std::optional<QString> feedUrl;  // none: updates are off
    QString currentVersion;
    QString defaultsFile;            // empty: UserDefaults::standard()
    qint64 checkIntervalMs = kCheckIntervalMs;
    int firstCheckDelayMs = kFirstCheckDelayMs;
    int transferTimeoutMs = kTransferTimeoutMs;
};

// Reads the update feed on a schedule and on demand and reports a newer release. It never
// downloads or installs anything: a found release is only offered to the user.
// The feed must be https; plain http is taken only from a loopback address. Redirects follow the
// same rule.
class Updater : public QObject {
    Q_OBJECT
public:
    static constexpr char kAutomaticChecksKey[] = "SUEnableAutomaticChecks";
    static constexpr char kLastCheckTimeKey[] = "SULastCheckTime";  // seconds since 1970

    explicit Updater(UpdaterOptions options, QObject* parent = nullptr);
    ~Updater() override;

    static bool isAllowedFeedUrl(const QUrl& url);
    // Why updates are off; empty when the feed can be read.
    QString feedProblem() const { return m_feedProblem; }

    // Starts the schedule of automatic checks (when they are on).
    void start();
    // Checks now, whatever the schedule; a check in progress is not started twice.
    void checkForUpdates();
    bool isChecking() const { return !m_reply.isNull(); }

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);

signals:
    void didFindValidUpdate(const kestrune::AppcastItem& item);
    void didNotFindUpdate();
    void didFailToCheck(const QString& error);

private:
    UserDefaults defaults() const;
    void schedule();
    void finish(QNetworkReply* reply);

    UpdaterOptions m_options;
    QUrl m_feed;
    QString m_feedProblem;
    bool m_started = false;
    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_timer = nullptr;
    QPointer<QNetworkReply> m_reply;
    QString m_refusal;  // why the check in progress was stopped by this side
};

}  // namespace kestrune
