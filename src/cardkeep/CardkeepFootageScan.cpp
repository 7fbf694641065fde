#include "cardkeep/CardkeepFootageScan.h"

#include "cardkeep/CardkeepFootageIndex.h"
#include "cardkeep/CardkeepStructureBuilder.h"

#include <QDir>

namespace kestrune {

CardkeepFootageScan CardkeepFootageScan::run(const std::optional<QString>& projectPath,
                                             const QList<CardkeepSourceFile>& cardFiles) {
    CardkeepFootageScan scan;
    if (!projectPath) return scan;
    const auto basePaths = CardkeepStructureBuilder::shared().resolveFromExistingProject(*projectPath);
    if (!basePaths) return scan;
    scan.found = true;
    scan.folderName = basePaths->footagePath;
    const CardkeepFootageIndex index = CardkeepFootageIndex::build(QDir(*projectPath).filePath(basePaths->footagePath));
    scan.fileCount = index.fileCount();
    for (const CardkeepSourceFile& file : cardFiles)
        if (!index.twins(file.fileName, file.fileSize).isEmpty()) scan.duplicateFileNames.insert(file.fileName);
    return scan;
}

}  // namespace kestrune
