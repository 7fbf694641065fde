/*
 * Turns a file name, its metadata and past corrections into one HTTP request to a language-model
 * service, and turns the reply into a type with optional texts. classifyWithDetails() builds the
 * whole body first, then loads the key, and attempt() posts both and passes the reply to
 * parseResponse(). What a request needs travels in a shared Call rather than in the strategy
 * object, and the receiver is checked again after each wait. Transport errors, wrong statuses and
 * unreadable replies share one path: a single retry, then an empty answer. testConnection() builds
 * its request headers the same way but looks only at the status.
 */
#include "classify/ClaudeClassificationStrategy.h"

#include "classify/CorrectionHistoryManager.h"
#include "classify/ModelTypeWords.h"
#include "classify/NameText.h"
#include "classify/SharedNetworkAccess.h"
#include "core/KeychainHelper.h"
#include "core/ServiceSettings.h"
#include "platform/MainThread.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace kestrune {

namespace {

// The keys in the last entry are the ones parseResponse() looks up, so renaming one means changing
// both places. Neighbouring literals without a comma between them form a single line of the
// prompt.
const QStringList kSystemPromptLines = {
    "You are a media asset classifier for video production workflows. Classify the given file into exactly one "
    "type based on filename, metadata, and context.",
    "",
    "Valid asset types:",
    "- Music: Background music, songs, instrumentals, beats, scores",
    "- SFX: Sound effects, foley, ambience, nature sounds, impacts, whooshes, UI sounds, transitions",
    "- VO: Voice-over, narration, dialogue, speech recordings",
    "- MotionGraphic: Motion graphic templates (.mogrt), animated titles, lower thirds",
    "- Graphic: Static images, photos, illustrations for video production",
    "- StockFootage: Stock video clips, B-roll footage",
    "",
    "Important rules:",
    "- Files from Epidemic Sound, Artlist, etc. with descriptive names like \"Organic, Wind, Cool\" are typically "
    "SFX, NOT music",
    "- Nature sounds (wind, rain, thunder, water, fire, birds) are always SFX",
    "- Short audio files (<10 seconds) are usually SFX",
    "- Files with BPM, key signature, or artist names are usually Music",
    "- \"ES_\" prefix = Epidemic Sound. Check the descriptive words carefully to distinguish Music vs SFX",
    "",
    "For Music: also determine genre and mood",
    "For SFX: also determine a category (e.g. \"Wind\", \"Impacts\", \"Whooshes\", \"Ambience\", \"Foley\", \"UI\", "
    "\"Transitions\")",
    "",
    "Respond with ONLY a JSON object, no other text:",
    "{\"assetType\": \"SFX\", \"genre\": null, \"mood\": null, \"sfxCategory\": \"Wind\"}",
};

// The extension as written in the name; a leading dot marks a hidden name, not an extension.
QString extensionAsWritten(const QString& fileName) {
    // "Kick.WAV" gives "WAV" with its case kept, and "name." gives an empty text.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : fileName.mid(dot + 1);
}

QNetworkRequest messagesRequest(const QUrl& endpoint, const QString& apiKey, int timeoutMs) {
    QNetworkRequest request(endpoint);
    // A transfer that stalls this long is aborted and still emits finished(), so a silent server
    // ends up in the same handler as any other failure.
    request.setTransferTimeout(timeoutMs);
    // A redirect would carry the key to another host: a 3xx answer is a failed attempt instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setRawHeader("x-api-key", apiKey.toUtf8());
    request.setRawHeader("anthropic-version", ClaudeClassificationStrategy::kApiVersion);
    return request;
}

// The status is checked as well as the error, because with manual redirects a 302 can finish
// without a network error.
bool succeeded(QNetworkReply* reply) {
    return reply->error() == QNetworkReply::NoError &&
           reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

// Everything one classification needs while it waits, independent of the strategy object.
struct Call {
    QUrl endpoint;
    QByteArray body;
    QString apiKey;
    int timeoutMs = 0;
    int retryPauseMs = 0;
    // Turns null when the receiver is destroyed, which is how the later steps notice that nobody
    // is waiting any more.
    QPointer<QObject> receiver;
    DetailedClassificationStrategy::DetailsCompletion done;
};

// Posts the request once; a failed first try schedules one more call with isRetry set, and a
// failed second try answers with empty details. With the default options, a server that never
// responds costs about 15000 + 500 + 15000 ms, so roughly 30.5 seconds before the answer.
void attempt(std::shared_ptr<Call> call, bool isRetry) {
    if (!call->receiver) return;
    QNetworkReply* reply =
        sharedNetworkAccess().post(messagesRequest(call->endpoint, call->apiKey, call->timeoutMs), call->body);
    // The reply itself is the context object, not the receiver, so the handler still runs and
    // releases the reply after the receiver has gone. The captured call keeps the body and key
    // alive for a retry.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, call, isRetry] {
        reply->deleteLater();
        std::optional<ClassificationDetails> answer;
        // A 200 reply that cannot be parsed leaves the answer empty and is retried just like a
        // transport failure.
        if (succeeded(reply)) answer = ClaudeClassificationStrategy::parseResponse(reply->readAll());
        if (!call->receiver) return;
        if (answer) {
            // A parsed reply whose type is unknown still counts as an answer, so it does not cause
            // a retry.
            call->done(*answer);
        } else if (isRetry) {
            call->done(ClassificationDetails{});
        } else {
            // The receiver is the timer's context, so destroying it during the pause cancels the
            // retry.
            QTimer::singleShot(call->retryPauseMs, Qt::PreciseTimer, call->receiver.data(),
                               [call] { attempt(call, true); });
        }
    });
}

}  // namespace

