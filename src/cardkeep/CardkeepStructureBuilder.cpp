#include "cardkeep/CardkeepStructureBuilder.h"

#include "cardkeep/CardkeepFootageIndex.h"
#include "core/PathChecks.h"
#include "platform/FileSystem.h"
#include "projects/FolderRoles.h"
#include "projects/PlannedFolderSource.h"
#include "projects/TemplateDeployer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace kestrune {

namespace {

// Local calendar days of many dates: the zone's offset is looked up once per quarter hour of UTC,
// the step at which real zones change their offsets.
class LocalDays {
public:
    qint64 dayOf(TimeStamp time) {
        const auto seconds = static_cast<qint64>(std::floor(time));
        const qint64 bucket = seconds >= 0 ? seconds / 900 : (seconds - 899) / 900;
        auto it = m_offsets.constFind(bucket);
        if (it == m_offsets.cend()) it = m_offsets.insert(bucket, QDateTime::fromSecsSinceEpoch(bucket * 900).offsetFromUtc());
        const qint64 local = seconds + *it;
        return (local >= 0 ? local / 86400 : (local - 86399) / 86400) + kJulianDayOf1970;
    }
    std::optional<qint64> dayOf(const CardkeepSourceFile& file) {
        const std::optional<TimeStamp> date = file.creationDate ? file.creationDate : file.modificationDate;
        if (!date) return std::nullopt;
        return dayOf(*date);
    }

private:
    static constexpr qint64 kJulianDayOf1970 = 2440588;
    QHash<qint64, int> m_offsets;
};

}  // namespace

CardkeepStructureBuilder& CardkeepStructureBuilder::shared() {
    static CardkeepStructureBuilder instance;
    return instance;
}

namespace {

// The folder given is the project: the reading neither climbs above it nor looks beside it.
ProjectInfo folderProject(const QString& projectPath) {
    const QString folder = QDir::cleanPath(projectPath);
    ProjectInfo project;
    project.name = folder.mid(folder.lastIndexOf(u'/') + 1);
    project.projectPath = folder;
    project.rootPath = folder;
    return project;
}

// The card's folders in a project as the placement reads it.
std::optional<MaterialFolders> readMaterialFolders(const QString& projectPath, const DeployConfig& settings) {
    const PathResolver resolver([settings] { return settings; });
    auto found = resolver.materialFolders(folderProject(projectPath));
    if (!found) return std::nullopt;
    return std::move(*found);
}

}  // namespace

std::optional<CardkeepStructureBuilder::BasePaths> CardkeepStructureBuilder::resolveFromExistingProject(
    const QString& projectPath, const DeployConfig& settings) const {
    const auto found = readMaterialFolders(projectPath, settings);
    if (!found) return std::nullopt;
    return basePathsOf(*found, false);
}

std::optional<CardkeepStructureBuilder::BasePaths> CardkeepStructureBuilder::basePathsOf(const MaterialFolders& found,
                                                                                         bool orNew) {
    const std::optional<QString> footage = found.footage ? found.footage : orNew ? found.newFootage : std::nullopt;
    if (!footage) return std::nullopt;
    BasePaths paths;
    paths.footagePath = *footage;
    paths.audioPath = found.audio ? *found.audio : found.newAudio.value_or(QStringLiteral("Audio"));
    // Photos kept with the clips ("Footage/Stills") share the footage folder as the card's own do.
    paths.photosInFootage = !found.photos || PathChecks::isUnder(*found.photos, *footage);
    paths.photoPath = found.photos.value_or(*footage);
    paths.fileSystem = found.fileSystem;
    return paths;
}

CardkeepStructureBuilder::BasePaths CardkeepStructureBuilder::resolveBasePathsFromPreset(
    FolderStructurePreset preset, const std::optional<CustomFolderTemplate>& customTemplate) const {
    if (preset == FolderStructurePreset::flat) return {QStringLiteral("Footage"), QStringLiteral("Audio"), QStringLiteral("Photos"), false};
    // The new project read as it will be read once its structure is laid out, so that this offload,
    // the next one and every download choose the same folders.
    const DeployConfig settings{preset, customTemplate};
    const QString standIn = QStringLiteral("/project");
    const auto source = std::make_shared<PlannedFolderSource>(nullptr, standIn, TemplateDeployer::plannedTree(settings));
    const PathResolver resolver([settings] { return settings; }, {}, PathResolver::FolderReading{source, {}});
    const auto found = resolver.materialFolders(folderProject(standIn));
    if (found)
        if (auto paths = basePathsOf(*found, true)) return *paths;
    // A mapped path no folder can be made for: the plan refuses it on the files it would hold.
    const auto mapped = customTemplate ? customTemplate->mapping.rawFootagePath : std::nullopt;
    const QString footage = mapped.value_or(folder_roles::footageNames().first());
    return {footage, QStringLiteral("Audio"), footage, true};
}

