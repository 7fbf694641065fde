#include "app/ActiveProjectFollower.h"

#include "app/AppState.h"
#include "app/ProjectLists.h"
#include "core/NLEType.h"
#include "core/PathChecks.h"
#include "projects/ProjectFolders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kestrune {

namespace {

bool underAnyRoot(const QStringList& roots, const std::function<bool(const QString&)>& test) {
    return std::any_of(roots.begin(), roots.end(), test);
}

// Only a project file that is there may add a root: anyone on this machine can post a heartbeat,
// and made-up paths must not fill the settings with roots to scan. A folder is no project. The
// path as it really is: cleaned and its links resolved, so one project is one path however the
// report spells it ("/P/x/../Film/Film.prproj", a share linked into the home folder).
// A link counts only when what it names is itself a project file ("Notes.prproj" linked to a
// system file names none).
std::optional<QString> realProjectFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || !nleTypeFromProjectPath(path)) return std::nullopt;
    const QString real = info.canonicalFilePath();
    if (real.isEmpty() || !nleTypeFromProjectPath(real)) return std::nullopt;
    return real;
}

QString realFolder(const QString& folder) {
    const QString real = QFileInfo(folder).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(folder) : real;
}

// "/", the home folder, the user's and watched folders and the folders above them hold far more
// than projects: never a root.
bool mayBeRoot(const AppState& state, const QString& folder) {
    return ProjectFolders::mayBeProjectsFolder(folder, QDir::homePath(), state.config().watchedFolders());
}

}  // namespace

void ActiveProjectFollower::handleActiveProjectChange(AppState& state, const QString& path,
                                                      const std::optional<QString>& mediaRoot) {
    // An empty report names no project, and a relative one no place: "/" would become a root.
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return;
    const QString pseudoRoot = QString::fromLatin1(kResolveProjectRoot);
    const QString name = QFileInfo(path).completeBaseName();
    const bool isPseudo = path.startsWith(QLatin1String(kResolveProjectPrefix));
    const bool isResolve = isPseudo || nleTypeFromProjectPath(path) == NLEType::resolve;

    // The pseudo root is no folder; it never stays among the roots.
    if (state.config().projectRoots.contains(pseudoRoot)) {
        state.editConfig([&](Config& config) { config.projectRoots.removeAll(pseudoRoot); });
        state.saveConfig();
    }

    // The folder above the project's own folder (found by what its folders hold) joins the roots,
    // unless a root holds the file or there is none to add (projectsFolderOf decides). It is taken
    // from the path as the user keeps it: a linked folder joins where it is linked, not where it
    // points; links are resolved only to compare.
    const std::optional<QString> realFile = isPseudo ? std::nullopt : realProjectFile(path);
    const QString fileRoot = isPseudo ? QString() : state.projectsFolderOf(QDir::cleanPath(path));
    if (state.config().autoAddActiveProjectRoot && realFile) {
        const QString parent = ProjectLists::parentPath(*realFile);
        const QString keptParent = ProjectLists::parentPath(QDir::cleanPath(path));
        const bool known = underAnyRoot(state.config().projectRoots, [&](const QString& root) {
            return PathChecks::isUnder(keptParent, QDir::cleanPath(root)) || PathChecks::isUnder(parent, realFolder(root));
        });
        if (!known && !fileRoot.isEmpty()) {
            state.editConfig([&](Config& config) { config.projectRoots.append(fileRoot); });
            state.saveConfig();
        }
    }

    state.m_cachedSpotlightProjects.reset();
    state.m_spotlightProjectsCacheTime.reset();

    // A media folder in the home folder (or the home folder itself) gives no project folder.
    const std::optional<QString> mediaProject =
        isResolve && mediaRoot && QFileInfo::exists(*mediaRoot) ? std::optional(findProjectRootFromMediaRoot(*mediaRoot))
                                                                : std::nullopt;
    const bool mediaRootExists = mediaProject && mayBeRoot(state, *mediaProject);
    QList<ProjectInfo> recent = state.recentProjects();
    const auto known = std::find_if(recent.begin(), recent.end(),
                                    [&](const ProjectInfo& p) { return p.projectPath == path; });
    if (known != recent.end()) {
        ProjectInfo project = *known;
        recent.erase(known);
        if (mediaRootExists) {
            if (*mediaProject != project.rootPath) project.rootPath = *mediaProject;
        } else if (isPseudo && (project.rootPath == pseudoRoot || !QFileInfo::exists(project.rootPath))) {
            if (const auto folder = findRealProjectFolder(name, state.config().projectRoots)) project.rootPath = *folder;
        }
        recent.prepend(project);
        state.setRecentProjects(recent);
        // The same report again leaves a project the user picked meanwhile alone.
        if (state.m_lastAutoSelectedNLEPath != path) {
            state.setActiveProject(project);
            state.m_lastAutoSelectedNLEPath = path;
        }
        return;
    }

    // A project file with no projects folder to add keeps no root: it still files into its own folder.
    QString root;
    if (mediaRootExists) root = *mediaProject;
    else if (isPseudo) root = findRealProjectFolder(name, state.config().projectRoots).value_or(pseudoRoot);
    else root = fileRoot;

    if (state.config().autoAddActiveProjectRoot && isPseudo && root != pseudoRoot) {
        const bool known = underAnyRoot(state.config().projectRoots, [&](const QString& configured) {
            return PathChecks::isUnder(root, configured) || PathChecks::isUnder(configured, root);
        });
        if (!known && mayBeRoot(state, ProjectLists::parentPath(root))) {
            state.editConfig([&](Config& config) { config.projectRoots.append(ProjectLists::parentPath(root)); });
            state.saveConfig();
        }
    }

    const ProjectInfo project{newUuid(), name, root, path, now()};
    recent.prepend(project);
    state.setRecentProjects(recent);
    state.setActiveProject(project);
    state.m_lastAutoSelectedNLEPath = path;
}

std::optional<QString> ActiveProjectFollower::findRealProjectFolder(const QString& name, const QStringList& roots) {
    const QString wanted = name.toLower();
    for (const QString& root : roots) {
        if (PathChecks::isUnder(root, QString::fromLatin1(kResolveProjectRoot))) continue;
        const QDir dir(root);
        if (!dir.exists()) continue;
        for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (entry.fileName().toLower() == wanted) return entry.filePath();
        }
    }
    return std::nullopt;
}

QString ActiveProjectFollower::findProjectRootFromMediaRoot(const QString& mediaRoot) {
    return ProjectFolders::projectFolderOfMediaFolder(mediaRoot, std::make_shared<DiskFolderSource>());
}

}  // namespace kestrune
