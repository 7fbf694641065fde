#pragma once

#include "core/AssetType.h"
#include "core/DetectedSource.h"
#include "core/JsonValues.h"
#include "platform/Result.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace kestrune {

// One change of a download's type made by the user; the JSON keys are the field names.
struct CorrectionRecord {
    QUuid id;
    QString filename;       // last path component, case kept
    QString fileExtension;  // lower case; empty without one
    std::optional<DetectedSource> detectedSource;
    std::optional<QString> metadataSummary;
    AssetType originalPrediction = AssetType::unknown;
    AssetType correctedType = AssetType::unknown;
    TimeStamp correctedAt = 0;  // stored as seconds since 2001
    std::optional<QString> originUrl;
};

OrderedJson toJson(const CorrectionRecord& record);
// Every non-optional key is required; an unknown type or source name fails the record.
Result<CorrectionRecord, QString> correctionRecordFromJson(const Json& json);

}  // namespace kestrune
