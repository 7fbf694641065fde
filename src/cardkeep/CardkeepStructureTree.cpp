// The destination tree and the file mappings of CardkeepStructureBuilder.
#include "cardkeep/CardkeepStructureBuilder.h"

#include "core/FileNames.h"
#include "core/PathChecks.h"

#include <QSet>

namespace kestrune {

namespace {

using Part = CardkeepStructureBuilder::Part;

// A folder relative to the project; error holds the first refused name on its way.
struct Folder {
    // Names joined with '/'; empty stands for the project folder itself, so join adds no slash in
    // front of the first name.
    QString relative;
    std::optional<PathCheckError> error;
};

// What no disk takes ("", "/", "."...). What the destination's disk cannot hold, its length
// included, is judged once the plan knows that disk (holdToDisk): a name taken where it was typed,
// on that disk, is taken here too.
std::optional<PathCheckError> refusalOnAnyDisk(const QString& name) {
    const auto checked = PathChecks::component(name);
    // An error that is only a disk rule counts as accepted here. The name comes up again in
    // holdToDisk and dropRefused, which check it against the disk the plan is for.
    if (checked || checked.error().isDiskRule()) return std::nullopt;
    return checked.error();
}

// The same for each name of a relative path, the refusal naming the whole path.
std::optional<PathCheckError> pathRefusalOnAnyDisk(const QString& relative) {
    // The split keeps empty pieces, so "a//b" yields "a", "" and "b" and is refused for the empty
    // one.
    for (const QString& piece : relative.split(u'/')) {
        if (auto refusal = refusalOnAnyDisk(piece)) {
            // The check saw one piece only; the caller gets back the path as it was configured, so
            // the message can be matched to the setting.
            refusal->input = relative;
            return refusal;
        }
    }
    return std::nullopt;
}

Folder baseFolder(const QString& relative) {
    // An empty path has to leave here: split would turn it into one empty name, and the project
    // folder itself would be refused.
    if (relative.isEmpty()) return {};
    return {relative, pathRefusalOnAnyDisk(relative)};
}

Folder join(const Folder& folder, const QString& name) {
    // The path grows even below a refused folder, so the tree node still has a path, while the
    // first error is carried down to each folder joined on. "02_Footage" and "Video" give
    // "02_Footage/Video"; a name such as "a/b" is checked as one name, not as two.
    Folder out{folder.relative.isEmpty() ? name : folder.relative + u'/' + name, folder.error};
    if (!out.error) out.error = refusalOnAnyDisk(name);
    return out;
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole path: "Audio" stays "Audio",
// "02_Footage/Video" gives "Video".
QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// Counts are filled in from the mappings once the whole plan stands.
CardkeepTargetFolder node(const QString& relative, const QString& name, QList<CardkeepTargetFolder> children = {}) {
    return {newUuid(), relative, name, 0, 0, std::move(children)};
}
CardkeepTargetFolder node(const Folder& folder, const QString& name, QList<CardkeepTargetFolder> children = {}) {
    return node(folder.relative, name, std::move(children));
}

// Collects the file mappings and the empty folders of one part while its builder lays out the tree
// nodes. The builders pass the same Folder to map and to node, which keeps the files' destinations
// and the tree's paths in step.
class Mapper {
public:
    explicit Mapper(const QString& projectPath) : m_project(projectPath) {}

    // A file below a refused folder still gets a mapping, with an empty destination and the error
    // in planError, so that it can be reported instead of vanishing from the plan. The later
    // passes test planError before they read destinationPath.
    void map(const QList<CardkeepSourceFile>& files, const Folder& folder) {
        if (files.isEmpty()) return;
        const auto [parent, error] = absolute(folder);
        const QString folderName = lastComponent(folder.relative);
        m_mappings.reserve(m_mappings.size() + files.size());
        for (const auto& file : files)
            m_mappings.append({file, error ? QString() : parent + u'/' + file.fileName, folderName, false, {}, error});
    }

    // A folder made although no file is planned in it; refused names make none.
    void makeEmpty(const Folder& folder) {
        if (const auto [path, error] = absolute(folder); !error) m_emptyFolders.append(path);
    }

    // Moves the lists out, so it is the last call on a mapper.
    Part take(CardkeepTargetFolder tree) { return {std::move(tree), std::move(m_mappings), std::move(m_emptyFolders)}; }

private:
    std::pair<QString, std::optional<PathCheckError>> absolute(const Folder& folder) const {
        // An error met on the way is kept as it is; only a folder with no refusal yet is tested
        // for lying inside the project.
        const QString path = folder.relative.isEmpty() ? m_project : m_project + u'/' + folder.relative;
        // A card file name is one component, so the folder decides whether the file lies inside.
        if (!folder.error && !PathChecks::liesInside(path, m_project))
            return {path, PathCheckError{PathCheckError::Kind::outside, path}};
        return {path, folder.error};
    }

    QString m_project;
    QList<CardkeepFileMapping> m_mappings;
    QStringList m_emptyFolders;
};

// Bins with a usable name, in order; a file belongs to the first bin whose name its entry holds.
struct BinSplit {
    QStringList bins;
    QList<QList<CardkeepSourceFile>> binFiles;
    QList<CardkeepSourceFile> unassigned;
};

// binFiles runs parallel to bins, so it is sized only after uniqueLabels has dropped repeated
// names. A file goes to unassigned when it has no entry in the map or when its entry names none of
// the remaining bins; the order of the files is kept within each list.
BinSplit splitByBins(const QList<CardkeepSourceFile>& files, const QList<CardkeepSubfolderBin>& bins,
                     const QMap<QUuid, QString>& fileMap) {
    BinSplit split;
    for (const auto& bin : bins) {
        const QString name = trimSpacesAndTabs(bin.name);
        if (!name.isEmpty()) split.bins.append(name);
    }
    split.bins = uniqueLabels(split.bins);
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

// s1/.../sn below parent: each level a node with the next as its only child.
CardkeepTargetFolder chain(const Folder& parent, const QStringList& subfolders, QList<CardkeepTargetFolder> leafChildren = {}) {
    // Needs at least one subfolder, since it reads last(); the callers test for an empty list
    // first. With parent "02_Footage" and subfolders A and B the levels are "02_Footage/A" and
    // "02_Footage/A/B".
    QList<Folder> levels;
    Folder folder = parent;
    for (const QString& sub : subfolders) levels.append(folder = join(folder, sub));
    CardkeepTargetFolder current = node(levels.last(), subfolders.last(), std::move(leafChildren));
    // Built from the deepest level upwards, because a node takes its children by value: B is
    // complete, leafChildren included, before it is put into A.
    for (qsizetype i = levels.size() - 2; i >= 0; --i) current = node(levels[i], subfolders[i], {current});
    return current;
}

// The folder of the deepest node that chain makes for the same arguments, used as the files'
// destination. Both must join the names the same way, or countFiles would add a second row for the
// files. An empty list gives the parent itself.
Folder chainLeaf(const Folder& parent, const QStringList& subfolders) {
    Folder folder = parent;
    for (const QString& sub : subfolders) folder = join(folder, sub);
    return folder;
}

bool isRaw(const CardkeepSourceFile& file) {
    static const QSet<QString> raw{"cr3", "cr2", "arw", "nef", "raf", "dng"};
    // Only the case is evened out: "CR3" matches "cr3". The entries have no leading dot, so the
    // extension must come without one too.
    return raw.contains(file.fileExtension.toLower());
}

// First the raw files, second all the others, each in the order of the card.
std::pair<QList<CardkeepSourceFile>, QList<CardkeepSourceFile>> splitRaw(const QList<CardkeepSourceFile>& files) {
    std::pair<QList<CardkeepSourceFile>, QList<CardkeepSourceFile>> out;
    for (const auto& f : files) (isRaw(f) ? out.first : out.second).append(f);
    return out;
}

// Later mappings to a destination already taken (compared without case, as on exFAT) get "_2", "_3"...
// The next number to try is kept per planned name, so a card of one name over and over stays linear.
void numberDoubles(QList<CardkeepFileMapping>& mappings, FileSystemKind disk) {
    QSet<QString> taken;
    QHash<QString, int> nextNumber;
    for (auto& mapping : mappings) {
        // Refused mappings all have an empty destination; without this test they would count as
        // doubles of each other and be given numbered names.
        if (mapping.planError) continue;
        const QString planned = mapping.destinationPath.toCaseFolded();
        if (!taken.contains(planned)) {
            taken.insert(planned);
            continue;
        }
        const qsizetype slash = mapping.destinationPath.lastIndexOf(u'/');
        const QString folder = mapping.destinationPath.left(slash + 1);
        const QString name = mapping.destinationPath.mid(slash + 1);  // as the disk holds it
        // Fetches the counter of this name, starting at 2, and keeps a reference to it, so n++
        // below updates the stored value. With three files planned as "A.JPG" in one folder, the
        // first keeps its name, the second tries 2 and the third starts at 3.
        int& n = nextNumber.insert(planned, nextNumber.value(planned, 2)).value();
        QString path, folded;
        // A numbered name can be taken as well, by a card file that really has that name, so
        // numbers are tried until one is free.
        do {
            path = folder + numberedName(name, n++, disk);
            folded = path.toCaseFolded();
        } while (taken.contains(folded));
        // The new name is reserved too: a later file that was planned under exactly this name is
        // then numbered in its turn.
        taken.insert(folded);
        mapping.destinationPath = path;
    }
}

// The node of `relative` below root (root itself for ""), made with the folders on its way when missing.
CardkeepTargetFolder& nodeAt(CardkeepTargetFolder& root, const QString& relative) {
    CardkeepTargetFolder* current = &root;
    // Walks the growing prefixes of the path. For "02_Footage/Video" it looks for "02_Footage"
    // among the root's children, then for "02_Footage/Video" among that node's children; from is
    // then 17, past the length of 16, and the loop ends.
    for (qsizetype from = 0; !relative.isEmpty() && from <= relative.size();) {
        qsizetype slash = relative.indexOf(u'/', from);
        if (slash < 0) slash = relative.size();
        const QString path = relative.left(slash);
        QList<CardkeepTargetFolder>& children = current->children;
        auto it = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.relativePath == path; });
        if (it == children.end()) {
            children.append(node(path, lastComponent(path)));
            // append may move the list's elements, so the iterator is taken anew. For the same
            // reason the returned reference is good only until the list holding the node changes.
            it = children.end() - 1;
        }
        current = &*it;
        from = slash + 1;
    }
    return *current;
}

// One row per folder: a node of a path already among the siblings gives its children to that one.
void mergeInto(QList<CardkeepTargetFolder>& siblings, CardkeepTargetFolder folder) {
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [&](const auto& s) { return s.relativePath == folder.relativePath; });
    // Taken out first, so that a new folder is appended without children and they pass through
    // mergeInto one by one. This also merges children that share a path among themselves, such as
    // the same bin listed once for each day.
    QList<CardkeepTargetFolder> children = std::move(folder.children);
    if (it == siblings.end()) {
        folder.children.clear();
        siblings.append(std::move(folder));
        it = siblings.end() - 1;
    }
    QList<CardkeepTargetFolder>& into = it->children;
    // The recursion adds to the children of the found node, not to siblings, so the iterator stays
    // valid. Where a path is already present, the first node keeps its id and name.
    for (auto& child : children) mergeInto(into, std::move(child));
}

// Each part's folder goes below the folders of its base path ("02_Footage" above "02_Footage/Video").
void place(CardkeepTargetFolder& root, CardkeepTargetFolder part) {
    const QString relative = part.relativePath;
    // The part's base is the project folder, which the root already stands for, so only the
    // children are taken over.
    if (relative.isEmpty()) {
        for (auto& child : part.children) mergeInto(root.children, std::move(child));
        return;
    }
    const qsizetype slash = relative.lastIndexOf(u'/');
    // A refused base is shown as it was given, not split into folders it never becomes.
    const bool nested = slash > 0 && !pathRefusalOnAnyDisk(relative);
    // "02_Footage/Video" is merged among the children of "02_Footage", which nodeAt makes if
    // needed. A later "02_Footage/Photo" finds the same parent, so both lie under one row.
    mergeInto(nested ? nodeAt(root, relative.left(slash)).children : root.children, std::move(part));
}

// The first name on the way from the project folder to `folder` that the disk cannot hold.
std::optional<PathCheckError> diskRefusal(const QString& folder, const QString& projectPath, FileSystemKind disk) {
    // Leaves no name to check; the cut below would pass an empty path on to the check.
    if (folder == projectPath) return std::nullopt;
    // Cuts off the project path and the slash after it, so the names above the project folder are
    // not judged. The folder must begin with projectPath, as the paths made by Mapper do.
    if (const auto checked = PathChecks::components(folder.mid(projectPath.size() + 1), disk); !checked)
        return checked.error();
    return std::nullopt;
}

// Names are held to the destination's disk: a folder name it cannot hold (typed, or read from the
// project's settings) is refused on the files below it; a card file's name is mapped to one it can
// hold, so that the preview, the duplicate checks and the copy all use the name the file will have.
void holdToDisk(QList<CardkeepFileMapping>& mappings, QStringList& emptyFolders, const QString& projectPath,
                FileSystemKind disk) {
    // One verdict per folder, since a card can put thousands of files in the same one. An empty
    // optional is stored as well and means that the disk accepts the folder.
    QHash<QString, std::optional<PathCheckError>> refusals;
    const auto refusalOf = [&](const QString& folder) {
        auto it = refusals.constFind(folder);
        if (it == refusals.cend()) it = refusals.insert(folder, diskRefusal(folder, projectPath, disk));
        return *it;
    };
    for (auto& mapping : mappings) {
        if (mapping.planError) continue;
        const QString folder = mapping.destinationPath.left(mapping.destinationPath.lastIndexOf(u'/'));
        if (const auto refusal = refusalOf(folder)) {
            mapping.planError = refusal;
            // Keeps the rule of Mapper: a mapping with a planError has no destination.
            mapping.destinationPath.clear();
            continue;
        }
        mapping.destinationPath = folder + u'/' + PathChecks::nameOnDisk(mapping.source.fileName, disk);
    }
    emptyFolders.removeIf([&](const QString& folder) { return refusalOf(folder).has_value(); });
}

// A folder whose name was refused is never made: it has no row (its files are reported apart).
void dropRefused(CardkeepTargetFolder& folder, FileSystemKind disk) {
    // displayName is checked as a single name besides the path, because a label "a/b" would pass
    // in relativePath as two valid names. Removing a node takes everything below it along.
    folder.children.removeIf([disk](const CardkeepTargetFolder& child) {
        return !PathChecks::component(child.displayName, disk) || !PathChecks::components(child.relativePath, disk);
    });
    for (auto& child : folder.children) dropRefused(child, disk);
}

// Every file is counted on the folder that receives it, so the tree adds up to the files to copy.
void countFiles(CardkeepTargetFolder& root, const QString& projectPath, const QList<CardkeepFileMapping>& mappings) {
    QHash<QString, std::pair<qint64, qint64>> perFolder;
    // QHash has no fixed order, so the folders are also listed as they first appear. Rows that
    // nodeAt has to add then come out in the same order for the same plan.
    QStringList order;
    for (const auto& mapping : mappings) {
        if (mapping.planError) continue;
        const QString parent = mapping.destinationPath.left(mapping.destinationPath.lastIndexOf(u'/'));
        // Files directly in the project folder are kept under "", for which nodeAt returns the
        // root.
        const QString relative = parent == projectPath ? QString() : parent.mid(projectPath.size() + 1);
        auto it = perFolder.find(relative);
        if (it == perFolder.end()) {
            it = perFolder.insert(relative, {0, 0});
            order.append(relative);
        }
        it->first += 1;
        it->second += mapping.source.fileSize;
    }
    for (const QString& relative : std::as_const(order)) {
        CardkeepTargetFolder& folder = nodeAt(root, relative);
        // Sets the count and the bytes of the files lying directly in this folder; they are not
        // added to the folders above it.
        std::tie(folder.fileCount, folder.totalSize) = perFolder.value(relative);
    }
}

}  // namespace

