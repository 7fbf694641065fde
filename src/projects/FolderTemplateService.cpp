/*
 * Turns an example project's folders into a tree, and that tree into a mapping of asset kinds to
 * paths. A scan, direct or on the thread pool, yields nested nodes; an analysis flattens them to
 * indented text and posts it as JSON. Each request lives in its own heap object, a child of the
 * receiver, which counts attempts, retries after a pause and delivers one result. The reply is
 * unwrapped in stages: the outer JSON, the model's text inside it, then the JSON object inside
 * that text, whose paths are checked one by one before they are kept.
 */
#include "projects/FolderTemplateService.h"

#include "core/JsonValues.h"
#include "core/PathChecks.h"
#include "core/ServiceSettings.h"
#include "platform/MainThread.h"
#include "projects/FolderRoles.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace kestrune {

namespace {

std::vector<FolderNode> scanChildren(const QString& folder, const QString& relativePath, int depth, int maxDepth) {
    std::vector<FolderNode> children;
    // Depth counts from 0 at the scanned folder, so maxDepth 5 lists depths 0 to 4, and 0 lists
    // nothing. As links are followed, this limit is also what ends the walk when a link points
    // back to a folder above it.
    if (depth >= maxDepth) return children;
    // Without QDir::Hidden, names beginning with a dot are left out; links to folders are kept.
    QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    std::stable_sort(names.begin(), names.end());  // plain code order: "B" before "a", "10" before "9"
    for (const QString& name : names) {
        // What the system, a network disk or the editor made there is no part of the structure: a
        // NAS's "@eaDir", the editor's previews, auto-saves and caches, kept versions.
        if (folder_roles::isSystemFolderName(name) || folder_roles::isEditorCacheName(name) ||
            folder_roles::isVersionFolderName(name))
            continue;
        FolderNode node;
        node.id = QUuid::createUuid();
        node.name = name;
        // Built with "/" from the scanned folder down, without that folder's own name: "Audio" at
        // the top, then "Audio/Music" below it.
        node.relativePath = relativePath.isEmpty() ? name : relativePath + u'/' + name;
        node.children = scanChildren(folder + u'/' + name, node.relativePath, depth + 1, maxDepth);
        children.push_back(std::move(node));
    }
    return children;
}

// A mapping path comes from a language model: an absolute path, a "." or ".." piece or a NUL
// could lead outside the project, so it is not used. Empty pieces are harmless and left for the
// reader.
bool isUsableMappingPath(const QString& path) {
    if (path.contains(QChar(0)) || path.startsWith(u'/')) return false;
    // Each piece is checked alone, so "Music/../.." fails at its second piece. An empty path has
    // no pieces and passes.
    for (const QString& piece : path.split(u'/', Qt::SkipEmptyParts))
        if (!PathChecks::component(piece)) return false;
    return true;
}

FolderTypeMapping mappingFrom(const Json& inner) {
    FolderTypeMapping mapping;
    const auto described = inner.find("description");
    if (described != inner.end() && described->is_string())
        mapping.description = QString::fromStdString(described->get<std::string>());
    mapping.analyzedAt = now();

    const auto paths = inner.find("mapping");
    // Without a "mapping" object the result still counts as an answer, with its description and
    // time but no paths, so it causes no retry.
    if (paths == inner.end() || !paths->is_object()) return mapping;
    // Checks keys the table below doesn't know as well: {"Music": "Audio", "Other": null} yields
    // no paths. It has to come before the table loop, which reads members as strings without
    // testing their type.
    for (const auto& [key, value] : paths->items())
        if (!value.is_string()) return mapping;  // one unusable member voids them all

    const std::pair<const char*, std::optional<QString> FolderTypeMapping::*> fields[] = {
        {"Music", &FolderTypeMapping::musicPath},
        {"SFX", &FolderTypeMapping::sfxPath},
        {"VO", &FolderTypeMapping::voPath},
        {"Graphic", &FolderTypeMapping::graphicsPath},
        {"MotionGraphic", &FolderTypeMapping::motionGraphicsPath},
        {"StockFootage", &FolderTypeMapping::stockFootagePath},
        {"RawFootage", &FolderTypeMapping::rawFootagePath},
        {"Photo", &FolderTypeMapping::photoPath},
    };
    // A missing key and a refused path end alike: that field stays unset and the others are still
    // filled.
    for (const auto& [key, field] : fields) {
        const auto member = paths->find(key);
        if (member == paths->end()) continue;
        const QString path = QString::fromStdString(member->get<std::string>());
        if (isUsableMappingPath(path)) mapping.*field = path;
    }
    return mapping;
}

// One analysis in flight: owned by the caller's receiver, so destroying that abandons it.
class FolderAnalysis : public QObject {
public:
    using Done = std::function<void(FolderTemplateService::AnalysisResult)>;