// The service address is read here once; a strategy that already exists keeps its endpoint when
// the setting changes.
ClaudeClassificationStrategy::ClaudeClassificationStrategy()
    : ClaudeClassificationStrategy(Options{ServiceSettings::shared().languageModelURL}) {}

// The endpoint and key store are settled now, while a null history stays null and is looked up at
// each classification.
ClaudeClassificationStrategy::ClaudeClassificationStrategy(Options options)
    : m_endpoint(endpointFor(options.baseUrl)),
      m_keychain(options.keychain ? options.keychain : &KeychainHelper::shared()),
      m_history(options.history),
      m_requestTimeoutMs(options.requestTimeoutMs),
      m_retryPauseMs(options.retryPauseMs) {}

std::optional<QUrl> ClaudeClassificationStrategy::endpointFor(const std::optional<QString>& baseUrl) {
    return serviceEndpoint(baseUrl, QLatin1String(kMessagesPath));
}

// Sends only the last component of the path, and leaves the type identifier unused. The strategy
// is not captured by any callback, so it may be destroyed as soon as this returns.
void ClaudeClassificationStrategy::classifyWithDetails(const QString& path, const std::optional<QString>&,
                                                       const std::optional<DownloadMetadata>& metadata,
                                                       const std::optional<QString>& originUrl, QObject* receiver,
                                                       DetailsCompletion completion) {
    auto call = std::make_shared<Call>();
    call->receiver = receiver;
    call->done = std::move(completion);
    // Without an endpoint the answer is empty at once: neither the history nor the key store is
    // touched.
    if (!m_endpoint) {
        postToMainThread(call->receiver, [call] { call->done(ClassificationDetails{}); });
        return;
    }
    const QString fileName = NameText::fileName(path);
    CorrectionHistoryManager& history = m_history ? *m_history : CorrectionHistoryManager::shared();
    // The source is not known here, and score() treats two missing sources as equal. For a file
    // with the same extension, a past record without a source therefore scores 4 and one with a
    // source scores 1.
    const auto examples = history.relevantExamples(fileName, std::nullopt, kMaxExamples);
    call->endpoint = *m_endpoint;
    // The body must be finished before the key is loaded: metadata and originUrl are the caller's
    // references and may no longer exist when the callback runs.
    call->body = QByteArray::fromStdString(requestBody(buildUserMessage(fileName, metadata, originUrl, examples)).dump());
    call->timeoutMs = m_requestTimeoutMs;
    call->retryPauseMs = m_retryPauseMs;

    m_keychain->load(QLatin1String(KeychainHelper::kClaudeApiKeyAccount), receiver,
                     [call](std::optional<QString> key) {
                         // A missing or empty key is final: no request is sent and no retry is
                         // made.
                         if (!key || key->isEmpty()) {
                             call->done(ClassificationDetails{});
                             return;
                         }
                         call->apiKey = *key;
                         attempt(call, false);
                     });
}

