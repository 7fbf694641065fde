#pragma once

#include "cardkeep/CardkeepEnums.h"
#include "core/JsonValues.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace kestrune {

// One media file found on a card.
struct CardkeepSourceFile {
    QUuid id;
    QString relativePath;  // the full path on the mounted card
    QString fileName;
    QString fileExtension;  // as on the card, without the dot
    CardkeepFileCategory category = CardkeepFileCategory::other;
    qint64 fileSize = 0;
    std::optional<TimeStamp> creationDate;
    std::optional<TimeStamp> modificationDate;

    // Identity only: a re-read file with another size is still the same file.
    bool operator==(const CardkeepSourceFile& other) const { return id == other.id; }
};

}  // namespace kestrune

// Made of Qt's implicitly shared values: lists may move them with memmove.
Q_DECLARE_TYPEINFO(kestrune::CardkeepSourceFile, Q_RELOCATABLE_TYPE);

namespace kestrune {

// The inventory of one card.
struct CardkeepScanResult {
    QString volumeName;
    QString volumePath;
    QList<CardkeepSourceFile> files;
    qint64 totalSize = 0;
    TimeStamp scanDate = 0;
    CardkeepCameraBrand detectedBrand = CardkeepCameraBrand::unknown;
    QList<TimeStamp> uniqueCalendarDays;  // local midnights, ascending
    std::optional<TimeStamp> earliestDate;
    std::optional<TimeStamp> latestDate;

    QList<CardkeepSourceFile> videoFiles() const { return filesOf(CardkeepFileCategory::video); }
    QList<CardkeepSourceFile> audioFiles() const { return filesOf(CardkeepFileCategory::audio); }
    QList<CardkeepSourceFile> photoFiles() const { return filesOf(CardkeepFileCategory::photo); }

private:
    QList<CardkeepSourceFile> filesOf(CardkeepFileCategory category) const;
};

// The card-offload file form: sorted keys, dates as ISO-8601 UTC text.
Json toOffloadJson(const CardkeepSourceFile& file);
Json toOffloadJson(const CardkeepScanResult& scan);
std::optional<CardkeepSourceFile> sourceFileFromOffloadJson(const Json& json);
std::optional<CardkeepScanResult> scanResultFromOffloadJson(const Json& json);

}  // namespace kestrune