// Lays out each day in one of three ways: by bins if a bin has a usable name, else down the chain
// of subfolders, else straight into the day's folder. Bins win when both are configured.
CardkeepStructureBuilder::Part CardkeepStructureBuilder::buildVideoStructure(const QString& basePath, const QString& projectPath,
                                                                             const QList<CardkeepSourceFile>& files,
                                                                             const CardkeepProjectConfig& projectConfig,
                                                                             const CardkeepCardConfig& cardConfig) const {
    const Folder base = baseFolder(basePath);
    const auto days = assignFilesToDays(files, cardConfig.shootDays, projectConfig.useTimestampAssignment);
    // Without a day level all days share the base folder and can add the same bin or subfolder
    // nodes repeatedly; place merges them into one row each when the part joins the plan.
    const bool dayLevel = projectConfig.isMultiDayShoot || cardConfig.useDateSubfolder;
    const QStringList subfolders = cardConfig.effectiveVideoSubfolders();
    Mapper mapper(projectPath);
    QList<CardkeepTargetFolder> children;
    for (const auto& day : cardConfig.shootDays) {
        // A day that got no files yields an empty list: its nodes are still made, but nothing is
        // mapped.
        const QList<CardkeepSourceFile> dayFiles = days.value(day.id);
        const QString label = day.displayName(projectConfig.isMultiDayShoot);
        const Folder dayFolder = dayLevel ? join(base, label) : base;
        const BinSplit split = splitByBins(dayFiles, cardConfig.videoBins, cardConfig.fileSubfolderMap);
        if (!split.bins.isEmpty()) {
            QList<CardkeepTargetFolder> binNodes;
            for (qsizetype i = 0; i < split.bins.size(); ++i) {
                const Folder binFolder = join(dayFolder, split.bins[i]);
                mapper.map(split.binFiles[i], binFolder);
                binNodes.append(node(binFolder, split.bins[i]));
            }
            // Files without a bin stay in the day's folder, beside the bin folders.
            mapper.map(split.unassigned, dayFolder);
            if (dayLevel)
                children.append(node(dayFolder, label, binNodes));
            else
                children.append(binNodes);
        } else if (!subfolders.isEmpty()) {
            mapper.map(dayFiles, chainLeaf(dayFolder, subfolders));
            CardkeepTargetFolder subs = chain(dayFolder, subfolders);
            children.append(dayLevel ? node(dayFolder, label, {subs}) : subs);
        } else {
            mapper.map(dayFiles, dayFolder);
            if (dayLevel) children.append(node(dayFolder, label));
        }
    }
    return mapper.take(node(base, lastComponent(base.relative), children));
}

