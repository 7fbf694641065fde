#pragma once

#include "cardkeep/CardkeepCardConfig.h"
#include "cardkeep/CardkeepPlanRecords.h"
#include "cardkeep/CardkeepProjectConfig.h"
#include "cardkeep/CardkeepRecordError.h"
#include "core/FolderTemplate.h"
#include "platform/FileSystemType.h"
#include "platform/Result.h"
#include "projects/PathResolver.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kestrune {

class CardkeepFootageIndex;

// Plans where each card file goes inside a project folder. Stateless; names that come from outside
// (labels, bins, subfolders, persons, template paths) pass the path checks before they become folders.
class CardkeepStructureBuilder {
public:
    // Paths relative to the project folder; "" is the project folder itself. With them, the kind
    // of disk the project lies on, which decides the names its folders and files can hold.
    struct BasePaths {
        QString footagePath;
        QString audioPath;
        QString photoPath;
        // Photos go in the footage folder: in their folder there (photoPath), else in one of the
        // card's own beside its clips.
        bool photosInFootage = false;
        FileSystemKind fileSystem = FileSystemKind::posix;

        bool operator==(const BasePaths&) const = default;
        // Where the card's material goes: footage, audio and photos, each folder once.
        QStringList materialFolders() const;
    };

    struct Part {
        CardkeepTargetFolder tree;
        QList<CardkeepFileMapping> mappings;
        QStringList emptyFolders;  // absolute; made although no file is planned in them (wild track)
    };

    // Each folder of the tree counts the files planned directly in it.
    struct Plan {
        CardkeepTargetFolder tree;
        QList<CardkeepFileMapping> mappings;
        BasePaths basePaths;  // the ones this plan used
        QStringList emptyFolders;
    };

    static CardkeepStructureBuilder& shared();

    // An existing project's folders where it has them (each kind on its own), else those the
    // download placement will make in it; the preset's where the placement makes none (flat).
    BasePaths resolveBasePaths(FolderStructurePreset preset, const std::optional<CustomFolderTemplate>& customTemplate,
                               const std::optional<QString>& existingProjectPath) const;
    // The project's footage folder and its audio and photo folders, as the download placement reads
    // the project's folders under `settings`; none without a footage folder. Reads the disk.
    std::optional<BasePaths> resolveFromExistingProject(const QString& projectPath, const DeployConfig& settings = {}) const;
    // A new project's folders, read the same way over the folders the preset's structure will make
    // in it (the fixed ones of the flat preset, which makes none).
    BasePaths resolveBasePathsFromPreset(FolderStructurePreset preset,
                                         const std::optional<CustomFolderTemplate>& customTemplate) const;

    // By local calendar day; left-overs (groups no day took, by ascending date, then undated files)
    // go to the first day. A day without files has no entry, unless it is the only day.
    QHash<QUuid, QList<CardkeepSourceFile>> assignFilesToDays(const QList<CardkeepSourceFile>& files,
                                                               const QList<CardkeepShootDay>& shootDays,
                                                               bool useTimestamp) const;
    // Consecutive equal blocks in label order; the last label takes the remainder.
    QHash<QString, QList<CardkeepSourceFile>> distributeFilesOverLabels(const QList<CardkeepSourceFile>& files,
                                                                        const QStringList& labels) const;

    // No two mappings share a destination (compared without case): later ones are numbered "_2"...
    // Held to the disk of basePaths: a folder name it cannot hold is refused on the files planned
    // below it, and a card file's name is mapped to one it can hold.
    Plan buildStructure(const QString& projectPath, const CardkeepScanResult& scan, const CardkeepProjectConfig& projectConfig,
                        const CardkeepCardConfig& cardConfig, FolderStructurePreset preset,
                        const std::optional<CustomFolderTemplate>& customTemplate) const;
    // The same with base paths already resolved: touches no disk.
    Plan buildStructure(const QString& projectPath, const CardkeepScanResult& scan, const CardkeepProjectConfig& projectConfig,
                        const CardkeepCardConfig& cardConfig, const BasePaths& basePaths) const;
    Part buildVideoStructure(const QString& basePath, const QString& projectPath, const QList<CardkeepSourceFile>& files,
                             const CardkeepProjectConfig& projectConfig, const CardkeepCardConfig& cardConfig) const;
    Part buildAudioStructure(const QString& basePath, const QString& projectPath, const QList<CardkeepSourceFile>& files,
                             const CardkeepProjectConfig& projectConfig, const CardkeepCardConfig& cardConfig) const;
    Part buildSingleDayPhotoStructure(const QString& basePath, const QString& projectPath,
                                      const QList<CardkeepSourceFile>& files, const CardkeepProjectConfig& projectConfig,
                                      const CardkeepCardConfig& cardConfig) const;

    // Marks the mappings whose name (without case) and size already lie below the folders (relative
    // to the project; the card's material folders of its base paths), keeping the twins' paths; the
    // verified copy decides by content.
    void detectDuplicates(QList<CardkeepFileMapping>& mappings, const QString& projectPath, const QStringList& folders) const;
    void detectDuplicates(QList<CardkeepFileMapping>& mappings, const CardkeepFootageIndex& index) const;
    // Creates the folders that will receive a file, and `emptyFolders`; the first error stops it.
    // With skipDuplicates, a duplicate's folder is left to the copy, which makes it only when the
    // file turns out to need copying.
    Status<CardkeepRecordError> createFolderStructure(const QString& projectPath, const QList<CardkeepFileMapping>& mappings,
                                                      bool skipDuplicates = false,
                                                      const QStringList& emptyFolders = {}) const;

private:
    // The card's folders in the project's reading; with `orNew`, where it has no footage folder,
    // those the placement would make.
    static std::optional<BasePaths> basePathsOf(const MaterialFolders& found, bool orNew);
};

}  // namespace kestrune
