/*
 * Asks a language model for the asset type, first through a local HTTP daemon and then through a
 * Python script. classify waits for thermal admission, isRunning answers from a cached health
 * check or makes a new one, and viaDaemon posts the request; if the daemon is down or gives no
 * usable type, ensureModelLoaded finds the model folder and withScript runs the script on a pool
 * thread. Daemon and script replies both become an Answer through the same parser. The helpers
 * share one State, kept alive by shared pointers in their callbacks, and its changing fields
 * belong to the main thread. A chain that runs out of options ends in the unknown type.
 */
#include "classify/MLXClassificationStrategy.h"

#include "classify/ModelManager.h"
#include "classify/ModelTypeWords.h"
#include "classify/NameText.h"
#include "classify/SharedNetworkAccess.h"
#include "core/ThermalManager.h"
#include "platform/MainThread.h"
#include "platform/ProcessRunner.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QThreadPool>
#include <QUrl>

namespace kestrune {

using Answer = MLXClassificationStrategy::ClassificationResult;

// Held by shared_ptr so that callbacks still in flight can use it after the strategy object is
// gone. The fields above the thread note are set in the constructor and only read afterwards,
// which is what lets pool threads read the timeout and the managers.
struct MLXClassificationStrategy::State {
    std::shared_ptr<ModelManager> modelManager;
    std::shared_ptr<ThermalManager> thermalManager;
    std::shared_ptr<SettingsSource> settings;
    std::optional<QString> modelName;
    QString daemonBaseUrl;
    double daemonCheckInterval = kDefaultDaemonCheckInterval;
    double thermalTimeoutSeconds = kThermalTimeoutSeconds;
    int scriptTimeoutMs = kScriptTimeoutMs;

    // Main thread only.
    std::optional<QString> modelPath;
    // Set together with modelPath after a successful lookup; later calls then reuse that path
    // without asking the manager again.
    bool isModelLoaded = false;
    // Empty means that the next isRunning must ask the daemon, whatever cachedDaemonRunning says.
    std::optional<TimeStamp> lastDaemonCheck;
    bool cachedDaemonRunning = false;

