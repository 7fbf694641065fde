#pragma once

#include "core/AssetType.h"
#include "core/ItemStatus.h"
#include "core/JsonValues.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace kestrune {

// One processed queue item: where it came from, where it went, into which project.
struct HistoryItem {
    QUuid id;
    QString filename;
    AssetType assetType = AssetType::unknown;
    QString sourcePath;
    std::optional<QString> destinationPath;
    std::optional<QString> targetProject;  // the project's name
    TimeStamp timestamp = 0;               // seconds since 1970
    ItemStatus status = ItemStatus::completed;
    bool isFolder = false;
    int fileCount = 1;  // the files a folder holds at any depth (hidden ones left out), else 1
    bool sourceStayed = false;  // filed, but the download could not be removed where it lay

    bool operator==(const HistoryItem&) const = default;
};

// Keys in field order; the time as an ISO-8601 UTC text in milliseconds ("2024-05-01T09:30:00.250Z";
// whole-second texts of older files read as well);
// destinationPath and targetProject left out when absent, sourceStayed when false.
OrderedJson toJson(const HistoryItem& item);
// Every key but destinationPath, targetProject and sourceStayed is required; nothing when one is missing or
// of the wrong type.
std::optional<HistoryItem> historyItemFromJson(const Json& json);

}  // namespace kestrune