    // The owner is both QObject parent, which deletes this object along with it, and the guard for
    // the final callback, which may run after this object has gone.
    FolderAnalysis(QObject* owner, const FolderAnalysisSettings& settings, Done done)
        : QObject(owner), m_settings(settings), m_done(std::move(done)), m_owner(owner) {}

    void start(const QUrl& endpoint, QByteArray body, const QString& deviceId) {
        m_request = QNetworkRequest(endpoint);
        m_request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        m_request.setRawHeader(QByteArrayLiteral("X-Device-Id"), deviceId.toUtf8());
        m_request.setTransferTimeout(m_settings.requestTimeoutMs);
        m_body = std::move(body);
        attempt();
    }

    // Ends the analysis, and is to be called once, since it moves the callback out. The posted
    // function holds the callback and result itself and never touches this object, because
    // deleteLater may take effect before it runs.
    void finish(FolderTemplateService::AnalysisResult result) {
        postToMainThread(m_owner, [done = std::move(m_done), result = std::move(result)] {
            if (done) done(result);
        });
        deleteLater();
    }

private:
    void attempt() {
        // Counted before sending: with kAttempts at 2, a first failure sees 1 and retries, a
        // second sees 2 and gives up. Request and body are members so that the retry can send them
        // again unchanged.
        ++m_attempts;
        QNetworkReply* reply = m_network.post(m_request, m_body);
        // With this object as context, the handler is dropped if the analysis is destroyed while
        // the reply is pending.
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            // Deferred, because the reply is still emitting the signal being handled here.
            reply->deleteLater();
            std::optional<FolderTypeMapping> mapping;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Network errors, other statuses and a 200 whose body can't be read all leave the
            // mapping empty, and so share the same retry path.
            if (reply->error() == QNetworkReply::NoError && status == 200)
                mapping = FolderTemplateService::parseProxyResponse(reply->readAll());
            if (mapping) {
                finish(std::move(*mapping));
            } else if (m_attempts < FolderTemplateService::kAttempts) {
                // The timer is bound to this object too, so destroying the receiver during the
                // pause cancels the second attempt.
                QTimer::singleShot(m_settings.retryPauseMs, this, [this] { attempt(); });
            } else {
                finish(FolderTemplateService::AnalysisResult::failure(FolderTemplateError::analysisFailedAllRetries));
            }
        });
    }

    FolderAnalysisSettings m_settings;
    Done m_done;
    QPointer<QObject> m_owner;
    // One manager per analysis; replies are its children, so destroying the analysis also ends a
    // request in flight.
    QNetworkAccessManager m_network;
    QNetworkRequest m_request;
    QByteArray m_body;
    int m_attempts = 0;
};


}  // namespace

QString folderTemplateErrorText(FolderTemplateError error) {
    switch (error) {
    case FolderTemplateError::invalidProxyURL: return QStringLiteral("Invalid proxy URL configuration");
    case FolderTemplateError::analysisFailedAllRetries: return QStringLiteral("Folder analysis failed after all retries");
    }
    // Reached only by a value outside the enum.
    return {};
}

FolderTemplateService& FolderTemplateService::shared() {
    static FolderTemplateService service;
    return service;
}

FolderTemplateService::FolderTemplateService(FolderAnalysisSettings settings) : m_settings(std::move(settings)) {}

FolderNode FolderTemplateService::scanFolderTree(const QString& folder, int maxDepth) {
    FolderNode root;
    root.id = QUuid::createUuid();
    root.name = QDir(folder).dirName();
    // The empty relative path makes the first level's paths bare names.
    root.children = scanChildren(folder, QString(), 0, maxDepth);
    return root;
}

