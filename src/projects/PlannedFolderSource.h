#pragma once

#include "core/FolderTemplate.h"
#include "projects/ProjectFolders.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace kestrune {

// A project's folders as they will be once a structure is laid out in it: what the disk holds (when
// a disk is given) with the structure's folders added, so that a project about to be made is read
// as it will be read once made.
class PlannedFolderSource : public FolderSource {
public:
    // `tree`'s root stands for `projectFolder`; its children are laid out in it.
    PlannedFolderSource(std::shared_ptr<const FolderSource> disk, const QString& projectFolder,
                        const std::optional<FolderNode>& tree);

    std::optional<FolderListing> list(const QString& folder) const override;
    QString realPath(const QString& path) const override;
    FileSystemKind fileSystem(const QString& folder) const override;
    bool isMountPoint(const QString& folder) const override;

private:
    std::shared_ptr<const FolderSource> m_disk;
    QHash<QString, QStringList> m_planned;  // a planned folder and the folders planned in it
};

}  // namespace kestrune
