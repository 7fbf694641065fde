/*
 * Fetches the appcast, parses it and reports the newest release above the current version. The
 * constructor judges the feed's address; a problem found there stops both scheduled and manual
 * checks. After start(), a single-shot timer runs checkForUpdates() and is then set anew from the
 * stored time of the last check. Each request ends in finish(), which emits one of the three
 * result signals. Meanwhile m_reply marks the check in progress, and m_refusal carries the reason
 * for a stop from the reply's handlers to finish().
 */
#include "app/Updater.h"

#include "core/JsonValues.h"
#include "core/Localization.h"
#include "core/ServiceSettings.h"
#include "projects/ComponentVersions.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>

namespace kestrune {

namespace {

// Compared as plain text to tell sparkle elements apart, whatever prefix the feed uses; it is not
// fetched.
constexpr char kSparkleNamespace[] = "http://www.andymatuschak.org/xml-namespaces/sparkle";
constexpr char kThisSystem[] = "linux";

bool isSparkle(const QXmlStreamReader& xml, QStringView name) {
    return xml.name() == name && xml.namespaceUri() == QLatin1String(kSparkleNamespace);
}

QString sparkleAttribute(const QXmlStreamAttributes& attributes, const QString& name) {
    return attributes.value(QLatin1String(kSparkleNamespace), name).toString();
}

// The updates section shows these reasons to the user.
QString updateText(const char* key, const QStringList& arguments = {}) {
    return Localization::shared().format(QString::fromLatin1(key), arguments);
}

}  // namespace

Result<QList<AppcastItem>, QString> parseAppcast(const QByteArray& bytes) {
    using Failure = Result<QList<AppcastItem>, QString>;
    QXmlStreamReader xml(bytes);
    QList<AppcastItem> items;
    bool sawChannel = false;
    std::optional<AppcastItem> item;
    bool otherSystem = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("channel")) {
                sawChannel = true;
            } else if (xml.name() == QLatin1String("item")) {
                item = AppcastItem{};
                otherSystem = false;
            } else if (item) {
                // The empty namespace keeps a prefixed title from another vocabulary from
                // replacing the item's own.
                if (xml.name() == QLatin1String("title") && xml.namespaceUri().isEmpty()) {
                    // readElementText() reads on to the end tag; a nested element there is an XML
                    // error and fails the whole feed.
                    item->title = xml.readElementText().trimmed();
                } else if (isSparkle(xml, u"version")) {
                    item->version = xml.readElementText().trimmed();
                } else if (isSparkle(xml, u"shortVersionString")) {
                    item->displayVersion = xml.readElementText().trimmed();
                } else if (isSparkle(xml, u"releaseNotesLink")) {
                    item->releaseNotesUrl = xml.readElementText().trimmed();
                } else if (xml.name() == QLatin1String("enclosure")) {
                    const QXmlStreamAttributes attributes = xml.attributes();
                    item->downloadUrl = attributes.value(QLatin1String("url")).toString();
                    item->length = attributes.value(QLatin1String("length")).toLongLong();
                    item->signature = sparkleAttribute(attributes, QStringLiteral("edSignature"));
                    // A version given as a child element wins over the attribute in either order:
                    // one read earlier is kept here, and one that follows overwrites this value.
                    if (item->version.isEmpty()) item->version = sparkleAttribute(attributes, QStringLiteral("version"));
                    if (item->displayVersion.isEmpty())
                        item->displayVersion = sparkleAttribute(attributes, QStringLiteral("shortVersionString"));
                    const QString system = sparkleAttribute(attributes, QStringLiteral("os"));
                    // An enclosure that names no system suits them all; one marked "macos" makes
                    // the end tag drop the item.
                    otherSystem = !system.isEmpty() && system != QLatin1String(kThisSystem);
                }
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("item") && item) {
            if (item->displayVersion.isEmpty()) item->displayVersion = item->version;
            // An item with neither version is dropped, as there would be nothing to compare.
            if (!item->displayVersion.isEmpty() && !otherSystem) items.append(*item);
            item.reset();
        }
    }
    // A syntax error also discards the items read before it. Well-formed XML without a channel,
    // such as a web page, fails next, while an empty channel is a success with no items.
    if (xml.hasError()) return Failure::failure(updateText("update.error.not_xml %@", {xml.errorString()}));
    if (!sawChannel) return Failure::failure(updateText("update.error.no_channel"));
    return items;
}