void ClaudeClassificationStrategy::testConnection(const QString& apiKey, QObject* receiver,
                                                  std::function<void(bool)> done) {
    // Reads the address at the time of the call, so a changed setting can be tested without
    // building a new strategy.
    testConnection(ServiceSettings::shared().languageModelURL, apiKey, kTestTimeoutMs, receiver, std::move(done));
}

void ClaudeClassificationStrategy::testConnection(const std::optional<QString>& baseUrl, const QString& apiKey,
                                                  int timeoutMs, QObject* receiver,
                                                  std::function<void(bool)> done) {
    const QPointer<QObject> guard(receiver);
    const auto endpoint = endpointFor(baseUrl);
    if (!endpoint) {
        postToMainThread(guard, [done = std::move(done)] { done(false); });
        return;
    }
    // The short message and low token limit keep the test small, since the text of the reply is
    // never read.
    const Json body = {{"model", kModel},
                       {"max_tokens", kTestMaxTokens},
                       {"messages", Json::array({{{"role", "user"}, {"content", kTestMessage}}})}};
    QNetworkReply* reply = sharedNetworkAccess().post(messagesRequest(*endpoint, apiKey, timeoutMs),
                                                      QByteArray::fromStdString(body.dump()));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, done = std::move(done)] {
        reply->deleteLater();
        // A timeout or a refused connection leaves no status, which converts to 0 and so reports
        // false. There is no retry here.
        const bool accepted = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        if (guard) done(accepted);
    });
}

// Joined on the first call and kept for the life of the program, so the returned reference stays
// valid.
const QString& ClaudeClassificationStrategy::systemPrompt() {
    static const QString prompt = kSystemPromptLines.join(QLatin1Char('\n'));
    return prompt;
}

