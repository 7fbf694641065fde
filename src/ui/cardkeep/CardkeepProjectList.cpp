/*
 * Keeps the existing-project list in memory and answers how it is filtered, sorted and starred,
 * and which folder an editor has open. A reload takes copies of the roots and the Resolve report,
 * lists the folders on a worker, and swaps the result into the members when the worker finishes.
 * Reported project files get separate worker lookups, kept by file path. A shared generation
 * number ties both kinds of result to the reload they belong to, so late ones are dropped. Readers
 * work from the members alone and learn of changes through rowsChanged.
 */
#include "ui/cardkeep/CardkeepProjectList.h"

#include "app/ActiveProjectFollower.h"
#include "app/AppState.h"
#include "core/PathChecks.h"
#include "jobserver/JobServer.h"
#include "projects/FolderRoles.h"
#include "projects/PathResolver.h"
#include "projects/TemplateDeployer.h"
#include "ui/common/Text.h"

#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <algorithm>

namespace kestrune {

namespace {

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole text. For "/work/Spring" the
// last slash is at 5 and mid(6) gives "Spring"; a path ending in a slash would give an empty name.
QString projectFolderName(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// Code-point order of the canonical forms, so that a path sorts the same however it was typed.
bool projectPathLess(const QString& a, const QString& b) {
    // Comparing QStrings directly would go by UTF-16 units, where U+1F600 (D83D DE00) sorts before
    // U+FF21. As UCS-4 values it sorts after. NFC first makes "e" plus U+0301 equal to U+00E9.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

}  // namespace

// What the worker hands back in one piece. The roots travel with the items so that m_loadedRoots
// records what was really listed, even if the settings change while the worker runs.
// resolvePseudoPath stays null when Resolve reported no pseudo path.
struct CardkeepProjectList::Listing {
    QList<ProjectListItem> items;
    QStringList roots;
    QString resolvePseudoPath;
    std::optional<QString> resolveMediaRoot;
    std::optional<QString> resolveFolder;
};

const QList<ProjectSortMode>& allProjectSortModes() {
    static const QList<ProjectSortMode> modes{ProjectSortMode::name, ProjectSortMode::dateNewest,
                                              ProjectSortMode::dateOldest};
    return modes;
}

QString displayName(ProjectSortMode mode) {
    switch (mode) {
    case ProjectSortMode::name: return uiText(QStringLiteral("cardkeep.project.sort.name"));
    case ProjectSortMode::dateNewest: return uiText(QStringLiteral("cardkeep.project.sort.newest"));
    case ProjectSortMode::dateOldest: return uiText(QStringLiteral("cardkeep.project.sort.oldest"));
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler that
    // checks switches can point out a newly added mode.
    return {};
}

QString menuSymbol(ProjectSortMode mode) {
    switch (mode) {
    case ProjectSortMode::name: return QStringLiteral("textformat.abc");
    case ProjectSortMode::dateNewest: return QStringLiteral("calendar.badge.clock");
    case ProjectSortMode::dateOldest: return QStringLiteral("calendar");
    }
    return {};
}

CardkeepProjectList::CardkeepProjectList(AppState& appState, JobServer* jobServer, SubfolderReader reader, QObject* parent)
    : QObject(parent), m_appState(appState), m_jobServer(jobServer),
      m_reader(reader ? std::move(reader) : SubfolderReader(&CardkeepProjectList::listSubfolders)) {
    // The handler compares the roots itself, since this signal does not say which setting changed.
    connect(&m_appState, &AppState::configChanged, this, &CardkeepProjectList::reloadIfRootsChanged);
    if (m_jobServer) {
        // A heartbeat changes which row is active; a project file it names for the first time has
        // its folder looked up on disk.
        connect(m_jobServer, &JobServer::activeProjectPathChanged, this, [this] {
            if (const std::optional<QString> path = m_jobServer->activeProjectPath()) lookUpProjectFolder(*path);
            emit rowsChanged();
        });
        // The server publishes a Resolve report's path, then its media folder: both are looked at
        // a turn later.
        const auto resolveReported = [this] {
            // Called directly from the path signal, the handler would pair the new path with the
            // previous media folder and start a listing for that pair.
            QMetaObject::invokeMethod(this, &CardkeepProjectList::resolveHeartbeat, Qt::QueuedConnection);
        };
        connect(m_jobServer, &JobServer::resolveActiveProjectPathChanged, this, resolveReported);
        connect(m_jobServer, &JobServer::resolveMediaRootChanged, this, resolveReported);
    }
}

CardkeepProjectList::~CardkeepProjectList() = default;

QStringList CardkeepProjectList::listSubfolders(const QString& folder) {
    QStringList paths;
    // Hidden entries are left out by default; links are neither listed nor followed.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        // On Windows a leading dot does not make a folder hidden, so QDir still returns it there
        // and the name has to be checked.
        if (entry.fileName().startsWith(QLatin1Char('.'))) continue;
        paths.append(entry.absoluteFilePath());
    }
    std::sort(paths.begin(), paths.end(), projectPathLess);
    return paths;
}

std::optional<TimeStamp> CardkeepProjectList::modificationDate(const QString& path) {
    // A path that does not exist has an invalid time and so no date. Otherwise milliseconds become
    // fractional seconds: 1500 ms is 1.5.
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!modified.isValid()) return std::nullopt;
    return modified.toMSecsSinceEpoch() / 1000.0;
}

QList<ProjectListItem> CardkeepProjectList::filterAndSort(QList<ProjectListItem> items, const QString& searchText,
                                                          ProjectSortMode sortMode, const QStringList& starred) {
    // A search of only spaces or tabs filters nothing. The trimmed text serves this test alone:
    // "spring " with its space finds "Spring 2024" but not "Spring".
    if (!PathChecks::trimSpacesAndTabs(searchText).isEmpty()) {
        // The whole text, spaces included, is the substring looked for.
        const QString wanted = searchText.toLower();
        items.removeIf([&](const ProjectListItem& item) { return !item.name.toLower().contains(wanted); });
    }
    // Two separate lists keep starred rows on top in each sort mode, without the comparison having
    // to know about stars.
    QList<ProjectListItem> starredRows;
    QList<ProjectListItem> otherRows;
    for (ProjectListItem& item : items) {
        // The star is set afresh here from the given paths; whatever the incoming item carried is
        // overwritten.
        item.isStarred = starred.contains(item.path);
        (item.isStarred ? starredRows : otherRows).append(std::move(item));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A folder without a date counts as infinitely old: last under dateNewest, first under
    // dateOldest. Dates 100, none and 300 come out newest first as 300, 100, none.
    const auto dateOf = [](const ProjectListItem& item) {
        return item.modificationDate.value_or(-std::numeric_limits<double>::infinity());
    };
    const auto less = [&](const ProjectListItem& a, const ProjectListItem& b) {
        switch (sortMode) {
        case ProjectSortMode::name: return collator.compare(a.name, b.name) < 0;
        case ProjectSortMode::dateNewest: return dateOf(a) > dateOf(b);
        case ProjectSortMode::dateOldest: return dateOf(a) < dateOf(b);
        }
        return false;
    };
    // Names that differ only in case, or equal dates, compare as equal. The stable sort then
    // leaves them in listing order: by root, then by code point of the path.
    std::stable_sort(starredRows.begin(), starredRows.end(), less);
    std::stable_sort(otherRows.begin(), otherRows.end(), less);
    return starredRows + otherRows;
}

void CardkeepProjectList::reload() {
    // Raised before any work starts, so that the lookups below carry the new number. If reload 2
    // begins while reload 1 runs, the first result arrives with 1, finds 2 and is discarded.
    const quint64 generation = ++m_generation;
    m_loading = true;
    // The reported projects' folders are read again too: they may have moved meanwhile.
    m_projectFolders.clear();
    // Results of older lookups will be dropped by generation. Were their files still marked as
    // under way, the calls below would return early and those folders would stay unknown.
    m_lookingUp.clear();
    if (m_jobServer) {
        if (const std::optional<QString> path = m_jobServer->activeProjectPath()) lookUpProjectFolder(*path);
        if (const std::optional<QString> path = m_jobServer->resolveActiveProjectPath();
            path && !path->startsWith(QLatin1String(kResolveProjectPrefix)))
            lookUpProjectFolder(*path);
    }
    // Roots and the Resolve report are copied here, before the worker starts, so the listing task
    // reads neither AppState nor JobServer.
    const QStringList roots = m_appState.config().projectRoots;
    std::optional<QString> pseudo;
    std::optional<QString> mediaRoot;
    if (m_jobServer) {
        const std::optional<QString> resolvePath = m_jobServer->resolveActiveProjectPath();
        if (resolvePath && resolvePath->startsWith(QLatin1String(kResolveProjectPrefix))) {
            pseudo = resolvePath;
            mediaRoot = m_jobServer->resolveMediaRoot();
        }
    }
    auto* watcher = new QFutureWatcher<Listing>(this);
    connect(watcher, &QFutureWatcher<Listing>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // m_loading stays true on this path, because the newer reload is still running and will
        // clear it itself. Until a current result arrives, the previous items remain in use.
        if (generation != m_generation) return;
        Listing listing = watcher->result();
        m_items = std::move(listing.items);
        m_loadedRoots = std::move(listing.roots);
        m_resolvePseudoPath = std::move(listing.resolvePseudoPath);
        m_resolveFolder = std::move(listing.resolveFolder);
        m_resolveMediaRoot = std::move(listing.resolveMediaRoot);
        m_loading = false;
        // The state is complete before the signals go out, since listeners read hasLoaded() and
        // the items straight from their handlers.
        m_hasLoaded = true;
        emit loaded();
        emit rowsChanged();
    });
    // The task holds copies, the reader included, and touches no member of this object.
    watcher->setFuture(QtConcurrent::run([reader = m_reader, roots, pseudo, mediaRoot] {
        Listing listing;
        listing.roots = roots;
        for (const QString& root : roots) {
            for (const QString& path : reader(root)) {
                const QString name = projectFolderName(path);
                if (folder_roles::isTemplateFolderName(name) || folder_roles::isSystemFolderName(name)) continue;
                listing.items.append(ProjectListItem{path, path, name, modificationDate(path), false});
            }
        }
        // The media folder leads when it exists on disk. Otherwise the text after the prefix is
        // taken as the project's name and looked for in the roots.
        if (pseudo) {
            listing.resolvePseudoPath = *pseudo;
            listing.resolveMediaRoot = mediaRoot;
            // Where the shell finds the project: beside Resolve's media folder, else by name in a root.
            if (mediaRoot && QFileInfo::exists(*mediaRoot))
                listing.resolveFolder = ActiveProjectFollower::findProjectRootFromMediaRoot(*mediaRoot);
            else
                listing.resolveFolder = ActiveProjectFollower::findRealProjectFolder(
                    pseudo->mid(qsizetype(std::strlen(kResolveProjectPrefix))), roots);
        }
        return listing;
    }));
}

void CardkeepProjectList::resolveHeartbeat() {
    const std::optional<QString> path = m_jobServer->resolveActiveProjectPath();
    const bool pseudo = path && path->startsWith(QLatin1String(kResolveProjectPrefix));
    // The folder found depends on both the pseudo path and the media folder, so a change in either
    // needs a new listing. An unchanged pair just refreshes the rows. m_jobServer needs no check,
    // as this is queued only by connections made when there is one.
    if (pseudo && (*path != m_resolvePseudoPath || m_jobServer->resolveMediaRoot() != m_resolveMediaRoot)) {
        reload();
        return;
    }
    if (path && !pseudo) lookUpProjectFolder(*path);
    emit rowsChanged();
}

void CardkeepProjectList::lookUpProjectFolder(const QString& projectFile) {
    // A lookup that found no folder is stored too and counts as known, so a repeated heartbeat
    // does not search again before the next reload.
    if (m_projectFolders.contains(projectFile) || m_lookingUp.contains(projectFile)) return;
    m_lookingUp.insert(projectFile);
    // The project as the download placement knows it: the entry the editor's report made, else as
    // that report makes one.
    std::optional<ProjectInfo> known;
    // The loop does not stop at a match, so the last entry with this path wins. The entry is
    // copied before the worker starts.
    for (const ProjectInfo& project : m_appState.recentProjects())
        if (project.projectPath == projectFile) known = project;
    const quint64 generation = m_generation;
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, this, [this, watcher, generation, projectFile] {
        watcher->deleteLater();
        if (generation != m_generation) return;  // a reload asked again
        // The mark is removed only for a current result: after a reload, the same file may be
        // marked again for a newer lookup.
        m_lookingUp.remove(projectFile);
        m_projectFolders.insert(projectFile, watcher->result());
        emit rowsChanged();
    });
    watcher->setFuture(QtConcurrent::run([state = &m_appState, known, projectFile]() -> std::optional<QString> {
        const PathResolver* resolver = &state->pathResolver();
        ProjectInfo project;
        if (known) {
            project = *known;
        } else {
            // Without a projects folder to add, none: the project's own folder is found all the same.
            project.projectPath = projectFile;
            project.rootPath = state->projectsFolderOf(projectFile);
        }
        const auto main = resolver->mainFolder(project);
        if (!main) return std::nullopt;
        return *main;
    }));
}

void CardkeepProjectList::reloadIfRootsChanged() {
    // Before the first listing has finished, a settings change starts none. Changes other than the
    // roots, such as stars, need just a fresh filterAndSort.
    if (m_hasLoaded && m_appState.config().projectRoots != m_loadedRoots) reload();
    else emit rowsChanged();
}

void CardkeepProjectList::setSearchText(const QString& text) {
    if (text == m_searchText) return;
    m_searchText = text;
    emit rowsChanged();
}

void CardkeepProjectList::setSortMode(ProjectSortMode mode) {
    if (mode == m_sortMode) return;
    m_sortMode = mode;
    emit rowsChanged();
}

QStringList CardkeepProjectList::projectRoots() const { return m_appState.config().projectRoots; }

QList<ProjectListItem> CardkeepProjectList::loadAndFilterProjects() const {
    return filterAndSort(m_items, m_searchText, m_sortMode, m_appState.config().starredProjects);
}

std::optional<ActiveProjectFolder> CardkeepProjectList::activeNLEProjectFolder() const {
    if (!m_jobServer) return std::nullopt;
    // A project whose folder is still being looked up, or is gone, marks nothing.
    if (const std::optional<QString> path = m_jobServer->activeProjectPath(); path && m_jobServer->isActiveProjectFresh()) {
        // value() gives an empty optional both for a file not looked up yet and for one without a
        // folder. A fresh report from this editor settles the answer even then: Resolve is not
        // asked instead.
        const std::optional<QString> folder = m_projectFolders.value(*path);
        if (!folder) return std::nullopt;
        return ActiveProjectFolder{*folder, NLEType::premiere};
    }
    const std::optional<QString> path = m_jobServer->resolveActiveProjectPath();
    if (!path || !m_jobServer->isResolveActiveProjectFresh()) return std::nullopt;
    if (!path->startsWith(QLatin1String(kResolveProjectPrefix))) {
        const std::optional<QString> folder = m_projectFolders.value(*path);
        if (!folder) return std::nullopt;
        return ActiveProjectFolder{*folder, NLEType::resolve};
    }
    // A Resolve project named by its pseudo path has the folder the last listing found for it.
    if (*path == m_resolvePseudoPath && m_resolveFolder) return ActiveProjectFolder{*m_resolveFolder, NLEType::resolve};
    // Resolve reported a pseudo path that the last listing did not cover, or for which it found no
    // folder.
    return std::nullopt;
}

void CardkeepProjectList::toggleStar(const QString& path) {
    // The settings are changed as a copy and set as a whole. No rowsChanged is emitted here;
    // AppState's configChanged leads to it through reloadIfRootsChanged.
    Config config = m_appState.config();
    const qsizetype index = config.starredProjects.indexOf(path);
    if (index >= 0) config.starredProjects.removeAt(index);
    else config.starredProjects.append(path);
    m_appState.setConfig(std::move(config));
    m_appState.saveConfig();
}

}  // namespace kestrune
