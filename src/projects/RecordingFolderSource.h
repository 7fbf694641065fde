#pragma once

#include "projects/ProjectFolders.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace kestrune {

// Another source's folders, noting every folder a reading asks it to list: what a decision was
// read from, so that a change there can ask it again.
class RecordingFolderSource : public FolderSource {
public:
    // `listed` must outlive the source.
    RecordingFolderSource(std::shared_ptr<const FolderSource> source, QSet<QString>& listed);

    std::optional<FolderListing> list(const QString& folder) const override;
    QString realPath(const QString& path) const override;
    FileSystemKind fileSystem(const QString& folder) const override;
    bool isMountPoint(const QString& folder) const override;

private:
    std::shared_ptr<const FolderSource> m_source;
    QSet<QString>& m_listed;
};

}  // namespace kestrune
