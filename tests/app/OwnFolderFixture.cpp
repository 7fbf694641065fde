/*
 * Shared checks and sample data for tests about a project's own folder: where the resolver would
 * place downloads, which folders exist on disk, and how a small card would be laid out.
 * expectLinesInside only plans, and cardPlan describes its card files without creating them here.
 */
#include "OwnFolderFixture.h"

#include "core/JsonValues.h"
#include "support/PlacementRequests.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace kestrune::test {

// A failed ASSERT leaves only this function: the remaining types are skipped, while the calling
// test goes on.
void expectLinesInside(const PathResolver& resolver, const ProjectInfo& project, const QString& own) {
    for (AssetType type : {AssetType::music, AssetType::footage, AssetType::graphic}) {
        SCOPED_TRACE(rawValue(type).toStdString());
        const auto decision = resolver.decideDestination(placementRequest(project, type), PlacementMode::plan);
        ASSERT_TRUE(decision.ok()) << decision.error().message().toStdString();
        // The slash keeps "/jobs/Spot 2" from passing as inside "/jobs/Spot", and the own folder
        // itself does not pass either.
        EXPECT_TRUE(decision->folder.startsWith(own + "/")) << decision->folder.toStdString();
        EXPECT_EQ(decision->line, lineAsFound(project, own, decision->folder));
    }
}

// Hidden folders are left out, as QDir::Hidden is not asked for. The paths start with `base`, so
// callers can compare prefixes.
QSet<QString> foldersBelow(const QString& base) {
    QSet<QString> found;
    for (QDirIterator it(base, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();)
        found.insert(it.next());
    return found;
}

CardkeepStructureBuilder::Plan cardPlan(const QString& folder) {
    CardkeepScanResult scan;
    const std::pair<const char*, CardkeepFileCategory> files[] = {
        {"C0001.MP4", CardkeepFileCategory::video}, {"ZOOM0001.WAV", CardkeepFileCategory::audio},
        {"DSC0001.JPG", CardkeepFileCategory::photo}};
    for (const auto& [name, category] : files) {
        CardkeepSourceFile file;
        file.id = newUuid();
        file.fileName = name;
        file.relativePath = QString("/card/DCIM/") + name;
        file.fileExtension = QFileInfo(name).suffix();
        file.category = category;
        file.fileSize = 10;
        scan.files.append(file);
    }
    CardkeepProjectConfig projectConfig;
    projectConfig.projectName = QFileInfo(folder).fileName();
    CardkeepCardConfig cardConfig;
    cardConfig.shootDays = {{newUuid(), 1, std::nullopt, std::nullopt}};
    return CardkeepStructureBuilder::shared().buildStructure(folder, scan, projectConfig, cardConfig,
                                                             FolderStructurePreset::standard, std::nullopt);
}

}  // namespace kestrune::test
