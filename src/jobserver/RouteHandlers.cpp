/*
 * Answers the job server's HTTP routes: a handler decodes the body, acts through JobServer and
 * builds its JSON reply as text. The editor argument picks which of two parallel JobServer
 * operations is used, so Premiere and Resolve share the handlers but not the calls behind them.
 * Text that comes from a request or an error goes through jsonEscape before it is put in a reply.
 * The handlers keep no state of their own between requests.
 */
#include "jobserver/RouteHandlers.h"

#include "core/JsonValues.h"
#include "core/SettingsSource.h"
#include "intake/StockMetadata.h"
#include "intake/StockMetadataCache.h"
#include "jobserver/JobServer.h"
#include "projects/TemplateDeployer.h"

#include <QDir>

namespace kestrune {

namespace {

const std::string kHealthBody = R"({"status":"ok","server":"Kestrune","version":"1.0"})";
const std::string kNoJobBody = "{}";
const std::string kEncodingFailedBody = R"({"error":"encoding failed"})";
const std::string kNotFoundBody = R"({"error":"not found"})";
const std::string kForbiddenBody = R"({"error":"forbidden"})";
const std::string kAcceptedBody = R"({"status":"accepted"})";
const std::string kReceivedBody = R"({"status":"received"})";
const std::string kNoPathBody = R"({"status":"received","projectPath":null})";
const std::string kNoBodyBody = R"({"status":"error","message":"No body"})";
const std::string kInvalidJsonBody = R"({"status":"error","message":"Invalid JSON format"})";
const std::string kMissingTargetBody = R"({"status":"error","message":"Missing targetPath"})";

// The last argument turns parse exceptions off: invalid text gives a discarded value, so callers
// check is_discarded() before they use the result.
Json parse(const std::string& body) { return Json::parse(body, nullptr, false); }

std::string quoted(const QString& text) { return '"' + jsonEscape(text.toStdString()) + '"'; }

// A non-object, a missing key, a null and a value of another type all give nothing, so callers
// cannot tell them apart. An empty string counts as present.
std::optional<QString> stringMember(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

HttpReply errorMessage(const std::string& message) {
    return {500, R"({"status":"error","message":")" + jsonEscape(message) + "\"}"};
}

}  // namespace

RouteHandlers::RouteHandlers(JobServer& server) : m_server(server) {}

HttpReply RouteHandlers::health() { return {200, kHealthBody}; }
HttpReply RouteHandlers::notFound() { return {404, kNotFoundBody}; }
HttpReply RouteHandlers::forbidden() { return {403, kForbiddenBody}; }

HttpReply RouteHandlers::nextJob(NLEType editor) {
    const std::optional<JobRequest> job =
        editor == NLEType::resolve ? m_server.getNextResolveJob() : m_server.getNextJob();
    // An empty queue is a normal answer to a polling editor: status 200 with an empty object, not
    // an error.
    if (!job) return {200, kNoJobBody};
    try {
        // dump() throws when a string in the job is not valid UTF-8, hence the catch.
        return {200, toJson(*job).dump()};
    } catch (const Json::exception&) {
        // The job has moved to the sent table already and is not handed out again.
        return {500, kEncodingFailedBody};
    }
}

HttpReply RouteHandlers::heartbeat(NLEType editor, const Body& body) {
    if (!body) return {400, kNoBodyBody};
    const Json json = parse(*body);
    // A bare number or string is refused. An array passes and, having no members, goes on as a
    // heartbeat without a path.
    if (json.is_discarded() || !(json.is_object() || json.is_array())) return {400, kInvalidJsonBody};

    const std::optional<QString> path = stringMember(json, "projectPath");
    if (editor == NLEType::premiere) {
        // The server is told even when there is no path, so a heartbeat without one reaches it as
        // "no project" instead of being skipped.
        m_server.updateActiveProject(path);
        if (!path) return {200, kNoPathBody};
        return {200, R"({"status":"received","projectPath":)" + quoted(*path) + "}"};
    }
    // A media root counts only along with a project path; without the path both are passed on as
    // nothing.
    const std::optional<QString> mediaRoot = path ? stringMember(json, "mediaRoot") : std::nullopt;
    m_server.updateResolveActiveProject(path, mediaRoot);
    if (!path) return {200, kNoPathBody};
    // With path "p" and no media root the reply is
    // {"status":"received","projectPath":"p","mediaRoot":null}.
    return {200, R"({"status":"received","projectPath":)" + quoted(*path) +
                     R"(,"mediaRoot":)" + (mediaRoot ? quoted(*mediaRoot) : std::string("null")) + "}"};
}

HttpReply RouteHandlers::stockMetadata(const Body& body) {
    if (!body) return {400, kNoBodyBody};
    const Json json = parse(*body);
    const std::optional<StockMetadata> metadata = json.is_discarded() ? std::nullopt : stockMetadataFromJson(json);
    if (!metadata) return {400, kInvalidJsonBody};

    // The cache is fed from the main thread; the answer does not wait for it.
    StockMetadataCache* cache = &m_server.stockMetadataCache();
    // The lambda holds its own copy of the record, because the metadata here is gone by the time
    // the queued call runs on the server object's thread.
    QMetaObject::invokeMethod(&m_server, [cache, record = *metadata] { cache->add(record); }, Qt::QueuedConnection);

    const QString title = metadata->title.value_or(QStringLiteral("unknown"));
    return {200, R"({"status":"received","title":)" + quoted(title) + "}"};
}

// The answer is 202 whatever the body holds: a missing body, invalid JSON or JSON that is not a
// job adds nothing, and the client is not told.
HttpReply RouteHandlers::postJob(const Body& body) {
    if (body) {
        const Json json = parse(*body);
        if (!json.is_discarded()) {
            if (auto job = jobRequestFromJson(json)) m_server.addJob(*job);
        }
    }
    return {202, kAcceptedBody};
}

HttpReply RouteHandlers::result(NLEType editor, const Body& body) {
    if (body) {
        const Json json = parse(*body);
        if (!json.is_discarded()) {
            if (auto result = jobResultFromJson(json)) {
                // Each editor's results must go back to the side its jobs were taken from, as in
                // nextJob.
                editor == NLEType::resolve ? m_server.completeResolveJob(*result) : m_server.completeJob(*result);
            }
        }
    }
    return {200, kReceivedBody};
}

HttpReply RouteHandlers::deployTemplate(const Body& body) {
    if (!body) return {400, kNoBodyBody};
    Json json;
    try {
        // This parse throws, unlike parse() above, because the parser's own message goes into the
        // reply, with status 500.
        json = Json::parse(*body);
    } catch (const Json::exception& e) {
        return errorMessage(e.what());
    }
    const std::optional<QString> target = stringMember(json, "targetPath");
    // Valid JSON that is not an object ends here too, since stringMember finds nothing in it.
    if (!target) return {400, kMissingTargetBody};

    // One consistent copy of the folder-template settings, taken without waiting for the main thread.
    const SettingsSource* settings = m_server.settingsSource();
    // Without a settings source the default configuration applies. The shared pointer keeps the
    // copy alive while its fields are read.
    const std::shared_ptr<const Config> config =
        settings ? settings->snapshot() : std::make_shared<const Config>(Config::defaultValue());
    const DeployConfig deployConfig{config->folderStructurePreset, config->customFolderTemplate};

    // A relative target is taken from the current folder, as a file path would be.
    const auto created = TemplateDeployer::deploy(QDir::current().absoluteFilePath(*target), deployConfig);
    if (!created) return errorMessage(created.error().description().toStdString());
    return {200, R"({"status":"ok","created":)" + std::to_string(*created) + "}"};
}

}  // namespace kestrune
