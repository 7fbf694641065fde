/*
 * Passes each folder question on to the wrapped source and notes the folder of every listing
 * request in a set the caller owns.
 */
#include "projects/RecordingFolderSource.h"

namespace kestrune {

RecordingFolderSource::RecordingFolderSource(std::shared_ptr<const FolderSource> source, QSet<QString>& listed)
    : m_source(std::move(source)), m_listed(listed) {}

std::optional<FolderListing> RecordingFolderSource::list(const QString& folder) const {
    // Noted before the listing is made, so a folder that can't be listed is recorded too.
    m_listed.insert(folder);
    return m_source->list(folder);
}

QString RecordingFolderSource::realPath(const QString& path) const { return m_source->realPath(path); }

FileSystemKind RecordingFolderSource::fileSystem(const QString& folder) const { return m_source->fileSystem(folder); }

bool RecordingFolderSource::isMountPoint(const QString& folder) const { return m_source->isMountPoint(folder); }

}  // namespace kestrune
