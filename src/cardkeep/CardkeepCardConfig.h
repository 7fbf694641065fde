#pragma once

#include "cardkeep/CardkeepProjectConfig.h"
#include "cardkeep/CardkeepScanRecords.h"
#include "core/CardkeepRecords.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace kestrune {

// A named bin of a card configuration.
struct CardkeepSubfolderBin {
    QUuid id;
    QString name;  // as entered, untrimmed

    bool operator==(const CardkeepSubfolderBin&) const = default;
};

// The settings of the one card being offloaded; in memory only.
struct CardkeepCardConfig {
    QList<CardkeepShootDay> shootDays;
    std::optional<TimeStamp> dateOverride;
    QString volumePath;
    QString volumeName;
    QStringList videoSubfolders;  // entries may be empty
    QStringList photoSubfolders;
    QList<CardkeepSubfolderBin> videoBins;
    QList<CardkeepSubfolderBin> photoBins;
    QMap<QUuid, QString> fileSubfolderMap;  // source file id -> bin name
    bool useDateSubfolder = false;

    // Trimmed of spaces and tabs (a line break stays), empty entries dropped, order and doubles kept.
    QStringList effectiveVideoSubfolders() const;
    QStringList effectivePhotoSubfolders() const;
    QStringList effectiveVideoBinNames() const;
    QStringList effectivePhotoBinNames() const;

    static CardkeepCardConfig defaultFor(const CardkeepScanResult& scan, const CardkeepProjectConfig& project);

    bool operator==(const CardkeepCardConfig&) const = default;
};

// Removes leading and trailing spaces and tabs only.
QString trimSpacesAndTabs(const QString& text);

// Labels (persons, bins, cameras, categories) name folders, so they are a set: each once, in the
// order first given. A file edited by hand may list one twice.
QStringList uniqueLabels(const QStringList& labels);

Json toOffloadJson(const CardkeepSubfolderBin& bin);
Json toOffloadJson(const CardkeepCardConfig& config);
std::optional<CardkeepSubfolderBin> subfolderBinFromOffloadJson(const Json& json);
std::optional<CardkeepCardConfig> cardConfigFromOffloadJson(const Json& json);

}  // namespace kestrune