void FolderTemplateService::scanFolderTreeAsync(const QString& folder, int maxDepth, QObject* receiver,
                                                std::function<void(FolderNode)> done) {
    // The worker only carries this guard along and hands it to the main thread; it never uses the
    // receiver itself.
    QPointer<QObject> guard(receiver);
    (void)QtConcurrent::run([folder, maxDepth, guard, done = std::move(done)] {
        FolderNode tree = scanFolderTree(folder, maxDepth);
        postToMainThread(guard, [done, tree = std::move(tree)] { done(tree); });
    });
}

// Depth first, each parent before its children: "Demo" holding "Audio" gives "Demo/", then "
// Audio/". Only names are written, not ids or relative paths.
QString FolderTemplateService::treeToString(const FolderNode& node, const QString& indent) {
    QString text = indent + node.name + QLatin1String("/\n");
    const QString childIndent = indent + QLatin1String("  ");
    for (const FolderNode& child : node.children) text += treeToString(child, childIndent);
    return text;
}

void FolderTemplateService::analyzeStructure(const FolderNode& tree, const QString& deviceId, QObject* receiver,
                                             std::function<void(AnalysisResult)> done) const {
    // Without a receiver the application object becomes the owner, so the analysis still has a
    // parent.
    QObject* owner = receiver ? receiver : QCoreApplication::instance();
    // Created before the endpoint is known, so that a bad URL is reported through finish() like
    // other outcomes instead of by a direct call to the callback. No delete is needed here:
    // finish() or the owner disposes of it.
    auto* analysis = new FolderAnalysis(owner, m_settings, std::move(done));
    const auto endpoint =
        serviceEndpoint(m_settings.proxyURL ? m_settings.proxyURL() : ServiceSettings::shared().proxyURL,
                        QLatin1String(FolderTemplateService::kEndpointPath));
    if (!endpoint) {
        analysis->finish(AnalysisResult::failure(FolderTemplateError::invalidProxyURL));
        return;
    }
    // The tree is turned into text before this method returns, so the caller needn't keep it alive
    // during the request.
    const OrderedJson body = {{"action", kAction}, {"folderTree", treeToString(tree).toStdString()}};
    analysis->start(*endpoint, QByteArray::fromStdString(body.dump()), deviceId);
}

std::optional<QByteArray> FolderTemplateService::extractJSON(const QString& answer) {
    const QLatin1String fence("```");
    QString text = answer;
    if (text.contains(fence)) {
        // The tagged fence goes first; removing the bare one first would leave the word "json" in
        // front of the object.
        text.replace(QLatin1String("```json"), QString());
        text.replace(fence, QString());
        text = text.trimmed();
    }
    QByteArray bytes = text.toUtf8();
    // Accepts any valid JSON, even a bare number or array; parseProxyResponse() is what insists on
    // an object.
    if (!parseJson(bytes).is_discarded()) return bytes;

    // For the answer Result: {"a":1} done, open is 8 and close is 14, so seven characters are cut
    // out: {"a":1}. Two separate objects are cut as one span, which doesn't parse and gives
    // nothing.
    const qsizetype open = text.indexOf(u'{');
    const qsizetype close = text.lastIndexOf(u'}');
    // Covers a missing "{", a missing "}" (close is -1) and a last "}" that stands before the
    // first "{".
    if (open < 0 || close < open) return std::nullopt;
    bytes = text.mid(open, close - open + 1).toUtf8();
    if (!parseJson(bytes).is_discarded()) return bytes;
    return std::nullopt;
}

std::optional<FolderTypeMapping> FolderTemplateService::parseProxyResponse(const QByteArray& body) {
    const Json reply = parseJson(body);
    if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
    const auto content = reply.find("content");
    if (content == reply.end() || !content->is_array() || content->empty()) return std::nullopt;
    // One element that isn't an object rejects the whole reply, though only the first element's
    // text is read.
    for (const Json& element : *content)
        if (!element.is_object()) return std::nullopt;
    const auto text = content->front().find("text");
    if (text == content->front().end() || !text->is_string()) return std::nullopt;

    const auto json = extractJSON(QString::fromStdString(text->get<std::string>()));
    if (!json) return std::nullopt;
    // Second parse: the answer is JSON carried as a string within the outer JSON.
    const Json inner = parseJson(*json);
    if (!inner.is_object()) return std::nullopt;
    return mappingFrom(inner);
}

}  // namespace kestrune