    // An explicit name from the options wins, then the current settings snapshot, then the
    // built-in default. The snapshot is taken per call, so the name is as fresh as the lookup that
    // asks for it.
    QString currentModelName() const {
        if (modelName) return *modelName;
        if (settings) return settings->snapshot()->mlxModelName;
        return Config::defaultValue().mlxModelName;
    }
};

namespace {

using State = MLXClassificationStrategy::State;
using StatePtr = std::shared_ptr<State>;
using DaemonStatus = MLXClassificationStrategy::DaemonStatus;

// With redirects left to the caller, a 3xx reply arrives as a plain status and falls into the "not
// 200" branches instead of sending the request to another address.
QNetworkRequest daemonRequest(const QString& url, int timeoutMs) {
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// Text of a child's output; nothing when it is not UTF-8.
std::optional<QString> utf8Text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Makes one health request and reports through done, unless the receiver has been destroyed by the
// time the reply finishes; then done is not called.
void checkHealth(const StatePtr& state, QObject* receiver, std::function<void(DaemonStatus)> done) {
    QNetworkReply* reply = sharedNetworkAccess().get(
        daemonRequest(state->daemonBaseUrl + QLatin1String("/health"), MLXClassificationStrategy::kHealthTimeoutMs));
    const QPointer<QObject> guard(receiver);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, done = std::move(done)] {
        // Deletion is deferred because this code runs inside a signal of the reply and still reads
        // from it below.
        reply->deleteLater();
        DaemonStatus status;
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status attribute means that no HTTP response came, for instance a refused connection
        // or a timeout, so the network error text is the useful message.
        if (!code.isValid()) {
            status.error = reply->errorString();
        } else if (code.toInt() != 200) {
            status.error = QStringLiteral("Bad response");
        } else {
            // A 200 alone counts as running. A body that is not a JSON object leaves the model
            // flags at their defaults but does not turn the daemon off.
            status.running = true;
            const Json body = parseJson(reply->readAll());
            if (!body.is_discarded() && body.is_object()) {
                // A missing key and a value that is not a boolean both read as false.
                const auto flag = [&body](const char* key) {
                    const auto it = body.find(key);
                    return it != body.end() && jsonBool(*it).value_or(false);
                };
                status.modelLoaded = flag("model_loaded");
                status.modelLoading = flag("model_loading");
                // An error text may stand beside running = true: the daemon answers, but reports a
                // problem of its own.
                if (const auto it = body.find("error"); it != body.end()) status.error = jsonString(*it);
            }
        }
        if (guard) done(status);
    });
}

// Limits health requests to one per interval once an answer is known. A negative answer is cached
// as well, so while the daemon is down the following files go to the script without a new request.
void isRunning(const StatePtr& state, QObject* receiver, std::function<void(bool)> done) {
    // The bound is exclusive: with an interval of 30 and an answer at 100, a call at 129 uses the
    // cache and one at 130 asks again.
    if (state->lastDaemonCheck && now() - *state->lastDaemonCheck < state->daemonCheckInterval) {
        postToMainThread(QPointer<QObject>(receiver), [done = std::move(done), running = state->cachedDaemonRunning] {
            done(running);
        });
        return;
    }
    checkHealth(state, receiver, [state, done = std::move(done)](DaemonStatus status) {
        // The time is taken when the answer arrives, not when the request starts, so a slow check
        // does not shorten the life of its own result.
        state->lastDaemonCheck = now();
        state->cachedDaemonRunning = status.running;
        done(status.running);
    });
}

// Posts one classification and turns each outcome into an Answer, with failures in its error
// field, so the caller has a single value to test and no separate error path.
void viaDaemon(const StatePtr& state, const QString& fileName, const std::optional<DownloadMetadata>& metadata,
               const std::optional<QString>& originUrl, QObject* receiver, std::function<void(Answer)> done) {
    QNetworkRequest request =
        daemonRequest(state->daemonBaseUrl + QLatin1String("/classify"), MLXClassificationStrategy::kClassifyTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const Json body = MLXClassificationStrategy::daemonRequestBody(fileName, metadata, originUrl);
    QNetworkReply* reply = sharedNetworkAccess().post(request, QByteArray::fromStdString(body.dump()));
    const QPointer<QObject> guard(receiver);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, guard, done = std::move(done)] {
        reply->deleteLater();
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        Answer result;
        if (!code.isValid()) {
            // The daemon went away: ask its health again for the next file.
            state->cachedDaemonRunning = false;
            // Clearing the time is what forces the new check; with the flag alone, isRunning would
            // go on serving "not running" until the interval ended. An HTTP error status leaves
            // the cache alone, since the daemon did reply.
            state->lastDaemonCheck.reset();
            result = Answer::failure(reply->errorString());
        } else if (code.toInt() != 200) {
            result = Answer::failure(QStringLiteral("HTTP %1").arg(code.toInt()));
        } else {
            result = Answer::from(reply->readAll()).value_or(Answer::failure(QStringLiteral("Parse error")));
        }
        if (guard) done(result);
    });
}

// Reports whether a usable model folder is known. The model name is read before the task starts,
// on the calling thread, and the folder found comes back by posting, because pool threads must not
// touch modelPath or isModelLoaded.
void ensureModelLoaded(const StatePtr& state, QObject* receiver, std::function<void(bool)> done) {
    const QPointer<QObject> guard(receiver);
    if (state->isModelLoaded && state->modelPath) {
        postToMainThread(guard, [done = std::move(done)] { done(true); });
        return;
    }
    // The manager starts interpreters and waits for them: off the main thread.
    QThreadPool::globalInstance()->start([state, guard, name = state->currentModelName(), done = std::move(done)] {
        const std::shared_ptr<ModelManager> manager = state->modelManager;
        std::optional<QString> folder;
        // The checks build on one another: MLX has to be installed, then the model has to exist,
        // then its folder has to validate. A failure at one of them leaves folder empty.
        if (manager->installMLX()) {
            const QString candidate = manager->modelPath(name);
            if (manager->modelExists(name) && manager->validateModelPath(candidate)) folder = candidate;
        }
        postToMainThread(guard, [state, folder, done] {
            // A failure stores nothing, so the next file repeats the whole lookup instead of
            // inheriting the negative result.
            if (folder) {
                state->modelPath = folder;
                state->isModelLoaded = true;
            }
            done(folder.has_value());
        });
    });
}