CardkeepStructureBuilder::BasePaths CardkeepStructureBuilder::resolveBasePaths(
    FolderStructurePreset preset, const std::optional<CustomFolderTemplate>& customTemplate,
    const std::optional<QString>& existingProjectPath) const {
    if (!existingProjectPath) return resolveBasePathsFromPreset(preset, customTemplate);
    // The project's own folders, else those the downloads will make in it: one folder per kind,
    // whichever writer makes it first.
    const auto found = readMaterialFolders(*existingProjectPath, DeployConfig{preset, customTemplate});
    BasePaths paths = resolveBasePathsFromPreset(preset, customTemplate);
    if (found)
        if (auto own = basePathsOf(*found, true)) {
            // No folder for all sound, nor one the placement makes (a structure of the user's own):
            // the structure's.
            if (!found->audio && !found->newAudio) own->audioPath = paths.audioPath;
            return *own;
        }
    paths.fileSystem = FileSystemType::of(*existingProjectPath);
    // The preset's folders where the placement makes none (the flat layout) or the project cannot
    // be read; an audio or photo folder it has is kept.
    if (found) {
        if (found->audio) paths.audioPath = *found->audio;
        if (found->photos) {
            paths.photoPath = *found->photos;
            paths.photosInFootage = false;
        }
    }
    return paths;
}

QHash<QUuid, QList<CardkeepSourceFile>> CardkeepStructureBuilder::assignFilesToDays(const QList<CardkeepSourceFile>& files,
                                                                                   const QList<CardkeepShootDay>& shootDays,
                                                                                   bool useTimestamp) const {
    QHash<QUuid, QList<CardkeepSourceFile>> result;
    if (shootDays.isEmpty()) return result;
    if (shootDays.size() == 1) {
        result.insert(shootDays.first().id, files);
        return result;
    }
    QMap<qint64, QList<CardkeepSourceFile>> groups;  // by local day, ascending
    QList<CardkeepSourceFile> undated;
    LocalDays localDays;
    for (const auto& file : files) {
        if (const auto day = localDays.dayOf(file))
            groups[*day].append(file);
        else
            undated.append(file);
    }
    if (useTimestamp) {
        for (const auto& day : shootDays) {
            if (!day.date) continue;
            const qint64 key = localDays.dayOf(*day.date);
            if (groups.contains(key)) result[day.id].append(groups.take(key));
        }
    }
    QList<CardkeepSourceFile> leftOver;
    for (const auto& group : std::as_const(groups)) leftOver.append(group);
    leftOver.append(undated);
    if (!leftOver.isEmpty()) result[shootDays.first().id].append(leftOver);
    return result;
}

QHash<QString, QList<CardkeepSourceFile>> CardkeepStructureBuilder::distributeFilesOverLabels(
    const QList<CardkeepSourceFile>& files, const QStringList& labels) const {
    QHash<QString, QList<CardkeepSourceFile>> result;
    if (labels.isEmpty()) return result;
    if (labels.size() == 1) {
        result.insert(labels.first(), files);
        return result;
    }
    const qsizetype block = std::max<qsizetype>(1, files.size() / labels.size());
    for (qsizetype i = 0; i < files.size(); ++i)
        result[labels[std::min(i / block, labels.size() - 1)]].append(files[i]);
    return result;
}

QStringList CardkeepStructureBuilder::BasePaths::materialFolders() const {
    QStringList folders;
    for (const QString& folder : {footagePath, audioPath, photoPath})
        if (!folders.contains(folder)) folders.append(folder);
    return folders;
}

void CardkeepStructureBuilder::detectDuplicates(QList<CardkeepFileMapping>& mappings, const QString& projectPath,
                                                const QStringList& folders) const {
    QStringList absolute;
    for (const QString& folder : folders) {
        if (folder.isEmpty()) {
            absolute.append(projectPath);
            continue;
        }
        if (const auto joined = PathChecks::joinInside(projectPath, folder)) absolute.append(*joined);
    }
    detectDuplicates(mappings, CardkeepFootageIndex::build(absolute));
}

void CardkeepStructureBuilder::detectDuplicates(QList<CardkeepFileMapping>& mappings, const CardkeepFootageIndex& index) const {
    for (auto& mapping : mappings) {
        QStringList twins = index.twins(mapping.source.fileName, mapping.source.fileSize);
        // A name a Windows disk cannot hold was copied there under the one it can ("A001:1.MOV"
        // as "A001_1.MOV"): that copy is a twin too. The copy compares the bytes of every twin.
        const QString held = PathChecks::nameOnDisk(mapping.source.fileName, FileSystemKind::ntfs);
        if (held != mapping.source.fileName)
            for (const QString& twin : index.twins(held, mapping.source.fileSize))
                if (!twins.contains(twin)) twins.append(twin);
        if (twins.isEmpty()) continue;
        mapping.isDuplicate = true;
        mapping.twinPaths = twins;
    }
}

Status<CardkeepRecordError> CardkeepStructureBuilder::createFolderStructure(const QString& projectPath,
                                                                           const QList<CardkeepFileMapping>& mappings,
                                                                           bool skipDuplicates,
                                                                           const QStringList& emptyFolders) const {
    QSet<QString> seen;
    QStringList folders;
    const auto add = [&](const QString& folder) {
        if (!seen.contains(folder)) {
            seen.insert(folder);
            folders.append(folder);
        }
    };
    for (const auto& mapping : mappings) {
        if (mapping.planError || mapping.destinationPath.isEmpty() || (skipDuplicates && mapping.isDuplicate)) continue;
        add(mapping.destinationPath.left(mapping.destinationPath.lastIndexOf(u'/')));
    }
    for (const QString& folder : emptyFolders) add(folder);
    // Only below the project folder, which must exist: a project folder that is gone (its disk
    // unplugged) is never made again on whatever lies underneath.
    for (const QString& folder : folders)
        if (const int error = FileSystem::makePathBelow(projectPath, folder))
            return Status<CardkeepRecordError>::failure({folder, error, {}});
    return Done{};
}

}  // namespace kestrune
