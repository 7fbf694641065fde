#pragma once

#include "core/JobRequest.h"
#include "core/LoadFolderPreset.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestrune {

// What loading a preset into a project files: one import job per folder that holds files of its
// own, the top folder's first, then its sub-folders by their paths in code-point order, each into
// the bin that mirrors the folder below the preset's bin root. Reads the disk only; files nothing.
class LoadFolderJobs {
public:
    // None when the preset's folder is not a folder (gone, unmounted, a file). Files whose path is
    // not valid UTF-8 are left out, each with a line on stderr.
    static std::optional<QList<JobRequest>> build(const LoadFolderPreset& preset, const QString& projectPath);

    // The preset's bin root: its bin path as stored, else the folder's last path component.
    static QString binRoot(const LoadFolderPreset& preset);
};

}  // namespace kestrune