// Blocks until the script ends or times out, so it belongs on a pool thread. The model path comes
// as an argument because the field in State may be read on the main thread only.
Answer runScript(const StatePtr& state, const QString& fileName, const QString& metadataJson,
                  const QString& modelPath) {
    const std::shared_ptr<ModelManager> manager = state->modelManager;
    const QString script = manager->classifierScriptPath();
    if (!QFileInfo::exists(script)) return Answer::failure(QStringLiteral("Classifier script not found"));
    const auto python = manager->findPythonWithMLX();
    if (!python) return Answer::failure(QStringLiteral("Python with MLX not found"));

    const ProcessResult run = ProcessRunner::run(
        *python,
        {script, QStringLiteral("--model-path"), modelPath, QStringLiteral("--filename"), fileName,
         QStringLiteral("--metadata"), metadataJson, QStringLiteral("--max-tokens"),
         QString::number(MLXClassificationStrategy::kMaxTokens)},
        state->scriptTimeoutMs);
    // No result means that the process did not start or did not finish in time; a script that ran
    // and failed is handled further down by its exit code.
    if (!run) {
        return Answer::failure(run.error() == ProcessError::failedToStart ? QStringLiteral("The script could not be started")
                                                                          : QStringLiteral("The script timed out"));
    }
    const std::optional<QString> output = utf8Text(run->standardOutput);
    // The exit status is judged before the output, so JSON printed by a script that then failed is
    // not used. If stderr is empty or not UTF-8, the general message stands in for it.
    if (run->crashed || run->exitCode != 0) {
        const QString errorText = utf8Text(run->standardError).value_or(QString());
        return Answer::failure(errorText.isEmpty() ? QStringLiteral("Script failed") : errorText);
    }
    // Output that is not UTF-8 is nullopt and passes this test; it then becomes an empty string,
    // which is no JSON object, and ends as "Parse error".
    if (output && output->isEmpty()) return Answer::failure(QStringLiteral("No output from script"));
    const QString json = MLXClassificationStrategy::extractScriptJSON(output.value_or(QString()));
    return Answer::from(json.toUtf8()).value_or(Answer::failure(QStringLiteral("Parse error")));
}

void withScript(const StatePtr& state, const QString& fileName, const std::optional<DownloadMetadata>& metadata,
                const std::optional<QString>& originUrl, const QString& modelPath, QObject* receiver,
                std::function<void(Answer)> done) {
    // The metadata is turned into text before the task starts, so the worker needs nothing but
    // strings and the shared state.
    const QString metadataJson =
        QString::fromStdString(MLXClassificationStrategy::metadataObject(metadata, originUrl).dump());
    const QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([state, fileName, metadataJson, modelPath, guard, done = std::move(done)] {
        Answer result = runScript(state, fileName, metadataJson, modelPath);
        postToMainThread(guard, [done, result = std::move(result)] { done(result); });
    });
}

}  // namespace

// Gives nullopt only when the data is not a JSON object. Missing members keep their defaults, so
// {} parses into an Answer with no recognised type, and judging that is left to the caller.
std::optional<Answer> Answer::from(const QByteArray& data) {
    const Json json = parseJson(data);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    // The returned pointer leads into json and is valid only while that local lives; the values
    // are converted below before it goes.
    const auto member = [&json](const char* key) -> const Json* {
        const auto it = json.find(key);
        return it == json.end() ? nullptr : &*it;
    };
    ClassificationResult result;
    // assetType is a plain string and not an optional, so the type test must come before the
    // dereference; the optional members can take the result of jsonString as it is.
    if (const Json* value = member("assetType"); value && value->is_string()) result.assetType = *jsonString(*value);
    if (const Json* value = member("genre")) result.genre = jsonString(*value);
    if (const Json* value = member("mood")) result.mood = jsonString(*value);
    if (const Json* value = member("error")) result.error = jsonString(*value);
    if (const Json* value = member("processing_time_ms"); value && value->is_number_integer())
        result.processingTimeMs = jsonInteger(*value);
    return result;
}

