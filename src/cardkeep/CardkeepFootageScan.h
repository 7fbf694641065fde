#pragma once

#include "cardkeep/CardkeepScanRecords.h"
#include "core/FolderTemplate.h"

#include <QString>

#include <optional>

namespace kestrune {

// What a project's footage folder holds: the folder the planner would copy into (its base-path
// lookup) and its number of media files. One walk of the folder; call it off the main thread.
// Which card files are there already is the copy's decision, not a matter of names.
struct CardkeepFootageScan {
    bool found = false;
    QString folderName;  // as spelled on disk
    qsizetype fileCount = 0;

    // Nothing found for an absent or missing project folder, or one without a footage folder. The
    // folder-structure settings are those the planner reads the project's folders under.
    static CardkeepFootageScan run(const std::optional<QString>& projectPath, const DeployConfig& settings = {});

    bool operator==(const CardkeepFootageScan&) const = default;
};

}  // namespace kestrune
