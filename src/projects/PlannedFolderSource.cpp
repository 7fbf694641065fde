/*
 * Overlays a tree of folders still to be made on an optional disk source. The constructor flattens
 * the tree into a hash from folder path to child names, which the queries then check beside the
 * disk's own answer. Paths are looked up as spelled, so callers must pass them cleaned.
 */
#include "projects/PlannedFolderSource.h"

#include "projects/FolderNames.h"

#include <QDir>

namespace kestrune {

namespace {

void plan(QHash<QString, QStringList>& planned, const QString& folder, const FolderNode& node) {
    QStringList& children = planned[folder];
    for (const FolderNode& child : node.children) {
        if (!children.contains(child.name)) children.append(child.name);
        plan(planned, childPath(folder, child.name), child);
    }
}

}  // namespace

PlannedFolderSource::PlannedFolderSource(std::shared_ptr<const FolderSource> disk, const QString& projectFolder,
                                         const std::optional<FolderNode>& tree)
    : m_disk(std::move(disk)) {
    const QString folder = QDir::cleanPath(projectFolder);
    // Enters the project folder even without a tree, so it lists as empty rather than missing.
    m_planned[folder];
    if (tree) plan(m_planned, folder, *tree);
}

std::optional<FolderListing> PlannedFolderSource::list(const QString& folder) const {
    std::optional<FolderListing> listing = m_disk ? m_disk->list(folder) : std::nullopt;
    const auto planned = m_planned.constFind(folder);
    // An unplanned folder keeps the disk's answer, nullopt included.
    if (planned == m_planned.cend()) return listing;
    if (!listing) listing = FolderListing{};
    // A file in the way of a planned folder is the deployment's to refuse; the reading sees the file.
    for (const QString& name : *planned)
        if (!listing->folders.contains(name) && !listing->otherEntries.contains(name)) listing->folders.append(name);
    // Appended names break the sorted order.
    listing->folders.sort();
    return listing;
}

QString PlannedFolderSource::realPath(const QString& path) const {
    const QString real = m_disk ? m_disk->realPath(path) : QString();
    // The disk's answer wins; a planned path not yet there stands for itself.
    if (!real.isEmpty() || !m_planned.contains(path)) return real;
    return path;
}

FileSystemKind PlannedFolderSource::fileSystem(const QString& folder) const {
    if (!m_disk) return FileSystemKind::posix;
    // A planned folder lies on the disk of the nearest folder above it that is there.
    QString existing = folder;
    // With "/p/Film" planned but missing, "/p/Film/Audio" climbs to the unplanned "/p". The "/"
    // test ends the loop, since the root's parent is itself.
    while (m_planned.contains(existing) && m_disk->realPath(existing).isEmpty() && existing != u"/")
        existing = QDir::cleanPath(existing + QStringLiteral("/.."));
    return m_disk->fileSystem(existing);
}

bool PlannedFolderSource::isMountPoint(const QString& folder) const {
    return m_disk && m_disk->isMountPoint(folder);
}

}  // namespace kestrune