// Audio is split by day, by person or by both. Without either, the files go straight into the base
// folder and the part has no child nodes.
CardkeepStructureBuilder::Part CardkeepStructureBuilder::buildAudioStructure(const QString& basePath, const QString& projectPath,
                                                                             const QList<CardkeepSourceFile>& files,
                                                                             const CardkeepProjectConfig& projectConfig,
                                                                             const CardkeepCardConfig& cardConfig) const {
    const Folder base = baseFolder(basePath);
    const QStringList persons = uniqueLabels(projectConfig.audioPersons);
    // A single day gets no folder of its own here, even when the link to the day structure is
    // switched on.
    const bool linked = projectConfig.linkAudioToDayStructure && cardConfig.shootDays.size() >= 2;
    const QString wildtrack = QStringLiteral("Wildtrack");
    Mapper mapper(projectPath);
    QList<CardkeepTargetFolder> children;

    const auto personNodes = [&](const Folder& parent, const QList<CardkeepSourceFile>& personFiles) {
        QList<CardkeepTargetFolder> nodes;
        // Goes by position in the list, not by anything in the files: 7 files over 3 persons give
        // blocks of 2, 2 and 3. Both callers make sure there is at least one person.
        const auto byPerson = distributeFilesOverLabels(personFiles, persons);
        for (const QString& person : persons) {
            const Folder folder = join(parent, person);
            mapper.map(byPerson.value(person), folder);
            nodes.append(node(folder, person));
        }
        if (projectConfig.hasWildtrack) {
            // Wanted for sound recorded later: made although the card puts nothing in it.
            const Folder folder = join(parent, wildtrack);
            mapper.makeEmpty(folder);
            nodes.append(node(folder, wildtrack));
        }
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
                children.append(node(dayFolder, label, personNodes(dayFolder, days.value(day.id))));
            }
        }
    } else if (!persons.isEmpty()) {
        children = personNodes(base, files);
    } else {
        mapper.map(files, base);
    }
    return mapper.take(node(base, lastComponent(base.relative), children));
}

