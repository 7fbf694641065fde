#pragma once

#include "cardkeep/CardkeepEnums.h"
#include "cardkeep/CardkeepRecordError.h"
#include "core/JsonValues.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kestrune {

// The offload settings of one destination project, kept as ".cardkeep-project.json" in its folder.
struct CardkeepProjectConfig {
    static constexpr char kFileName[] = ".cardkeep-project.json";

    QString projectName;
    bool isMultiDayShoot = false;
    std::optional<QString> location;
    bool hasMultipleCameras = false;
    CardkeepCameraSplitMode cameraSplitMode = CardkeepCameraSplitMode::none;
    QStringList cameraLabels;
    QStringList audioPersons;
    bool hasWildtrack = false;
    bool linkAudioToDayStructure = true;
    QStringList photoCategories;
    bool splitRawJpeg = false;
    bool useTimestampAssignment = true;
    CardkeepDateSource dateSource = CardkeepDateSource::materialDate;
    TimeStamp lastUpdated = 0;

    // Built once per process: every use carries the same lastUpdated.
    static const CardkeepProjectConfig& defaultValue();

    // What the file of a project held when it was read, so that a save replaces that and nothing
    // else (another person's settings on a shared disk).
    struct Seen {
        bool exists = false;
        std::optional<QByteArray> bytes;  // none: the file is there but could not be read
        bool operator==(const Seen&) const = default;
    };

    // Writes atomically into an existing project folder; callers stamp lastUpdated first. A present
    // file that does not decode is kept aside first, so a file that only failed to read survives.
    // Given what was `seen`, the file is written only over that: where there was none, only where
    // there is still none; a file made or changed since fails with EEXIST and is left as it is.
    // On success `written`, when given, is what the file holds now.
    Status<CardkeepRecordError> save(const QString& projectFolder, const std::optional<Seen>& seen = std::nullopt,
                                     Seen* written = nullptr) const;
    // The configuration, or nothing when the file is missing or does not decode whole; `seen`,
    // when given, receives what the file held.
    static std::optional<CardkeepProjectConfig> load(const QString& projectFolder, Seen* seen = nullptr);

    bool operator==(const CardkeepProjectConfig&) const = default;
};

Json toOffloadJson(const CardkeepProjectConfig& config);
std::optional<CardkeepProjectConfig> projectConfigFromOffloadJson(const Json& json);

}  // namespace kestrune