// With 1.2 installed and a feed of 1.3, 1.1 and 1.4, the pick is 1.3, then 1.1 is passed over and
// 1.4 replaces it. Feed order therefore need not be sorted.
std::optional<AppcastItem> newestUpdate(const QList<AppcastItem>& items, const QString& currentVersion) {
    std::optional<AppcastItem> newest;
    for (const AppcastItem& item : items) {
        if (!ComponentVersions::isNewer(item.displayVersion, currentVersion)) continue;
        if (!newest || ComponentVersions::isNewer(item.displayVersion, newest->displayVersion)) newest = item;
    }
    return newest;
}

Updater::Updater(UpdaterOptions options, QObject* parent) : QObject(parent), m_options(std::move(options)) {
    if (!m_options.feedUrl || m_options.feedUrl->isEmpty()) {
        m_feedProblem = updateText("update.error.no_feed");
    } else {
        m_feed = QUrl(*m_options.feedUrl);
        if (!isAllowedFeedUrl(m_feed))
            m_feedProblem = updateText("update.error.not_https");
    }
}

Updater::~Updater() {
    // abort() emits finished(), so finish() still runs here, while the members exist.
    if (m_reply) m_reply->abort();
}

bool Updater::isAllowedFeedUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

UserDefaults Updater::defaults() const {
    return m_options.defaultsFile.isEmpty() ? UserDefaults::standard() : UserDefaults(m_options.defaultsFile);
}

bool Updater::automaticallyChecksForUpdates() const { return defaults().boolValue(kAutomaticChecksKey, true); }

void Updater::setAutomaticallyChecksForUpdates(bool enabled) {
    defaults().set(kAutomaticChecksKey, enabled);
    // Before start() there is no timer for schedule() to set; the stored choice is read when it
    // starts.
    if (m_started) schedule();
}

void Updater::start() {
    if (m_started) return;
    m_started = true;
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The check goes first because it stores its start time, from which schedule() then counts
        // a full interval.
        checkForUpdates();
        schedule();
    });
    schedule();
}

void Updater::schedule() {
    // Stopping first lets a switch to "off" cancel a check that was already waiting.
    m_timer->stop();
    if (!m_feedProblem.isEmpty() || !automaticallyChecksForUpdates()) return;
    const QVariant last = defaults().value(kLastCheckTimeKey);
    qint64 due = m_options.firstCheckDelayMs;
    if (last.isValid()) {
        const qint64 sinceLast = qint64((now() - last.toDouble()) * 1000);
        // With the default 24 hours, a check 10 hours ago makes the next due in 14; one 30 hours
        // ago gives minus 6, raised to the first-check delay of a minute.
        due = std::max<qint64>(due, m_options.checkIntervalMs - sinceLast);
    }
    // The upper limit covers a clock that was set back: a last check 5 hours in the future would
    // give 29 hours and is cut to 24.
    m_timer->start(std::chrono::milliseconds(std::min<qint64>(due, m_options.checkIntervalMs)));
}

void Updater::checkForUpdates() {
    if (!m_feedProblem.isEmpty()) {
        emit didFailToCheck(m_feedProblem);
        return;
    }
    if (m_reply) return;
    if (!m_network) m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_feed);
    // Under this policy Qt holds each redirect until redirectAllowed() is emitted, so the handler
    // below can apply the feed's address rule to every hop.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(m_options.transferTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    // finish() tests this first, so a reason left from an earlier check would make a good one
    // fail.
    m_refusal.clear();
    connect(reply, &QNetworkReply::redirected, reply, [this, reply](const QUrl& target) {
        if (isAllowedFeedUrl(target)) {
            emit reply->redirectAllowed();
            return;
        }
        // The reason must be set before abort(), which emits finished() and so runs finish().
        m_refusal = updateText("update.error.redirect_refused");
        reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received, qint64) {
        // Counts the bytes that arrived, not the announced length, which a server may omit.
        if (received <= UpdaterOptions::kMaxFeedBytes) return;
        m_refusal = updateText("update.error.too_large");
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    // Stored at the start, so a failed check also waits the full interval before the next
    // automatic one.
    defaults().set(kLastCheckTimeKey, now());
}

void Updater::finish(QNetworkReply* reply) {
    // This runs inside the reply's own signal, so deletion waits for the event loop. Clearing
    // m_reply before any result goes out lets a slot start a new check.
    reply->deleteLater();
    m_reply.clear();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!m_refusal.isEmpty()) {
        emit didFailToCheck(m_refusal);
        return;
    }
    // Without an HTTP answer the status is 0; other success codes, such as 204, are refused too.
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        emit didFailToCheck(updateText("update.error.unreadable %@", {reply->errorString()}));
        return;
    }
    const auto items = parseAppcast(reply->readAll());
    if (!items) {
        emit didFailToCheck(items.error());
        return;
    }
    if (const auto update = newestUpdate(*items, m_options.currentVersion)) emit didFindValidUpdate(*update);
    else emit didNotFindUpdate();
}

}  // namespace kestrune
