#pragma once

#include "core/AssetType.h"
#include "core/DetectedSource.h"
#include "core/DownloadMetadata.h"
#include "core/ItemStatus.h"
#include "core/JsonValues.h"
#include "core/NLEType.h"
#include "core/ProjectInfo.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace kestrune {

// What a queued item's line says.
enum class PreviewKind {
    destination,  // where the item will land
    reason,       // why it cannot land as things stand (its project's folder is gone)
    refusal,      // why it cannot land at all while it has this project: approving is not offered
                  // (a project file with no folder of its own)
};

// One entry of the download queue, from the moment it is noticed until it is placed; memory only.
struct DownloadItem {
    QUuid id;
    QString path;  // for an extracted archive: the folder it went into
    std::optional<QString> uti;  // the MIME type name of the extension
    std::int64_t size = 0;  // a folder: the sum of its visible files
    std::optional<QString> originUrl;
    TimeStamp createdAt = 0;  // seconds since 1970
    std::optional<DownloadMetadata> metadata;
    AssetType predictedType = AssetType::unknown;
    std::optional<DetectedSource> detectedSource;
    ItemStatus status = ItemStatus::classifying;
    std::optional<ProjectInfo> targetProject;
    std::optional<QString> targetSubfolder;  // below the type's folder; none means the type's own folder
    std::optional<QString> targetPath;  // placement refuses an item without it
    std::optional<QString> predictedGenre;
    std::optional<QString> predictedMood;
    std::optional<QString> predictedSfxCategory;
    std::optional<AssetType> originalPrediction;  // kept to record a later user change as a correction
    bool isCloudDownload = false;
    bool needsManualClassification = false;
    std::optional<QStringList> childFiles;  // a folder's files at any depth, as paths inside it, ascending
    std::optional<QString> failureReason;
    std::optional<QString> previewPath;  // relative to the project, or why there is no destination
    PreviewKind previewKind = PreviewKind::destination;
    // targetPath was chosen in the manual folder picker: it outlives changes of type and category.
    bool targetPathIsManual = false;
    // Placed, but the download could not be removed where it lay (its disk read-only, its folder
    // away): it stands in both places, and is not offered again.
    bool sourceStayed = false;

    friend bool operator==(const DownloadItem&, const DownloadItem&) = default;
};

}  // namespace kestrune
