/*
 * Builds usage events and converts them to and from the JSON of the queue file. The named
 * factories go through make(), which adds a fresh id, the current time and the default version,
 * system and locale, so a factory supplies just an event type and its data. A value's variant
 * alternative decides its JSON type, which is why counts are cast to std::int64_t. toJson() and
 * analyticsEventFromJson() must agree on keys and timestamp form, because the reader refuses an
 * event that lacks one of them.
 */
#include "core/AnalyticsEvent.h"

#include "Version.h"
#include "core/Config.h"
#include "core/FolderTemplate.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

#include <cmath>

namespace kestrune {

namespace {

constexpr double kBytesPerMegabyte = 1048576.0;

template <typename T>
Result<T, QString> fail(QString why) {
    return Result<T, QString>::failure(std::move(why));
}

// The extension after the last dot of the file name; none for ".hidden" or "name.".
QString fileExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    // The dot is at 0 for ".hidden" and at -1 when there is none, so both give an empty text;
    // "clip.tar.gz" gives "gz".
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

// An empty string counts as a value and passes through; only an absent one becomes "unknown".
QString orUnknown(const std::optional<QString>& text) {
    return text ? *text : QString::fromLatin1(AnalyticsEvent::kUnknown);
}

}  // namespace

Json toJson(const AnyCodableValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            // Text is the one alternative that needs converting; the others become a JSON boolean
            // or number as they are. The test is made at compile time, so each alternative
            // instantiates just its own branch.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, QString>)
                return toStd(v);
            else
                return v;
        },
        value);
}

Result<AnyCodableValue, QString> anyCodableValueFromJson(const Json& json) {
    if (json.is_boolean()) return AnyCodableValue(json.get<bool>());
    // is_number() is true for integers too, so this attempt must come before the floating-point
    // one, or 3 would read back as 3.0.
    if (auto integer = jsonInteger(json)) return AnyCodableValue(*integer);
    if (json.is_number()) return AnyCodableValue(json.get<double>());
    if (json.is_string()) return AnyCodableValue(fromStd(json.get<std::string>()));
    return fail<AnyCodableValue>("Unsupported type");
}

QString analyticsTimestamp(TimeStamp time) {
    // floor() rounds towards the past even before 1970: -0.5 becomes -1, where a bare cast would
    // give 0. The Z in the format is literal text, correct only because the value is built in UTC.
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(time)), Qt::UTC)
        .toString("yyyy-MM-ddTHH:mm:ssZ");
}

std::optional<TimeStamp> analyticsTimestampFromString(const QString& text) {
    // Qt::ISODate alone would also take a bare date, or a time without a zone, which it reads as
    // local time. The pattern therefore demands the full form with a zone first. It checks the
    // shape only: month 13 passes here and is caught by isValid() below. An offset is honoured, so
    // 11:30:00+02:00 gives the same time as 09:30:00Z.
    static const QRegularExpression form(
        R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)");
    if (!form.match(text).hasMatch()) return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid()) return std::nullopt;
    return static_cast<TimeStamp>(parsed.toSecsSinceEpoch());
}

QString originHost(const std::optional<QString>& url) {
    if (!url) return AnalyticsEvent::kUnknown;
    // QUrl finds a host only after a scheme or a double slash, so "example.com/a" is all path and
    // ends up as "unknown".
    const QString host = QUrl(url->trimmed()).host();
    return host.isEmpty() ? QString::fromLatin1(AnalyticsEvent::kUnknown) : host;
}

AnalyticsEvent AnalyticsEvent::make(const QString& eventType, AnalyticsEventData eventData,
                                    std::optional<QString> appVersion, std::optional<QString> osVersion,
                                    std::optional<QString> locale) {
    AnalyticsEvent event;
    event.id = newUuid();
    event.eventType = eventType;
    event.eventData = std::move(eventData);
    // Only an absent argument selects the default; an empty string passed on purpose is kept. The
    // same holds for the next two fields.
    event.appVersion = appVersion ? *appVersion : defaultAppVersion();
    event.osVersion = osVersion ? *osVersion : defaultOsVersion();
    event.locale = locale ? *locale : defaultLocale();
    event.timestamp = now();
    return event;
}

QString AnalyticsEvent::defaultAppVersion() {
    const QString version = QString::fromLatin1(kAppVersion);
    return version.isEmpty() ? QString::fromLatin1(kUnknown) : version;
}

QString AnalyticsEvent::defaultOsVersion() {
    return QSysInfo::prettyProductName();
}