// The type keeps its default and the error is set, which is enough for the daemon branch of
// classify to fall back to the script.
Answer Answer::failure(const QString& error) {
    ClassificationResult result;
    result.error = error;
    return result;
}

MLXClassificationStrategy::MLXClassificationStrategy() : MLXClassificationStrategy(Options()) {}

MLXClassificationStrategy::MLXClassificationStrategy(Options options) : m_state(std::make_shared<State>()) {
    // Both managers get a default object when none is passed, so the helpers use them without a
    // null test. settings may stay null, and currentModelName allows for that.
    m_state->modelManager = options.modelManager ? std::move(options.modelManager) : std::make_shared<ModelManager>();
    m_state->thermalManager =
        options.thermalManager ? std::move(options.thermalManager) : std::make_shared<ThermalManager>();
    m_state->settings = std::move(options.settings);
    m_state->modelName = std::move(options.modelName);
    // No slash at the end: the request helpers append paths that begin with one.
    m_state->daemonBaseUrl = QStringLiteral("http://%1:%2").arg(options.daemonHost).arg(options.daemonPort);
    m_state->daemonCheckInterval = options.daemonCheckInterval;
    m_state->thermalTimeoutSeconds = options.thermalTimeoutSeconds;
    m_state->scriptTimeoutMs = options.scriptTimeoutMs;
}

// Chains the steps as callbacks, and along each path the completion runs at most once: after a
// refused admission, after a daemon answer, or after the script route. If the receiver disappears
// on the way the chain stops without a result.
void MLXClassificationStrategy::classify(const QString& path, const std::optional<QString>&,
                                         const std::optional<DownloadMetadata>& metadata,
                                         const std::optional<QString>& originUrl, QObject* receiver,
                                         Completion completion) {
    const StatePtr state = m_state;
    const QPointer<QObject> guard(receiver);
    // The model is given the last path component; the folder the file lies in is not part of the
    // request.
    const QString fileName = NameText::fileName(path);
    // Shared because the daemon branch and the script branch both hold the completion, though only
    // one of them gets to call it.
    auto done = std::make_shared<Completion>(std::move(completion));

    // Used from two places below, when no daemon runs and when its answer is not usable, so both
    // follow the same route.
    const auto tryScript = [state, guard, fileName, metadata, originUrl, done] {
        if (!guard) return;
        ensureModelLoaded(state, guard, [state, guard, fileName, metadata, originUrl, done](bool ready) {
            if (!ready || !state->modelPath) {
                (*done)(AssetType::unknown);
                return;
            }
            withScript(state, fileName, metadata, originUrl, *state->modelPath, guard, [done](Answer result) {
                (*done)(parseAssetType(result.assetType).value_or(AssetType::unknown));
            });
        });
    };

    // Admission comes before the health check, the request and the script, so a device that stays
    // too hot past the timeout starts none of them.
    state->thermalManager->waitUntilCanProcess(
        state->thermalTimeoutSeconds, receiver,
        [state, guard, fileName, metadata, originUrl, done, tryScript](bool admitted) {
            if (!admitted) {
                (*done)(AssetType::unknown);
                return;
            }
            isRunning(state, guard, [state, guard, fileName, metadata, originUrl, done, tryScript](bool running) {
                if (!running) {
                    tryScript();
                    return;
                }
                viaDaemon(state, fileName, metadata, originUrl, guard, [done, tryScript](Answer result) {
                    const auto type = parseAssetType(result.assetType);
                    // Both conditions count: {"assetType": "sfx", "error": "busy"} names a type
                    // but still goes to the script, as does a word that parseAssetType does not
                    // know.
                    if (!result.error && type)
                        (*done)(*type);
                    else
                        tryScript();
                });
            });
        });
}