// Writes one labelled fact per line and leaves out the lines whose value is absent. The file name
// and extension lines are written in every case, even when the extension is empty.
QString ClaudeClassificationStrategy::buildUserMessage(const QString& fileName,
                                                       const std::optional<DownloadMetadata>& metadata,
                                                       const std::optional<QString>& originUrl,
                                                       const QList<CorrectionRecord>& examples) {
    QStringList lines;
    lines << QLatin1String("Filename: ") + fileName;
    lines << QLatin1String("Extension: ") + extensionAsWritten(fileName);
    if (metadata) {
        const DownloadMetadata& m = *metadata;
        if (m.duration) lines << QStringLiteral("Duration: %1 seconds").arg(*m.duration);
        if (m.bpm) lines << QStringLiteral("BPM: %1").arg(*m.bpm);
        if (m.key) lines << QLatin1String("Key: ") + *m.key;
        if (m.artist && !m.artist->isEmpty()) lines << QLatin1String("Artist: ") + *m.artist;
        if (m.title && !m.title->isEmpty()) lines << QLatin1String("Title: ") + *m.title;
        if (m.genre && !m.genre->isEmpty()) lines << QLatin1String("Genre tag: ") + *m.genre;
        if (!m.tags.isEmpty()) lines << QLatin1String("Tags: ") + m.tags.join(QLatin1String(", "));
        if (m.sampleRate) lines << QStringLiteral("Sample rate: %1 Hz").arg(*m.sampleRate);
        // One dimension alone says little, so both are required: 1920 and 1080 give "Resolution:
        // 1920x1080".
        if (m.width && m.height) lines << QStringLiteral("Resolution: %1x%2").arg(*m.width).arg(*m.height);
    }
    if (originUrl) lines << QLatin1String("Origin URL: ") + *originUrl;
    if (!examples.isEmpty()) {
        // The empty string becomes a blank line that sets the corrections apart from the facts
        // about this file.
        lines << QString() << QStringLiteral("User correction history (learn from these):");
        for (const CorrectionRecord& example : examples) {
            // All three values go into one arg() call, which replaces the markers in a single
            // pass. With chained calls, a file named "%2.wav" would have its own "%2" replaced by
            // the next value.
            QString line = QStringLiteral("- \"%1\" was classified as %2 but user corrected to %3")
                               .arg(example.filename, rawValue(example.originalPrediction),
                                    rawValue(example.correctedType));
            if (example.detectedSource)
                line += QStringLiteral(" (source: %1)").arg(rawValue(*example.detectedSource));
            lines << line;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// The instructions go in the separate system field, and the file's facts form the only user
// message. Json::array keeps messages a list even though it holds one object.
Json ClaudeClassificationStrategy::requestBody(const QString& userMessage) {
    return {{"model", kModel},
            {"max_tokens", kMaxTokens},
            {"system", toStd(systemPrompt())},
            {"messages", Json::array({{{"role", "user"}, {"content", toStd(userMessage)}}})}};
}

// Unwraps two layers: the service's envelope, then the JSON that the model wrote as text inside
// its first content block. An empty result tells attempt() that the try failed.
std::optional<ClassificationDetails> ClaudeClassificationStrategy::parseResponse(const QByteArray& body) {
    const Json json = parseJson(body);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto content = json.find("content");
    if (content == json.end() || !content->is_array() || content->empty()) return std::nullopt;
    // One element that is not an object rejects the whole reply, although only the first element
    // is read below.
    for (const Json& element : *content)
        if (!element.is_object()) return std::nullopt;
    // Indexing a const Json does not create missing entries, so this relies on the checks above
    // that content exists and is not empty.
    const auto text = json["content"][0].find("text");
    if (text == json["content"][0].end() || !text->is_string()) return std::nullopt;

    const auto found = extractJSON(*jsonString(*text));
    if (!found) return std::nullopt;
    const Json answer = parseJson(found->toUtf8());
    // extractJSON() also lets arrays through, so a reply such as ["SFX"] is turned away here.
    if (answer.is_discarded() || !answer.is_object()) return std::nullopt;

    const auto member = [&answer](const char* key) -> std::optional<QString> {
        const auto it = answer.find(key);
        return it == answer.end() ? std::nullopt : jsonString(*it);
    };
    ClassificationDetails details;
    // A reply without a type is still accepted, so its genre, mood and category are kept and no
    // retry follows.
    details.assetType = parseAssetType(member("assetType").value_or(QStringLiteral("Unknown")));
    details.genre = member("genre");
    details.mood = member("mood");
    details.sfxCategory = member("sfxCategory");
    return details;
}

// Finds the JSON in a reply that may have prose around it. In 'Sure: {"assetType": "VO"} ok' the
// braces sit at 6 and 24, so 24 - 6 + 1 = 19 characters are cut out and parsed again.
std::optional<QString> ClaudeClassificationStrategy::extractJSON(const QString& text) {
    const auto isJson = [](const QString& candidate) {
        const Json json = parseJson(candidate.toUtf8());
        return !json.is_discarded() && (json.is_object() || json.is_array());
    };
    if (isJson(text)) return text;
    const qsizetype open = text.indexOf(QLatin1Char('{'));
    // Taking the last brace keeps nested objects whole, but two separate objects in one text give
    // a piece that does not parse, and so no result.
    const qsizetype close = text.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close <= open) return std::nullopt;
    const QString piece = text.mid(open, close - open + 1);
    if (isJson(piece)) return piece;
    return std::nullopt;
}

// A word outside the known ones becomes unknown instead of failing the attempt.
AssetType ClaudeClassificationStrategy::parseAssetType(const QString& word) {
    return assetTypeFromModelWord(word).value_or(AssetType::unknown);
}

}  // namespace kestrune