QString AnalyticsEvent::defaultLocale() {
    return QLocale::system().name();
}

AnalyticsEvent AnalyticsEvent::appLaunched() {
    return make(analytics_event_type::appLaunched);
}

// An event value cannot hold a list, so the selected NLEs are joined with commas into one text,
// which is empty when none is selected.
AnalyticsEvent AnalyticsEvent::settingsSnapshot(const Config& config) {
    return make(analytics_event_type::settingsSnapshot,
                {{"selected_nles", config.selectedNLEs.join(',')},
                 {"folder_preset", rawValue(config.folderStructurePreset)},
                 {"music_classify", config.useGenreMoodDetection},
                 {"sfx_subfolders", config.useSfxSubfolders},
                 {"auto_start", config.startAtLogin}});
}

AnalyticsEvent AnalyticsEvent::sessionSummary(double sessionSeconds, int downloads, int imports, int errors) {
    // Counts full minutes, so 179 seconds gives 2. A negative duration, possible when the clock is
    // set back during a session, becomes 0.
    const auto minutes = static_cast<std::int64_t>(std::max(0.0, std::floor(sessionSeconds / 60.0)));
    return make(analytics_event_type::sessionSummary,
                {{"duration_minutes", minutes},
                 {"downloads_count", std::int64_t(downloads)},
                 {"imports_count", std::int64_t(imports)},
                 {"errors_count", std::int64_t(errors)}});
}

AnalyticsEvent AnalyticsEvent::featureToggled(const QString& featureName, bool enabled) {
    return make(analytics_event_type::featureToggled, {{"feature_name", featureName}, {"enabled", enabled}});
}

AnalyticsEvent AnalyticsEvent::errorOccurred(const QString& errorType, const QString& context) {
    return make(analytics_event_type::errorOccurred, {{"error_type", errorType}, {"context", context}});
}

AnalyticsEvent AnalyticsEvent::fileSkipped(AssetType assetType, const QString& reason) {
    return make(analytics_event_type::fileSkipped, {{"asset_type", rawValue(assetType)}, {"reason", reason}});
}

AnalyticsEvent AnalyticsEvent::onboardingStep(const QString& step, int stepIndex) {
    return make(analytics_event_type::onboardingStep, {{"step", step}, {"step_index", std::int64_t(stepIndex)}});
}

AnalyticsEvent AnalyticsEvent::firstImportCompleted(const std::optional<QString>& destination) {
    return make(analytics_event_type::firstImportCompleted, {{"destination", orUnknown(destination)}});
}

AnalyticsEvent AnalyticsEvent::appUpdated(const QString& fromVersion, const QString& toVersion) {
    return make(analytics_event_type::appUpdated, {{"from_version", fromVersion}, {"to_version", toVersion}});
}

// Only the website varies: asset_type is fixed at "unknown" and file_extension at an empty text,
// yet both keys are present in the data.
AnalyticsEvent AnalyticsEvent::downloadDetected(const QString& sourceWebsite) {
    return make(analytics_event_type::downloadDetected,
                {{"source_website", sourceWebsite}, {"asset_type", QString::fromLatin1(kUnknown)},
                 {"file_extension", QString()}});
}

// An absent source is recorded as DetectedSource::unknown, so the data does not tell the two
// apart.
AnalyticsEvent AnalyticsEvent::classificationCorrected(AssetType originalType, AssetType correctedType,
                                                       std::optional<DetectedSource> source) {
    return make(analytics_event_type::classificationCorrected,
                {{"original_type", rawValue(originalType)},
                 {"corrected_type", rawValue(correctedType)},
                 {"source", rawValue(source.value_or(DetectedSource::unknown))}});
}

AnalyticsEvent AnalyticsEvent::onboardingStarted() {
    return make(analytics_event_type::onboardingStarted);
}

AnalyticsEvent AnalyticsEvent::wizardCompleted(const QString& languageChosen, bool musicClassify, bool sfxSubfolders,
                                               bool autoStart, bool analyticsOptIn) {
    return make(analytics_event_type::wizardCompleted,
                {{"language_chosen", languageChosen},
                 {"music_classify", musicClassify},
                 {"sfx_subfolders", sfxSubfolders},
                 {"auto_start", autoStart},
                 {"analytics_opt_in", analyticsOptIn}});
}

AnalyticsEvent AnalyticsEvent::queueItemRetried() {
    return make(analytics_event_type::queueItemRetried);
}

