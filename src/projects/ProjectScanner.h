#pragma once

#include "core/ProjectInfo.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrune {

struct ProjectScannerSettings {
    // A root whose work takes longer contributes nothing; the scan moves on at the limit.
    std::chrono::milliseconds rootTimeLimit{10000};
    // Where removable and network volumes live; nothing means Paths::mountRoots().
    std::optional<QStringList> mountRoots;
    // Test hook, called on the walking thread before each folder is listed; it may block.
    std::function<void(const QString& folder)> folderHook;
};

// Finds editor projects under the user's project roots: project files up to five levels deep,
// and the folders directly inside each root. The walks run on their own threads; results arrive
// through the returned futures (use QFuture::then with a context object to get them on the main
// thread). Every call reads the disk afresh; record ids differ from scan to scan.
class ProjectScanner {
public:
    static constexpr int kMaxDepth = 5;

    static ProjectScanner& shared();

    explicit ProjectScanner(ProjectScannerSettings settings = {});

    // ".prproj" and ".drp" files below the roots, newest first, at most `limit`. With
    // `filterToLocal`, a project on a mounted volume is kept only when it was used recently.
    QFuture<QList<ProjectInfo>> scanRecentProjects(const QStringList& roots, int limit, bool filterToLocal) const;

    // Visible folders directly inside the roots, each dated by its newest entry, one per path,
    // newest first, at most `limit`.
    QFuture<QList<ProjectInfo>> scanAllFolderProjects(const QStringList& roots, int limit) const;

private:
    ProjectScannerSettings m_settings;
};

}  // namespace kestrune