// Bins win over subfolders, as for video. With splitRawJpeg, RAW and JPEG become the lowest level:
// in each bin, or below the last subfolder.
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
        // JPEG takes whatever isRaw does not list, not only JPEG files.
        mapper.map(others, join(parent, jpeg));
        if (always || !rawFiles.isEmpty()) nodes.append(node(join(parent, raw), raw));
        if (always || !others.isEmpty()) nodes.append(node(join(parent, jpeg), jpeg));
        return nodes;
    };

    if (!bins.bins.isEmpty()) {
        for (qsizetype i = 0; i < bins.bins.size(); ++i) {
            const Folder binFolder = join(base, bins.bins[i]);
            if (split) {
                children.append(node(binFolder, bins.bins[i], rawAndJpeg(binFolder, bins.binFiles[i], true)));
            } else {
                mapper.map(bins.binFiles[i], binFolder);
                children.append(node(binFolder, bins.bins[i]));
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
                children.append(chain(base, subfolders, nodes));
        } else {
            mapper.map(files, leaf);
            if (!subfolders.isEmpty()) children.append(chain(base, subfolders));
        }
    }
    return mapper.take(node(base, lastComponent(base.relative), children));
}

CardkeepStructureBuilder::Plan CardkeepStructureBuilder::buildStructure(
    const QString& projectPath, const CardkeepScanResult& scan, const CardkeepProjectConfig& projectConfig,
    const CardkeepCardConfig& cardConfig, FolderStructurePreset preset,
    const std::optional<CustomFolderTemplate>& customTemplate) const {
    // The step that can read the disk is resolveBasePaths; the overload it feeds works on the
    // resolved paths alone.
    return buildStructure(projectPath, scan, projectConfig, cardConfig, resolveBasePaths(preset, customTemplate, projectPath));
}

