// The destination tree and the file mappings of CardkeepStructureBuilder.
#include "cardkeep/CardkeepStructureBuilder.h"

#include "core/FileNames.h"
#include "core/PathChecks.h"

#include <QSet>

namespace kestrune {

namespace {

// A folder relative to the project; error holds the first refused name on its way.
struct Folder {
    QString relative;
    std::optional<QString> error;
};

Folder baseFolder(const QString& relative) {
    if (relative.isEmpty()) return {};
    const auto checked = PathChecks::components(relative);
    if (!checked) return {relative, checked.error().message()};
    return {relative, std::nullopt};
}

Folder join(const Folder& folder, const QString& name) {
    Folder out{folder.relative.isEmpty() ? name : folder.relative + u'/' + name, folder.error};
    if (!out.error)
        if (const auto checked = PathChecks::component(name); !checked) out.error = checked.error().message();
    return out;
}

QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

qint64 sizeOf(const QList<CardkeepSourceFile>& files) {
    qint64 total = 0;
    for (const auto& f : files) total += f.fileSize;
    return total;
}

CardkeepTargetFolder node(const Folder& folder, const QString& name, const QList<CardkeepSourceFile>& counted = {},
                          QList<CardkeepTargetFolder> children = {}) {
    return {newUuid(), folder.relative, name, counted.size(), sizeOf(counted), std::move(children)};
}

class Mapper {
public:
    explicit Mapper(const QString& projectPath) : m_project(projectPath) {}

    void map(const QList<CardkeepSourceFile>& files, const Folder& folder) {
        if (files.isEmpty()) return;
        const QString parent = folder.relative.isEmpty() ? m_project : m_project + u'/' + folder.relative;
        std::optional<QString> error = folder.error;
        // A card file name is one component, so the folder decides whether the file lies inside.
        if (!error && !PathChecks::liesInside(parent, m_project))
            error = PathCheckError{PathCheckError::Kind::outside, parent}.message();
        const QString folderName = lastComponent(folder.relative);
        m_mappings.reserve(m_mappings.size() + files.size());
        for (const auto& file : files)
            m_mappings.append({file, error ? QString() : parent + u'/' + file.fileName, folderName, false, {}, error});
    }

