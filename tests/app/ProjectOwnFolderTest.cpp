#include "AppStateFixture.h"

#include "cardkeep/CardkeepStructureBuilder.h"
#include "projects/PathResolver.h"
#include "projects/ProjectFolders.h"
#include "support/LayoutTree.h"
#include "support/NoLinkMount.h"
#include "support/PlacementRequests.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cerrno>

// Named, so that the folder's batched compile keeps these apart from its other files' helpers.
namespace kestrune::test::own_folder {

namespace {

// Where a project file lies among folders whose names say nothing of what they hold, relative to
// a folder of its own below the home folder; "Projects" is the projects folder and holds another
// project. `own` is the project's own folder, which everything that names the project names.
struct Location {
    const char* label;
    QStringList entries;  // folders, and files as LayoutTree reads them
    QString projectFile;
    QString own;
    QStringList unreadable = {};  // folders that cannot be listed
};

QList<Location> locations() {
    return {
        // Edit folders under names the vocabulary does not know, the material beside them.
        {"German: an edit folder above the editor's",
         {"Projects/Werbespot/01_Rohmaterial", "Projects/Werbespot/02_Ton/Musik", "Projects/Werbespot/03_Grafiken"},
         "Projects/Werbespot/Schnitt/Premiere/Werbespot.prproj", "Projects/Werbespot"},
        {"English: the material in folders of the client's names",
         {"Projects/Promo/Shoot Day 1", "Projects/Promo/Client Assets"}, "Projects/Promo/Edit/Premiere/Promo.prproj",
         "Projects/Promo"},
        {"Dutch: the editor's folder in a montage folder",
         {"Projects/Reclame/Opnames", "Projects/Reclame/Klant"}, "Projects/Reclame/Montage/Premiere Pro/Reclame.prproj",
         "Projects/Reclame"},
        {"French: a montage folder, the file named otherwise",
         {"Projects/Pub Été/Tournage", "Projects/Pub Été/Habillage"}, "Projects/Pub Été/Montage/Pub_v2.prproj",
         "Projects/Pub Été"},
        {"Spanish: an edit folder with versions",
         {"Projects/Anuncio/Rodaje", "Projects/Anuncio/Edición/Versiones/Anuncio_v1.prproj"},
         "Projects/Anuncio/Edición/Anuncio_v2.prproj", "Projects/Anuncio"},

        // The material one level down, the project file in version trees.
        {"the material one level down", {"Projects/Spot9/Media/Footage"}, "Projects/Spot9/Edit/Spot9.prproj",
         "Projects/Spot9"},
        {"dated versions below an edit and a post folder",
         {"Projects/Reel4/Assets/Footage", "Projects/Reel4/Post/01_Edit/Premiere/2024-04-20/Reel4.prproj"},
         "Projects/Reel4/Post/01_Edit/Premiere/2024-05-01/Reel4.prproj", "Projects/Reel4"},
        {"a post folder's project files", {"Projects/Seven/Media/Footage"}, "Projects/Seven/Post/Projects/Seven v3.prproj",
         "Projects/Seven"},

        // A new project: nothing yet but its edit folder.
        {"a new project with only its edit folder", {}, "Projects/Neu/Schnitt/Neu.prproj", "Projects/Neu"},
        {"a new project whose file is named otherwise", {}, "Projects/Film/Edit/Reel.prproj", "Projects/Film"},

        // A client's folder, with the client's other projects and alone.
        {"a client's folder beside another project and the client's music",
         {"Projects/Acme/Teaser/Teaser.prproj", "Projects/Acme/Music"}, "Projects/Acme/Spot/Spot.prproj",
         "Projects/Acme/Spot"},
        {"alone in a client's folder", {}, "Projects/Acme/Spot/Premiere/Spot.prproj", "Projects/Acme/Spot"},

        // Folders that cannot be read, which may be another project's.
        {"a colleague's unreadable project beside the client's music",
         {"Projects/Acme/Teaser", "Projects/Acme/Music/Mood/Happy"}, "Projects/Acme/Spot/Spot.prproj",
         "Projects/Acme/Spot", {"Projects/Acme/Teaser"}},
        {"an unreadable folder beside the editor folder inside the project",
         {"Projects/Job/Locked", "Projects/Job/Music"}, "Projects/Job/Premiere/Job.prproj", "Projects/Job",
         {"Projects/Job/Locked"}},
        {"an unreadable level above the project",
         {}, "Projects/Acme/Spot/Premiere/Spot.prproj", "Projects/Acme/Spot", {"Projects/Acme"}},
    };
}

// The disk, with some folders that cannot be listed: as root, no folder is unreadable otherwise.
class WithUnreadable : public FolderSource {
public:
    explicit WithUnreadable(QSet<QString> unreadable) : m_unreadable(std::move(unreadable)) {}
    std::optional<FolderListing> list(const QString& folder) const override {
        if (m_unreadable.contains(folder)) return FolderListing{{}, {}, {}, false, EACCES};
        return m_disk.list(folder);
    }
    QString realPath(const QString& path) const override { return m_disk.realPath(path); }
    FileSystemKind fileSystem(const QString& folder) const override { return m_disk.fileSystem(folder); }
    bool isMountPoint(const QString& folder) const override { return m_disk.isMountPoint(folder); }

private:
    DiskFolderSource m_disk;
    QSet<QString> m_unreadable;
};

QString parentOf(const QString& path) { return QFileInfo(path).path(); }

// The folders below the project's own folder that a decision names, as the queue line shows them.
QString lineBelow(const ProjectInfo& project, const QString& own, const QString& folder) {
    return (QStringList{project.name} + QDir(own).relativeFilePath(folder).split('/', Qt::SkipEmptyParts))
        .join(PathResolver::kPreviewSeparator);
}

// The queue line of a download of each kind names the project's own folder and a folder in it.
void expectLinesInside(const PathResolver& resolver, const ProjectInfo& project, const QString& own) {
    for (AssetType type : {AssetType::music, AssetType::footage, AssetType::graphic}) {
        SCOPED_TRACE(rawValue(type).toStdString());
        const auto decision = resolver.decideDestination(placementRequest(project, type), PlacementMode::plan);
        ASSERT_TRUE(decision.ok()) << decision.error().message().toStdString();
        EXPECT_TRUE(decision->folder.startsWith(own + "/")) << decision->folder.toStdString();
        EXPECT_EQ(decision->line, lineBelow(project, own, decision->folder));
    }
}

class ProjectOwnFolder : public AppStateFixture {
protected:
    QString base(int row) const { return m_home.path() + QString("/r%1").arg(row); }

