/*
 * Looks up a project's footage folder with the structure builder and counts its media files. With
 * found set, a fileCount of 0 means that no media was counted, not that the lookup failed.
 */
#include "cardkeep/CardkeepFootageScan.h"

#include "cardkeep/CardkeepFootageIndex.h"
#include "cardkeep/CardkeepStructureBuilder.h"

#include <QDir>

namespace kestrune {

CardkeepFootageScan CardkeepFootageScan::run(const std::optional<QString>& projectPath, const DeployConfig& settings) {
    CardkeepFootageScan scan;
    if (!projectPath) return scan;
    const auto basePaths = CardkeepStructureBuilder::shared().resolveFromExistingProject(*projectPath, settings);
    if (!basePaths) return scan;
    scan.found = true;
    scan.folderName = basePaths->footagePath;
    scan.fileCount = CardkeepFootageIndex::mediaFileCount(QDir(*projectPath).filePath(basePaths->footagePath));
    return scan;
}

}  // namespace kestrune