    QList<CardkeepFileMapping> take() { return std::move(m_mappings); }

private:
    QString m_project;
    QList<CardkeepFileMapping> m_mappings;
};

// Bins with a usable name, in order; a file belongs to the first bin whose name its entry holds.
struct BinSplit {
    QStringList bins;
    QList<QList<CardkeepSourceFile>> binFiles;
    QList<CardkeepSourceFile> unassigned;
};

BinSplit splitByBins(const QList<CardkeepSourceFile>& files, const QList<CardkeepSubfolderBin>& bins,
                     const QMap<QUuid, QString>& fileMap) {
    BinSplit split;
    for (const auto& bin : bins) {
        const QString name = trimSpacesAndTabs(bin.name);
        if (!name.isEmpty()) split.bins.append(name);
    }
    split.binFiles.resize(split.bins.size());
    for (const auto& file : files) {
        const auto entry = fileMap.constFind(file.id);
        const qsizetype index = entry == fileMap.cend() ? -1 : split.bins.indexOf(*entry);
        if (index < 0)
            split.unassigned.append(file);
        else
            split.binFiles[index].append(file);
    }
    return split;
}

// s1/.../sn below parent: each level a node with the next as its only child; the leaf gets leafCounted.
CardkeepTargetFolder chain(const Folder& parent, const QStringList& subfolders, const QList<CardkeepSourceFile>& leafCounted,
                           QList<CardkeepTargetFolder> leafChildren = {}) {
    QList<Folder> levels;
    Folder folder = parent;
    for (const QString& sub : subfolders) levels.append(folder = join(folder, sub));
    CardkeepTargetFolder current = node(levels.last(), subfolders.last(), leafCounted, std::move(leafChildren));
    for (qsizetype i = levels.size() - 2; i >= 0; --i) current = node(levels[i], subfolders[i], {}, {current});
    return current;
}

Folder chainLeaf(const Folder& parent, const QStringList& subfolders) {
    Folder folder = parent;
    for (const QString& sub : subfolders) folder = join(folder, sub);
    return folder;
}

bool isRaw(const CardkeepSourceFile& file) {
    static const QSet<QString> raw{"cr3", "cr2", "arw", "nef", "raf", "dng"};
    return raw.contains(file.fileExtension.toLower());
}

std::pair<QList<CardkeepSourceFile>, QList<CardkeepSourceFile>> splitRaw(const QList<CardkeepSourceFile>& files) {
    std::pair<QList<CardkeepSourceFile>, QList<CardkeepSourceFile>> out;
    for (const auto& f : files) (isRaw(f) ? out.first : out.second).append(f);
    return out;
}

// Later mappings to a destination already taken (compared without case, as on exFAT) get "_2", "_3"...
void numberDoubles(QList<CardkeepFileMapping>& mappings) {
    QSet<QString> taken;
    for (auto& mapping : mappings) {
        if (mapping.planError) continue;
        const QString folder = mapping.destinationPath.left(mapping.destinationPath.lastIndexOf(u'/') + 1);
        QString path = mapping.destinationPath;
        for (int n = 2; taken.contains(path.toCaseFolded()); ++n) path = folder + numberedName(mapping.source.fileName, n);
        taken.insert(path.toCaseFolded());
        mapping.destinationPath = path;
    }
}

}  // namespace

CardkeepStructureBuilder::Part CardkeepStructureBuilder::buildVideoStructure(const QString& basePath, const QString& projectPath,
                                                                             const QList<CardkeepSourceFile>& files,
                                                                             const CardkeepProjectConfig& projectConfig,
                                                                             const CardkeepCardConfig& cardConfig) const {
    const Folder base = baseFolder(basePath);
    const auto days = assignFilesToDays(files, cardConfig.shootDays, projectConfig.useTimestampAssignment);
    const bool dayLevel = projectConfig.isMultiDayShoot || cardConfig.useDateSubfolder;
    const QStringList subfolders = cardConfig.effectiveVideoSubfolders();
    Mapper mapper(projectPath);
    QList<CardkeepTargetFolder> children;
    for (const auto& day : cardConfig.shootDays) {
        const QList<CardkeepSourceFile> dayFiles = days.value(day.id);
        const QString label = day.displayName(projectConfig.isMultiDayShoot);
        const Folder dayFolder = dayLevel ? join(base, label) : base;
        const BinSplit split = splitByBins(dayFiles, cardConfig.videoBins, cardConfig.fileSubfolderMap);
        if (!split.bins.isEmpty()) {
            QList<CardkeepTargetFolder> binNodes;
            for (qsizetype i = 0; i < split.bins.size(); ++i) {
                const Folder binFolder = join(dayFolder, split.bins[i]);
                mapper.map(split.binFiles[i], binFolder);
                binNodes.append(node(binFolder, split.bins[i], split.binFiles[i]));
            }
            mapper.map(split.unassigned, dayFolder);
            if (dayLevel)
                children.append(node(dayFolder, label, split.unassigned, binNodes));
            else
                children.append(binNodes);
        } else if (!subfolders.isEmpty()) {
            mapper.map(dayFiles, chainLeaf(dayFolder, subfolders));
            CardkeepTargetFolder subs = chain(dayFolder, subfolders, dayFiles);
            children.append(dayLevel ? node(dayFolder, label, {}, {subs}) : subs);
        } else {
            mapper.map(dayFiles, dayFolder);
            if (dayLevel) children.append(node(dayFolder, label, dayFiles));
        }
    }
    return {node(base, lastComponent(base.relative), {}, children), mapper.take()};
}

CardkeepStructureBuilder::Part CardkeepStructureBuilder::buildAudioStructure(const QString& basePath, const QString& projectPath,
                                                                             const QList<CardkeepSourceFile>& files,
                                                                             const CardkeepProjectConfig& projectConfig,
                                                                             const CardkeepCardConfig& cardConfig) const {
    const Folder base = baseFolder(basePath);
    const QStringList& persons = projectConfig.audioPersons;
    const bool linked = projectConfig.linkAudioToDayStructure && cardConfig.shootDays.size() >= 2;
    const QString wildtrack = QStringLiteral("Wildtrack");
    Mapper mapper(projectPath);
    QList<CardkeepTargetFolder> children;

    const auto personNodes = [&](const Folder& parent, const QList<CardkeepSourceFile>& personFiles) {
        QList<CardkeepTargetFolder> nodes;
        const auto byPerson = distributeFilesOverLabels(personFiles, persons);
        for (const QString& person : persons) {
            const Folder folder = join(parent, person);
            mapper.map(byPerson.value(person), folder);
            nodes.append(node(folder, person, byPerson.value(person)));
        }
        if (projectConfig.hasWildtrack) nodes.append(node(join(parent, wildtrack), wildtrack));
        return nodes;
    };

    if (linked) {
        const auto days = assignFilesToDays(files, cardConfig.shootDays, projectConfig.useTimestampAssignment);
        for (const auto& day : cardConfig.shootDays) {
            const QString label = day.displayName(projectConfig.isMultiDayShoot);
            const Folder dayFolder = join(base, label);
            if (persons.isEmpty()) {
                mapper.map(days.value(day.id), dayFolder);
                children.append(node(dayFolder, label));
            } else {
                children.append(node(dayFolder, label, {}, personNodes(dayFolder, days.value(day.id))));
            }
        }
    } else if (!persons.isEmpty()) {
        children = personNodes(base, files);
    } else {
        mapper.map(files, base);
    }
    return {node(base, lastComponent(base.relative), persons.isEmpty() ? files : QList<CardkeepSourceFile>{}, children),
            mapper.take()};
}

CardkeepStructureBuilder::Part CardkeepStructureBuilder::buildSingleDayPhotoStructure(
    const QString& basePath, const QString& projectPath, const QList<CardkeepSourceFile>& files,
    const CardkeepProjectConfig& projectConfig, const CardkeepCardConfig& cardConfig) const {
    const Folder base = baseFolder(basePath);
    const bool split = projectConfig.splitRawJpeg;
    const QStringList subfolders = cardConfig.effectivePhotoSubfolders();
    const BinSplit bins = splitByBins(files, cardConfig.photoBins, cardConfig.fileSubfolderMap);
    const QString raw = QStringLiteral("RAW"), jpeg = QStringLiteral("JPEG");
    Mapper mapper(projectPath);
    QList<CardkeepTargetFolder> children;

    // RAW and JPEG below parent; both nodes always, or only the non-empty ones.
    const auto rawAndJpeg = [&](const Folder& parent, const QList<CardkeepSourceFile>& group, bool always) {
        const auto [rawFiles, others] = splitRaw(group);
        QList<CardkeepTargetFolder> nodes;
        mapper.map(rawFiles, join(parent, raw));
        mapper.map(others, join(parent, jpeg));
        if (always || !rawFiles.isEmpty()) nodes.append(node(join(parent, raw), raw, rawFiles));
        if (always || !others.isEmpty()) nodes.append(node(join(parent, jpeg), jpeg, others));
        return nodes;
    };

    if (!bins.bins.isEmpty()) {
        for (qsizetype i = 0; i < bins.bins.size(); ++i) {
            const Folder binFolder = join(base, bins.bins[i]);
            if (split) {
                children.append(node(binFolder, bins.bins[i], {}, rawAndJpeg(binFolder, bins.binFiles[i], true)));
            } else {
                mapper.map(bins.binFiles[i], binFolder);
                children.append(node(binFolder, bins.bins[i], bins.binFiles[i]));
            }
        }
        if (split)
            children.append(rawAndJpeg(base, bins.unassigned, false));
        else
            mapper.map(bins.unassigned, base);
    } else {
        const Folder leaf = subfolders.isEmpty() ? base : chainLeaf(base, subfolders);
        if (split) {
            const auto nodes = rawAndJpeg(leaf, files, true);
            if (subfolders.isEmpty())
                children.append(nodes);
            else
                children.append(chain(base, subfolders, {}, nodes));
        } else {
            mapper.map(files, leaf);
            if (!subfolders.isEmpty()) children.append(chain(base, subfolders, files));
        }
    }
    const bool countsHere = bins.bins.isEmpty() && subfolders.isEmpty() && !split;
    return {node(base, lastComponent(base.relative), countsHere ? files : QList<CardkeepSourceFile>{}, children),
            mapper.take()};
}

CardkeepStructureBuilder::Plan CardkeepStructureBuilder::buildStructure(
    const QString& projectPath, const CardkeepScanResult& scan, const CardkeepProjectConfig& projectConfig,
    const CardkeepCardConfig& cardConfig, FolderStructurePreset preset,
    const std::optional<CustomFolderTemplate>& customTemplate) const {
    Plan plan;
    plan.basePaths = resolveBasePaths(preset, customTemplate, projectPath);
    const BasePaths& paths = plan.basePaths;
    const QList<CardkeepSourceFile> video = scan.videoFiles(), audio = scan.audioFiles(), photos = scan.photoFiles();
    QString videoBase = paths.footagePath, photoBase = paths.photoPath;
    if (paths.photosInFootage && !video.isEmpty() && !photos.isEmpty()) {
        videoBase = join({paths.footagePath, {}}, QStringLiteral("Video")).relative;
        photoBase = join({paths.footagePath, {}}, QStringLiteral("Photo")).relative;
    }
    QList<CardkeepTargetFolder> children;
    const auto add = [&](Part part) {
        children.append(std::move(part.tree));
        plan.mappings.append(std::move(part.mappings));
    };
    if (!video.isEmpty()) add(buildVideoStructure(videoBase, projectPath, video, projectConfig, cardConfig));
    if (!audio.isEmpty()) add(buildAudioStructure(paths.audioPath, projectPath, audio, projectConfig, cardConfig));
    if (!photos.isEmpty()) {
        if (projectConfig.isMultiDayShoot) {
            const auto days = assignFilesToDays(photos, cardConfig.shootDays, projectConfig.useTimestampAssignment);
            QList<CardkeepTargetFolder> dayNodes;
            for (const auto& day : cardConfig.shootDays) {
                const Folder dayBase = join(baseFolder(photoBase), day.displayName(true));
                Part part = buildSingleDayPhotoStructure(dayBase.relative, projectPath, days.value(day.id), projectConfig,
                                                         cardConfig);
                for (auto& mapping : part.mappings) {
                    if (!dayBase.error) break;  // "a/b" would pass as a path of two names
                    mapping.planError = dayBase.error;
                    mapping.destinationPath.clear();
                }
                dayNodes.append(std::move(part.tree));
                plan.mappings.append(std::move(part.mappings));
            }
            children.append(node(baseFolder(photoBase), lastComponent(photoBase), {}, dayNodes));
        } else {
            add(buildSingleDayPhotoStructure(photoBase, projectPath, photos, projectConfig, cardConfig));
        }
    }
    plan.tree = {newUuid(), projectPath, projectConfig.projectName, 0, 0, children};
    numberDoubles(plan.mappings);
    return plan;
}

}  // namespace kestrune