    // Every location laid out in a folder of its own, each projects folder holding another project.
    void layOut() {
        const QList<Location> rows = locations();
        for (int i = 0; i < rows.size(); ++i) {
            for (const QString& entry : rows[i].entries + QStringList{rows[i].projectFile, "Projects/Other/Other.prproj"}) {
                const QString path = base(i) + "/" + entryPath(entry);
                if (isFileEntry(entry)) writeFile(path, "project");
                else ASSERT_TRUE(QDir().mkpath(path));
            }
        }
    }

    QStringList projectsFolders() const {
        QStringList folders;
        for (int i = 0; i < locations().size(); ++i) folders.append(base(i) + "/Projects");
        return folders;
    }

    void followTheReports(bool withProjectsFolder);

    // The editor reports the project as open, as its panel does.
    void report(const QString& file) {
        ASSERT_EQ(premiereHeartbeat(file), 200);
        ASSERT_TRUE(waitFor([&] {
            return m_state->activeProject() && m_state->activeProject()->projectPath == file;
        }));
    }
};

// Through the reading, every location with and without a projects folder, unreadable folders
// included: the projects folder a report adds, the open project the card wizard marks, the queue's
// line and the card's folders all name the project's own folder.
TEST_F(ProjectOwnFolder, EveryReaderNamesTheProjectsOwnFolder) {
    layOut();
    const QList<Location> rows = locations();
    for (bool withProjectsFolder : {true, false}) {
        for (int i = 0; i < rows.size(); ++i) {
            const Location& row = rows[i];
            SCOPED_TRACE(std::string(row.label) + (withProjectsFolder ? ", a projects folder" : ", no projects folder"));
            QSet<QString> unreadable;
            for (const QString& folder : row.unreadable) unreadable.insert(base(i) + "/" + folder);
            const auto source = std::make_shared<WithUnreadable>(unreadable);
            const QStringList roots = withProjectsFolder ? QStringList{base(i) + "/Projects"} : QStringList{};
            const PathResolver resolver([] { return DeployConfig{}; }, [roots] { return roots; },
                                        PathResolver::FolderReading{source, m_home.path()});
            const QString file = base(i) + "/" + row.projectFile;
            const QString own = base(i) + "/" + row.own;

            // The projects folder the program adds for the report, and the project it records.
            const QString added = ProjectFolders::rootForProjectFile(file, m_home.path(), source);
            EXPECT_EQ(added, parentOf(own));
            const ProjectInfo project{newUuid(), QFileInfo(file).completeBaseName(), added, file, 0};
            // The open project the card wizard marks.
            const auto marked = resolver.mainFolder(project);
            ASSERT_TRUE(marked.ok()) << marked.error().message().toStdString();
            EXPECT_EQ(*marked, own);
            expectLinesInside(resolver, project, own);
            // The card offloaded into the marked folder finds its footage where the downloads put it.
            const auto card = resolver.materialFolders({newUuid(), QFileInfo(own).fileName(), own, own, 0});
            const auto footage = resolver.decideDestination(placementRequest(project, AssetType::footage), PlacementMode::plan);
            ASSERT_TRUE(card.ok() && footage.ok());
            EXPECT_EQ(card->footage ? *card->footage : card->newFootage.value_or("(none)"),
                      QDir(own).relativeFilePath(footage->folder));
        }
    }
}

// On the disk, as the program runs: the editor's report adds the folder above the project's own
// folder as a projects folder (none when one holds it), and the project it records is placed, shown
// on the queue's line and offloaded into its own folder.
void ProjectOwnFolder::followTheReports(bool withProjectsFolder) {
    layOut();
    Config config = Config::defaultValue();
    config.projectRoots = withProjectsFolder ? projectsFolders() : QStringList{};
    storeConfig(config);
    startState();
    const QList<Location> rows = locations();
    for (int i = 0; i < rows.size(); ++i) {
        const Location& row = rows[i];
        if (!row.unreadable.isEmpty()) continue;  // the disk reads every folder
        SCOPED_TRACE(row.label);
        const QString file = base(i) + "/" + row.projectFile;
        const QString own = base(i) + "/" + row.own;
        QStringList expectedRoots = m_state->config().projectRoots;
        if (!withProjectsFolder) expectedRoots.append(parentOf(own));
        report(file);
        EXPECT_EQ(m_state->config().projectRoots, expectedRoots);

        const ProjectInfo project = *m_state->activeProject();
        const PathResolver& resolver = m_state->pathResolver();
        const auto marked = resolver.mainFolder(project);
        ASSERT_TRUE(marked.ok()) << marked.error().message().toStdString();
        EXPECT_EQ(*marked, own);
        expectLinesInside(resolver, project, own);

        CardkeepSourceFile clip;
        clip.id = newUuid();
        clip.relativePath = "/card/DCIM/C0001.MP4";
        clip.fileName = "C0001.MP4";
        clip.fileExtension = "MP4";
        clip.category = CardkeepFileCategory::video;
        clip.fileSize = 10;
        CardkeepScanResult scan;
        scan.files = {clip};
        CardkeepProjectConfig projectConfig;
        projectConfig.projectName = project.name;
        CardkeepCardConfig cardConfig;
        cardConfig.shootDays = {{newUuid(), 1, std::nullopt, std::nullopt}};
        const auto plan = CardkeepStructureBuilder::shared().buildStructure(*marked, scan, projectConfig, cardConfig,
                                                                           FolderStructurePreset::standard, std::nullopt);
        const auto footage = resolver.decideDestination(placementRequest(project, AssetType::footage), PlacementMode::plan);
        ASSERT_TRUE(footage.ok());
        EXPECT_EQ(plan.basePaths.footagePath, QDir(own).relativeFilePath(footage->folder));
        for (const CardkeepFileMapping& mapping : plan.mappings)
            EXPECT_TRUE(mapping.destinationPath.startsWith(own + "/")) << mapping.destinationPath.toStdString();
    }
}

// The user's own folders hold far more than projects: a new project's file alone in its folder in
// them never makes the whole folder the project's.
TEST_F(ProjectOwnFolder, TheClimbStopsBelowTheUsersOwnFolders) {
    for (const QString& folder : {m_home.documents(), m_home.downloads()}) {
        const QString file = writeFile(folder + "/Launch Film/Edit.prproj", "project");
        ASSERT_TRUE(QDir().mkpath(folder + "/Invoices"));
        const auto disk = std::make_shared<DiskFolderSource>();
        EXPECT_EQ(ProjectFolders::ownFolderOfProjectFile(file, {}, m_home.path(), disk), folder + "/Launch Film");
        EXPECT_EQ(ProjectFolders::rootForProjectFile(file, m_home.path(), disk), folder);
    }
}

// A disk mounted anywhere holds far more than one project: the climb never leaves it.
TEST_F(ProjectOwnFolder, TheClimbStopsAtTheTopOfADisk) {
    NoLinkMount disk;
    if (disk.path().isEmpty()) GTEST_SKIP() << disk.unavailable().toStdString();
    const QString file = writeFile(disk.path() + "/Shows/Promo/Promo.prproj", "project");
    const QString reel = writeFile(disk.path() + "/Reel/Edit/Reel Cut.prproj", "project");
    const auto source = std::make_shared<DiskFolderSource>();
    EXPECT_EQ(ProjectFolders::ownFolderOfProjectFile(file, {}, m_home.path(), source), disk.path() + "/Shows/Promo");
    // Named otherwise, nothing else on the disk: the disk's top folder, never the folder it is mounted in.
    ASSERT_TRUE(QDir(disk.path() + "/Shows").removeRecursively());
    EXPECT_EQ(ProjectFolders::ownFolderOfProjectFile(reel, {}, m_home.path(), source), disk.path());
}

TEST_F(ProjectOwnFolder, TheRunningProgramFollowsTheProjectsOwnFolderInAProjectsFolder) { followTheReports(true); }
TEST_F(ProjectOwnFolder, TheRunningProgramFollowsTheProjectsOwnFolderWithoutAProjectsFolder) { followTheReports(false); }

}  // namespace
}  // namespace kestrune::test::own_folder
