#pragma once

#include "classify/CorrectionRecord.h"
#include "classify/DetailedClassificationStrategy.h"
#include "core/JsonValues.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

namespace kestrune {

class CorrectionHistoryManager;
class KeychainHelper;

// Asks the language-model service (the Messages API) what a file is, from its name, media facts,
// origin and the user's past corrections. Holds no state between calls: the key is read afresh
// from the key store for every file, and a request in flight keeps what it needs, so the strategy
// may be dropped while one is under way. Main thread only; the network is never waited on.
class ClaudeClassificationStrategy : public DetailedClassificationStrategy {
public:
    static constexpr char kMessagesPath[] = "/v1/messages";
    static constexpr char kModel[] = "claude-haiku-4-5-20251001";
    static constexpr char kApiVersion[] = "2023-06-01";
    static constexpr int kMaxTokens = 200;
    static constexpr int kTestMaxTokens = 10;
    static constexpr char kTestMessage[] = "Respond with: ok";
    static constexpr int kRequestTimeoutMs = 15'000;
    static constexpr int kTestTimeoutMs = 10'000;
    static constexpr int kRetryPauseMs = 500;
    static constexpr int kMaxExamples = 8;

    struct Options {
        std::optional<QString> baseUrl;               // nothing: the service is off
        KeychainHelper* keychain = nullptr;           // nullptr: the shared helper
        CorrectionHistoryManager* history = nullptr;  // nullptr: the shared history
        int requestTimeoutMs = kRequestTimeoutMs;
        int retryPauseMs = kRetryPauseMs;
    };

    // The service from services.json, the shared key store and history.
    ClaudeClassificationStrategy();
    explicit ClaudeClassificationStrategy(Options options);

    // Every failure (service off, no key, transport, status, unparsable answer, twice) answers
    // unknown with no texts. `receiver` must be a live main-thread object.
    void classifyWithDetails(const QString& path, const std::optional<QString>& uti,
                             const std::optional<DownloadMetadata>& metadata,
                             const std::optional<QString>& originUrl, QObject* receiver,
                             DetailsCompletion completion) override;

    // Whether the service accepts `apiKey`: true only for status 200. `done` runs on the main thread.
    static void testConnection(const QString& apiKey, QObject* receiver, std::function<void(bool)> done);
    static void testConnection(const std::optional<QString>& baseUrl, const QString& apiKey, int timeoutMs,
                               QObject* receiver, std::function<void(bool)> done);

    // "<base>/v1/messages"; nothing when the base is unusable. The key travels in a header, so the
    // base must be https, or http to a loopback address.
    static std::optional<QUrl> endpointFor(const std::optional<QString>& baseUrl);

    static const QString& systemPrompt();
    static QString buildUserMessage(const QString& fileName, const std::optional<DownloadMetadata>& metadata,
                                    const std::optional<QString>& originUrl,
                                    const QList<CorrectionRecord>& examples);
    static Json requestBody(const QString& userMessage);
    // Nothing when the answer holds no usable JSON object (the attempt failed).
    static std::optional<ClassificationDetails> parseResponse(const QByteArray& body);
    static std::optional<QString> extractJSON(const QString& text);
    static AssetType parseAssetType(const QString& word);

private:
    std::optional<QUrl> m_endpoint;
    KeychainHelper* m_keychain;
    CorrectionHistoryManager* m_history;
    int m_requestTimeoutMs;
    int m_retryPauseMs;
};

}  // namespace kestrune
