#pragma once

#include "core/AssetType.h"
#include "core/DetectedSource.h"
#include "core/JsonValues.h"
#include "platform/Result.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <variant>

namespace kestrune {

struct Config;

// One value of an event's data. JSON form: the bare value. Reading tries bool, then integer, then
// floating point, then string, so 3 reads back as an integer and 3.5 as a double.
using AnyCodableValue = std::variant<bool, std::int64_t, double, QString>;
using AnalyticsEventData = QMap<QString, AnyCodableValue>;

Json toJson(const AnyCodableValue& value);
// Fails with "Unsupported type" for null, arrays and objects.
Result<AnyCodableValue, QString> anyCodableValueFromJson(const Json& json);

// The catalogue of event types; no other type is ever sent.
namespace analytics_event_type {
inline constexpr char appLaunched[] = "app_launched";
inline constexpr char settingsSnapshot[] = "settings_snapshot";
inline constexpr char sessionSummary[] = "session_summary";
inline constexpr char featureToggled[] = "feature_toggled";
inline constexpr char errorOccurred[] = "error_occurred";
inline constexpr char fileSkipped[] = "file_skipped";
inline constexpr char onboardingStep[] = "onboarding_step";
inline constexpr char firstImportCompleted[] = "first_import_completed";
inline constexpr char appUpdated[] = "app_updated";
inline constexpr char downloadDetected[] = "download_detected";
inline constexpr char classificationCorrected[] = "classification_corrected";
inline constexpr char onboardingStarted[] = "onboarding_started";
inline constexpr char wizardCompleted[] = "wizard_completed";
inline constexpr char queueItemRetried[] = "queue_item_retried";
inline constexpr char fileImported[] = "file_imported";
inline constexpr char importFailed[] = "import_failed";
}  // namespace analytics_event_type

// One anonymous usage fact with the context it happened in. The id stays in the local queue and
// is never sent.
struct AnalyticsEvent {
    QUuid id;
    QString eventType;
    AnalyticsEventData eventData;
    QString appVersion;
    QString osVersion;
    QString locale;
    TimeStamp timestamp = 0;

    static constexpr char kUnknown[] = "unknown";

    // A new event (fresh id, now) in the default context unless given.
    static AnalyticsEvent make(const QString& eventType, AnalyticsEventData eventData = {},
                               std::optional<QString> appVersion = std::nullopt,
                               std::optional<QString> osVersion = std::nullopt,
                               std::optional<QString> locale = std::nullopt);
    static QString defaultAppVersion();  // "unknown" when the build carries none
    static QString defaultOsVersion();
    static QString defaultLocale();

    static AnalyticsEvent appLaunched();
    static AnalyticsEvent settingsSnapshot(const Config& config);
    static AnalyticsEvent sessionSummary(double sessionSeconds, int downloads, int imports, int errors);
    static AnalyticsEvent featureToggled(const QString& featureName, bool enabled);
    static AnalyticsEvent errorOccurred(const QString& errorType, const QString& context);
    static AnalyticsEvent fileSkipped(AssetType assetType, const QString& reason);
    static AnalyticsEvent onboardingStep(const QString& step, int stepIndex);
    static AnalyticsEvent firstImportCompleted(const std::optional<QString>& destination);
    static AnalyticsEvent appUpdated(const QString& fromVersion, const QString& toVersion);
    static AnalyticsEvent downloadDetected(const QString& sourceWebsite);
    static AnalyticsEvent classificationCorrected(AssetType originalType, AssetType correctedType,
                                                  std::optional<DetectedSource> source);
    static AnalyticsEvent onboardingStarted();
    static AnalyticsEvent wizardCompleted(const QString& languageChosen, bool musicClassify, bool sfxSubfolders,
                                          bool autoStart, bool analyticsOptIn);
    static AnalyticsEvent queueItemRetried();
    // Only the host of the origin URL is sent: its path and query can carry access tokens.
    static AnalyticsEvent fileImported(AssetType assetType, const std::optional<QString>& originUrl,
                                       bool hadSubfolder, const std::optional<QString>& targetProjectName);
    // Reads the file's size itself (0 when it cannot).
    static AnalyticsEvent importFailed(const QString& filePath, const std::optional<QString>& destination,
                                       const QString& error);
};

// "2024-05-01T09:30:00Z": UTC, whole seconds (the fraction is dropped).
QString analyticsTimestamp(TimeStamp time);
std::optional<TimeStamp> analyticsTimestampFromString(const QString& text);
// The host of a URL, lower-cased; "unknown" when there is none.
QString originHost(const std::optional<QString>& url);

// The queue file's form; reading needs all seven keys. The error tells where and why.
OrderedJson toJson(const AnalyticsEvent& event);
Result<AnalyticsEvent, QString> analyticsEventFromJson(const Json& json);

}  // namespace kestrune