AnalyticsEvent AnalyticsEvent::fileImported(AssetType assetType, const std::optional<QString>& originUrl,
                                            bool hadSubfolder, const std::optional<QString>& targetProjectName) {
    return make(analytics_event_type::fileImported,
                {{"asset_type", rawValue(assetType)},
                 {"source_website", originHost(originUrl)},
                 {"had_subfolder", hadSubfolder},
                 {"target_folder_type", orUnknown(targetProjectName)}});
}

AnalyticsEvent AnalyticsEvent::importFailed(const QString& filePath, const std::optional<QString>& destination,
                                            const QString& error) {
    // The path serves to find the extension and the size; filePath itself is not put into the
    // event data.
    const QFileInfo info(filePath);
    // The size is reported in whole units of 1048576 bytes, rounded down: 1572864 bytes gives 1. A
    // file below one unit and a missing file both give 0.
    const qint64 bytes = info.exists() ? info.size() : 0;
    return make(analytics_event_type::importFailed,
                {{"file_type", fileExtension(filePath)},
                 {"file_size_mb", static_cast<std::int64_t>(std::floor(bytes / kBytesPerMegabyte))},
                 {"destination", orUnknown(destination)},
                 {"error", error}});
}

OrderedJson toJson(const AnalyticsEvent& event) {
    // Starting from object() writes empty data as {}; a default-constructed value would be null,
    // which analyticsEventFromJson() refuses.
    OrderedJson data = OrderedJson::object();
    for (auto it = event.eventData.cbegin(); it != event.eventData.cend(); ++it)
        data[toStd(it.key())] = OrderedJson(toJson(it.value()));
    OrderedJson json;
    json["id"] = toStd(uuidToString(event.id));
    json["eventType"] = toStd(event.eventType);
    json["eventData"] = std::move(data);
    json["appVersion"] = toStd(event.appVersion);
    json["osVersion"] = toStd(event.osVersion);
    json["locale"] = toStd(event.locale);
    // The fraction of a second is lost here, so an event read back can be up to a second older
    // than the one written.
    json["timestamp"] = toStd(analyticsTimestamp(event.timestamp));
    return json;
}

// Stops at the first problem and returns its error, dropping the partly filled event. Extra keys
// at the top level are ignored.
Result<AnalyticsEvent, QString> analyticsEventFromJson(const Json& json) {
    if (!json.is_object()) return fail<AnalyticsEvent>("an event is not an object");
    AnalyticsEvent event;
    // Gives nothing both for an absent key and for a value that is not a string, which is why the
    // error messages name the two cases together.
    auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = json.find(key);
        return it == json.end() ? std::nullopt : jsonString(*it);
    };
    // The contains() test has to come first: operator[] on a const JSON object must not be used
    // with a key that is absent.
    const auto id = json.contains("id") ? jsonUuid(json["id"]) : std::nullopt;
    if (!id) return fail<AnalyticsEvent>("id: missing or not a UUID");
    event.id = *id;
    // The two arrays are matched by position and the loop bound is their length, so a new text
    // field needs a change in all three places.
    const char* textKeys[] = {"eventType", "appVersion", "osVersion", "locale"};
    QString* textFields[] = {&event.eventType, &event.appVersion, &event.osVersion, &event.locale};
    for (int i = 0; i < 4; ++i) {
        const auto value = text(textKeys[i]);
        if (!value) return fail<AnalyticsEvent>(QString("%1: missing or not a string").arg(textKeys[i]));
        *textFields[i] = *value;
    }
    const auto stamp = text("timestamp");
    const auto time = stamp ? analyticsTimestampFromString(*stamp) : std::nullopt;
    if (!time) return fail<AnalyticsEvent>("timestamp: missing or not an ISO 8601 date");
    event.timestamp = *time;
    const auto data = json.find("eventData");
    // An empty object is accepted, so events without data, such as appLaunched(), can be read
    // back.
    if (data == json.end() || !data->is_object()) return fail<AnalyticsEvent>("eventData: missing or not an object");
    for (auto it = data->begin(); it != data->end(); ++it) {
        auto value = anyCodableValueFromJson(it.value());
        // One unusable value refuses the whole event: a null under "step" gives "eventData.step:
        // Unsupported type".
        if (!value) return fail<AnalyticsEvent>("eventData." + fromStd(it.key()) + ": " + value.error());
        event.eventData.insert(fromStd(it.key()), *value);
    }
    return event;
}

}  // namespace kestrune