// May answer from the cache, so the result can be as old as the check interval.
void MLXClassificationStrategy::isDaemonRunning(QObject* receiver, std::function<void(bool)> done) {
    isRunning(m_state, receiver, std::move(done));
}

// Sends a request on each call and neither reads nor updates the cache that isRunning keeps.
void MLXClassificationStrategy::checkDaemonHealth(QObject* receiver, std::function<void(DaemonStatus)> done) {
    checkHealth(m_state, receiver, std::move(done));
}

// Absent values are left out instead of written as null: a BPM of 120 and nothing else gives
// {"bpm":120}. Starting from an empty object matters for the script, which then receives {} and
// not null when there is nothing to tell.
Json MLXClassificationStrategy::metadataObject(const std::optional<DownloadMetadata>& metadata,
                                               const std::optional<QString>& originUrl) {
    Json object = Json::object();
    if (metadata) {
        const DownloadMetadata& m = *metadata;
        if (m.title) object["title"] = toStd(*m.title);
        if (m.artist) object["artist"] = toStd(*m.artist);
        if (m.genre) object["genre"] = toStd(*m.genre);
        if (!m.tags.isEmpty()) object["tags"] = toJsonArray(m.tags);
        if (m.duration) object["duration"] = *m.duration;
        if (m.bpm) object["bpm"] = *m.bpm;
        if (m.key) object["key"] = toStd(*m.key);
    }
    if (originUrl) object["originUrl"] = toStd(*originUrl);
    return object;
}

Json MLXClassificationStrategy::daemonRequestBody(const QString& fileName,
                                                  const std::optional<DownloadMetadata>& metadata,
                                                  const std::optional<QString>& originUrl) {
    Json body = {{"filename", toStd(fileName)}, {"max_tokens", kMaxTokens}};
    Json object = metadataObject(metadata, originUrl);
    // The key is dropped when there is nothing to send, while the script is given an empty object
    // in that case.
    if (!object.empty()) body["metadata"] = std::move(object);
    return body;
}

// Cuts the JSON object out of a model's free text in two steps, first by code fence and then by
// braces. It does not check the result; text without an object comes back as it is and fails later
// in Answer::from.
QString MLXClassificationStrategy::extractScriptJSON(const QString& output) {
    static const QString fence = QStringLiteral("```");
    static const QString jsonFence = QStringLiteral("```json");
    QString text = output.trimmed();
    // The longer fence is looked for first because the plain one matches it too and would leave
    // the word "json" at the front of the text.
    if (const qsizetype open = text.indexOf(jsonFence); open >= 0) {
        const qsizetype start = open + jsonFence.size();
        // Without a closing fence the text stays whole, and the brace step still gets its chance
        // at a reply that was cut short.
        if (const qsizetype close = text.indexOf(fence, start); close >= 0) text = text.mid(start, close - start).trimmed();
    } else if (const qsizetype first = text.indexOf(fence); first >= 0) {
        const qsizetype start = first + fence.size();
        if (const qsizetype close = text.indexOf(fence, start); close >= 0) text = text.mid(start, close - start).trimmed();
    }
    // First opening to last closing brace keeps nested objects whole: Answer: {"a":{"b":1}} done
    // becomes {"a":{"b":1}}.
    const qsizetype open = text.indexOf(QLatin1Char('{'));
    const qsizetype close = text.lastIndexOf(QLatin1Char('}'));
    if (open >= 0 && close > open) text = text.mid(open, close - open + 1);
    return text;
}

// An unknown word gives nullopt, which classify reads in two ways: after the daemon it leads to
// the script, after the script it becomes the unknown type.
std::optional<AssetType> MLXClassificationStrategy::parseAssetType(const QString& word) {
    return assetTypeFromModelWord(word);
}

}  // namespace kestrune