CardkeepStructureBuilder::Plan CardkeepStructureBuilder::buildStructure(const QString& projectPath,
                                                                        const CardkeepScanResult& scan,
                                                                        const CardkeepProjectConfig& projectConfig,
                                                                        const CardkeepCardConfig& cardConfig,
                                                                        const BasePaths& basePaths) const {
    Plan plan;
    plan.basePaths = basePaths;
    const BasePaths& paths = plan.basePaths;
    const QList<CardkeepSourceFile> video = scan.videoFiles(), audio = scan.audioFiles(), photos = scan.photoFiles();
    QString videoBase = paths.footagePath, photoBase = paths.photoPath;
    // Video and photos are kept apart only when the card holds both. With "02_Footage" as both
    // paths they go to "02_Footage/Video" and "02_Footage/Photo"; a photo folder of its own stays
    // as it is, and a card with photos only uses photoPath unchanged.
    if (paths.photosInFootage && !video.isEmpty() && !photos.isEmpty()) {
        videoBase = join({paths.footagePath, {}}, QStringLiteral("Video")).relative;
        if (paths.photoPath == paths.footagePath) photoBase = join({paths.footagePath, {}}, QStringLiteral("Photo")).relative;
    }
    // The root carries the absolute project path where its descendants carry relative ones; the
    // tree functions start at its children and never compare the root's own path.
    plan.tree = {newUuid(), projectPath, projectConfig.projectName, 0, 0, {}};
    const auto add = [&](Part part) {
        place(plan.tree, std::move(part.tree));
        plan.mappings.append(std::move(part.mappings));
        plan.emptyFolders.append(std::move(part.emptyFolders));
    };
    // The order video, audio, photos also decides who keeps a name: numberDoubles goes through the
    // mappings in this order and numbers the later one.
    if (!video.isEmpty()) add(buildVideoStructure(videoBase, projectPath, video, projectConfig, cardConfig));
    if (!audio.isEmpty()) add(buildAudioStructure(paths.audioPath, projectPath, audio, projectConfig, cardConfig));
    if (!photos.isEmpty()) {
        if (projectConfig.isMultiDayShoot) {
            const auto days = assignFilesToDays(photos, cardConfig.shootDays, projectConfig.useTimestampAssignment);
            // Gathers the days under one photo node, so that the part is placed below its base
            // path once.
            Part photoPart{node(baseFolder(photoBase), lastComponent(photoBase)), {}, {}};
            for (const auto& day : cardConfig.shootDays) {
                const Folder dayBase = join(baseFolder(photoBase), day.displayName(true));
                Part part = buildSingleDayPhotoStructure(dayBase.relative, projectPath, days.value(day.id), projectConfig,
                                                         cardConfig);
                // The single-day builder receives only the path as text and checks it piece by
                // piece, so a refusal of the day's label as one name is lost on the way and is put
                // back on each file here.
                for (auto& mapping : part.mappings) {
                    if (!dayBase.error) break;  // "a/b" would pass as a path of two names
                    mapping.planError = dayBase.error;
                    mapping.destinationPath.clear();
                }
                photoPart.tree.children.append(std::move(part.tree));
                photoPart.mappings.append(std::move(part.mappings));
            }
            add(std::move(photoPart));
        } else {
            add(buildSingleDayPhotoStructure(photoBase, projectPath, photos, projectConfig, cardConfig));
        }
    }
    // The order matters: fitting names to the disk can make two of them equal, so doubles are
    // numbered afterwards. Refused rows go before the counting, which comes last because it reads
    // the final destinations and skips the files with an error.
    holdToDisk(plan.mappings, plan.emptyFolders, projectPath, paths.fileSystem);
    numberDoubles(plan.mappings, paths.fileSystem);
    dropRefused(plan.tree, paths.fileSystem);
    countFiles(plan.tree, projectPath, plan.mappings);
    return plan;
}

}  // namespace kestrune
