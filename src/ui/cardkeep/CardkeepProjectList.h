#pragma once

#include "core/JsonValues.h"
#include "core/NLEType.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrune {

class AppState;
class JobServer;

// One candidate project folder: a direct subfolder of a project root.
struct ProjectListItem {
    QString id;  // the path
    QString path;
    QString name;  // the folder's own name, as on disk
    std::optional<TimeStamp> modificationDate;
    bool isStarred = false;

    bool operator==(const ProjectListItem&) const = default;
};

enum class ProjectSortMode { name, dateNewest, dateOldest };
const QList<ProjectSortMode>& allProjectSortModes();
QString displayName(ProjectSortMode mode);
QString menuSymbol(ProjectSortMode mode);

// The folder of the project an editor reports as open, with the editor that reported it.
struct ActiveProjectFolder {
    QString path;
    NLEType editor = NLEType::premiere;

    bool operator==(const ActiveProjectFolder&) const = default;
};

// The existing-project list of the card wizard: the direct subfolders of the project roots without
// a project's own structure folders or what the system fills, searched, sorted and starred in
// memory. The folders are listed (and a Resolve project's folder looked up) on a worker, when asked
// to reload; nothing on disk is read while typing or sorting. The folder of the project an editor
// reports is the project's main folder as the download placement reads it, looked up on a worker
// when the report names another project file and again at every reload.
class CardkeepProjectList : public QObject {
    Q_OBJECT
public:
    // Lists the visible subfolders of a folder; runs on a worker.
    using SubfolderReader = std::function<QStringList(const QString& folder)>;

    // `jobServer` may be none: no editor then reports a project.
    CardkeepProjectList(AppState& appState, JobServer* jobServer, SubfolderReader reader = {}, QObject* parent = nullptr);
    ~CardkeepProjectList() override;

    // Visible direct subfolders, links not followed, sorted by code point after NFC; empty on failure.
    static QStringList listSubfolders(const QString& folder);
    static std::optional<TimeStamp> modificationDate(const QString& path);
    // Search (by name, in memory), then starred rows first, each group sorted (stable).
    static QList<ProjectListItem> filterAndSort(QList<ProjectListItem> items, const QString& searchText,
                                                ProjectSortMode sortMode, const QStringList& starred);

    // Lists the roots again on a worker; `loaded` follows. A newer reload supersedes a running one.
    void reload();
    bool isLoading() const { return m_loading; }
    bool hasLoaded() const { return m_hasLoaded; }

    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    ProjectSortMode sortMode() const { return m_sortMode; }
    void setSortMode(ProjectSortMode mode);

    QStringList projectRoots() const;
    // The rows to show, from the last listing.
    QList<ProjectListItem> loadAndFilterProjects() const;
    std::optional<ActiveProjectFolder> activeNLEProjectFolder() const;
    // Stars or unstars the folder and saves the settings.
    void toggleStar(const QString& path);

signals:
    void loaded();
    // Search, sort or stars changed what loadAndFilterProjects() gives.
    void rowsChanged();

private:
    struct Listing;
    void reloadIfRootsChanged();
    void resolveHeartbeat();
    // Looks up the main folder of a reported project file on a worker, unless known or under way.
    void lookUpProjectFolder(const QString& projectFile);

    AppState& m_appState;
    JobServer* m_jobServer;
    SubfolderReader m_reader;
    QList<ProjectListItem> m_items;
    QStringList m_loadedRoots;
    // The Resolve pseudo path looked up with the last listing, and the folder found for it.
    QString m_resolvePseudoPath;
    std::optional<QString> m_resolveMediaRoot;
    std::optional<QString> m_resolveFolder;
    // The main folders found for reported project files since the last reload; none for a project
    // whose folder is gone.
    QHash<QString, std::optional<QString>> m_projectFolders;
    QSet<QString> m_lookingUp;
    QString m_searchText;
    ProjectSortMode m_sortMode = ProjectSortMode::dateNewest;
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_hasLoaded = false;
};

}  // namespace kestrune
