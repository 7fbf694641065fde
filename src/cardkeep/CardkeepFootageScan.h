#pragma once

#include "cardkeep/CardkeepScanRecords.h"

#include <QSet>
#include <QString>

#include <optional>

namespace kestrune {

// What a project's footage folder already holds of a card: the folder the planner would copy into
// (its base-path lookup), its number of files, and the card's names the planner's duplicate index
// would mark. One walk of the folder; call it off the main thread.
struct CardkeepFootageScan {
    bool found = false;
    QString folderName;  // as spelled on disk
    qsizetype fileCount = 0;
    QSet<QString> duplicateFileNames;  // as spelled on the card

    // Nothing found for an absent or missing project folder, or one without a footage folder.
    static CardkeepFootageScan run(const std::optional<QString>& projectPath, const QList<CardkeepSourceFile>& cardFiles);

    bool operator==(const CardkeepFootageScan&) const = default;
};

}  // namespace kestrune
