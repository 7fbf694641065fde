#pragma once

#include "classify/ClassificationStrategy.h"
#include "core/JsonValues.h"
#include "core/SettingsSource.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace kestrune {

class ModelManager;
class ThermalManager;

// Asks a language model on this machine: first a local classification daemon over plain HTTP on
// the loopback address, then a classifier script run once per file with python3. Waits for the
// thermal gate before any work. Never installs or downloads anything: without a ready model the
// answer is unknown. Main thread only; requests and the script are awaited without blocking it,
// and a call in flight keeps what it needs, so the strategy may be dropped meanwhile.
class MLXClassificationStrategy : public ClassificationStrategy {
public:
    static constexpr char kDefaultDaemonHost[] = "127.0.0.1";
    static constexpr int kDefaultDaemonPort = 17891;
    static constexpr double kDefaultDaemonCheckInterval = 30.0;  // seconds a health answer is reused
    static constexpr double kThermalTimeoutSeconds = 10.0;
    static constexpr int kHealthTimeoutMs = 1'000;
    static constexpr int kClassifyTimeoutMs = 30'000;
    static constexpr int kScriptTimeoutMs = 120'000;
    static constexpr int kMaxTokens = 150;

    // The answer of the daemon's health check.
    struct DaemonStatus {
        bool running = false;
        bool modelLoaded = false;
        bool modelLoading = false;
        std::optional<QString> error;
    };

    // The answer of the daemon or the script.
    struct ClassificationResult {
        QString assetType = QStringLiteral("Unknown");
        std::optional<QString> genre;
        std::optional<QString> mood;
        std::optional<QString> error;
        std::optional<std::int64_t> processingTimeMs;

        // Nothing unless the bytes are a JSON object; members of another kind count as absent.
        static std::optional<ClassificationResult> from(const QByteArray& data);
        static ClassificationResult failure(const QString& error);
    };

    struct Options {
        std::shared_ptr<ModelManager> modelManager;      // null: a manager of the user's folders
        std::shared_ptr<ThermalManager> thermalManager;  // null: a gate of its own
        std::shared_ptr<SettingsSource> settings;        // where the model name is read; null: defaults
        std::optional<QString> modelName;                // overrides the settings' model name
        QString daemonHost = QString::fromLatin1(kDefaultDaemonHost);
        int daemonPort = kDefaultDaemonPort;
        double daemonCheckInterval = kDefaultDaemonCheckInterval;
        double thermalTimeoutSeconds = kThermalTimeoutSeconds;
        int scriptTimeoutMs = kScriptTimeoutMs;
    };

    MLXClassificationStrategy();
    explicit MLXClassificationStrategy(Options options);

    void classify(const QString& path, const std::optional<QString>& uti,
                  const std::optional<DownloadMetadata>& metadata, const std::optional<QString>& originUrl,
                  QObject* receiver, Completion completion) override;

    // The cached health answer while it is fresh, else a new check.
    void isDaemonRunning(QObject* receiver, std::function<void(bool)> done);
    // Always asks the daemon.
    void checkDaemonHealth(QObject* receiver, std::function<void(DaemonStatus)> done);

    // The metadata both the daemon and the script receive; only present fields.
    static Json metadataObject(const std::optional<DownloadMetadata>& metadata,
                               const std::optional<QString>& originUrl);
    static Json daemonRequestBody(const QString& fileName, const std::optional<DownloadMetadata>& metadata,
                                  const std::optional<QString>& originUrl);
    // The JSON text inside the script's output: a fenced block, else the first "{" to the last "}".
    static QString extractScriptJSON(const QString& output);
    // Nothing for a word it does not know ("footage" included); "unknown" is known.
    static std::optional<AssetType> parseAssetType(const QString& word);

    // Settings and caches, shared with the calls in flight.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace kestrune
