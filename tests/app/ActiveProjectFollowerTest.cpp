#include "AppStateFixture.h"

#include "app/ActiveProjectFollower.h"
#include "projects/PathResolver.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrune::test {
namespace {

class ActiveProjectFollowerTest : public AppStateFixture {
protected:
    void start(Config config = Config::defaultValue(), AppState::Services overrides = {}) {
        storeConfig(config);
        QObject::connect(m_state.get(), &AppState::recentProjectsChanged, m_state.get(), [this] { ++recentChanges; });
        bool refreshed = false;
        QObject::connect(m_state.get(), &AppState::projectListsRefreshed, m_state.get(), [&refreshed] { refreshed = true; });
        startState(std::move(overrides));
        // The start-up refresh must not land between the reports of a test.
        ASSERT_TRUE(waitFor([&] { return refreshed; }));
        QObject::disconnect(m_state.get(), &AppState::projectListsRefreshed, m_state.get(), nullptr);
    }

    // Sends a report and waits until the state has handled it `handlings` times.
    void report(const std::function<int()>& send, int handlings = 1) {
        const int before = recentChanges;
        ASSERT_EQ(send(), 200);
        ASSERT_TRUE(waitFor([&] { return recentChanges >= before + handlings; }));
    }

    // An empty project file at `relative` under the home folder; gives its path.
    QString projectFile(const QString& relative) {
        const QString path = m_home.path() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    int recentChanges = 0;
};

TEST_F(ActiveProjectFollowerTest, ProjectOutsideEveryRootAddsItsFolderOnce) {
    start();
    const QString file = projectFile("a/b/c/P.prproj");
    QDir().mkpath(m_home.path() + "/a/b/c/Footage");
    const QString root = m_home.path() + "/a/b";
    report([&] { return premiereHeartbeat(file); });
    EXPECT_EQ(m_state->config().projectRoots, QStringList{root});
    EXPECT_EQ(storedConfig()->projectRoots, QStringList{root});
    ASSERT_TRUE(m_state->activeProject().has_value());
    EXPECT_EQ(m_state->activeProject()->projectPath, file);
    EXPECT_EQ(m_state->activeProject()->rootPath, root);
    EXPECT_EQ(m_state->activeProject()->name, "P");

    report([&] { return premiereHeartbeat(file); });
    EXPECT_EQ(m_state->config().projectRoots, QStringList{root});
    EXPECT_EQ(storedConfig()->projectRoots, QStringList{root});
    EXPECT_EQ(m_state->recentProjects().size(), 1);
}

TEST_F(ActiveProjectFollowerTest, EmptyAndRelativeReportsLeaveTheRootsAlone) {
    start();
    for (const QString& path : {QString(""), QString("Proj.prproj"), QString("x/Proj.prproj")})
        ASSERT_EQ(premiereHeartbeat(path), 200) << path.toStdString();
    ASSERT_EQ(resolveHeartbeat("", std::nullopt), 200);
    // Reports are handled in order: once this one is, the ones before it were too.
    const QString file = projectFile("a/b/c/P.prproj");
    QDir().mkpath(m_home.path() + "/a/b/c/Footage");
    report([&] { return premiereHeartbeat(file); });
    EXPECT_EQ(m_state->config().projectRoots, QStringList{m_home.path() + "/a/b"});
    EXPECT_EQ(storedConfig()->projectRoots, QStringList{m_home.path() + "/a/b"});
    ASSERT_EQ(m_state->recentProjects().size(), 1);
    EXPECT_EQ(m_state->recentProjects()[0].projectPath, file);
}

TEST_F(ActiveProjectFollowerTest, MadeUpProjectPathsAddNoRootARealProjectAddsOne) {
    const QString existingRoot = m_home.path() + "/Existing";
    QDir().mkpath(existingRoot);
    Config config = Config::defaultValue();
    config.projectRoots = {existingRoot};
    start(config);

    // Paths that are nowhere, files that are no project, and a project inside a root already there.
    QFile notAProject(m_home.path() + "/notes/Notes.txt");
    QDir().mkpath(m_home.path() + "/notes");
    ASSERT_TRUE(notAProject.open(QIODevice::WriteOnly));
    const QString inside = projectFile("Existing/Show/Show.prproj");
    for (int i = 0; i < 1000; ++i) {
        QString path;
        switch (i % 4) {
        case 0: path = QString("/flood/%1/cut/Film%1.prproj").arg(i); break;
        case 1: path = m_home.path() + QString("/gone/%1/Film.drp").arg(i); break;
        case 2: path = notAProject.fileName(); break;
        default: path = inside; break;
        }
        ASSERT_EQ(premiereHeartbeat(path), 200) << i;
    }
    // Reports are handled in order: once this one is, the flood was too.
    report([&] { return premiereHeartbeat("/flood/last/cut/Last.prproj"); });
    EXPECT_EQ(m_state->config().projectRoots, QStringList{existingRoot});

    const QString real = projectFile("Work/Show/Show.prproj");
    report([&] { return premiereHeartbeat(real); });
    EXPECT_EQ(m_state->config().projectRoots, (QStringList{existingRoot, m_home.path() + "/Work"}));
    EXPECT_EQ(storedConfig()->projectRoots, (QStringList{existingRoot, m_home.path() + "/Work"}));
    EXPECT_EQ(m_state->activeProject()->projectPath, real);
}

TEST_F(ActiveProjectFollowerTest, RootWhoseNameIsAPrefixDoesNotHoldTheProject) {
    Config config = Config::defaultValue();
    config.projectRoots = {m_home.path() + "/w/Pro"};
    start(config);
    report([&] { return premiereHeartbeat(projectFile("w/Projects/Show/Show.prproj")); });
    EXPECT_EQ(m_state->config().projectRoots, (QStringList{m_home.path() + "/w/Pro", m_home.path() + "/w/Projects"}));
}

TEST_F(ActiveProjectFollowerTest, OnlyARealProjectFileAddsARootAndOneHoweverItIsSpelled) {
    const QString linkedRoot = m_home.path() + "/Linked";
    QDir().mkpath(m_home.path() + "/Shared/Show");
    ASSERT_TRUE(QFile::link(m_home.path() + "/Shared", linkedRoot));
    Config config = Config::defaultValue();
    config.projectRoots = {linkedRoot};
    start(config);

    // Folders are no projects; a project in the home folder, or one folder below it, would make
    // the folder above the home folder or the home folder itself a root; a project under a root
    // reached through a link is under that root.
    const QStringList refused{"/", m_home.path(), m_home.path() + "/", projectFile("Film.prproj"),
                              projectFile("Videos/Clip.prproj"), projectFile("Shared/Show/Show.prproj")};
    for (const QString& path : refused) ASSERT_EQ(premiereHeartbeat(path), 200) << path.toStdString();
    // The same project through "..", then plainly: one root, spelled plainly.
    projectFile("Work/Other/Other.prproj");
    const QString real = projectFile("Work/Cut/Cut.prproj");
    report([&] { return premiereHeartbeat(m_home.path() + "/Work/Other/../Cut/Cut.prproj"); });
    EXPECT_EQ(m_state->config().projectRoots, (QStringList{linkedRoot, m_home.path() + "/Work"}));
    report([&] { return premiereHeartbeat(real); });
    EXPECT_EQ(m_state->config().projectRoots, (QStringList{linkedRoot, m_home.path() + "/Work"}));
    EXPECT_EQ(storedConfig()->projectRoots, (QStringList{linkedRoot, m_home.path() + "/Work"}));
}

TEST_F(ActiveProjectFollowerTest, HandPickedProjectStaysUntilTheEditorReportsAnother) {
    Config config = Config::defaultValue();
    config.autoAddActiveProjectRoot = false;
    start(config);
    report([&] { return premiereHeartbeat("/w/One/One.prproj"); });
    const ProjectInfo picked{newUuid(), "Mine", "/w", "/w/Mine", now()};
    m_state->setActiveProject(picked);

    report([&] { return premiereHeartbeat("/w/One/One.prproj"); });
    EXPECT_EQ(m_state->activeProject()->id, picked.id);
    EXPECT_EQ(m_state->recentProjects().first().projectPath, "/w/One/One.prproj");

    report([&] { return premiereHeartbeat("/w/Two/Two.prproj"); });
    EXPECT_EQ(m_state->activeProject()->projectPath, "/w/Two/Two.prproj");
    EXPECT_TRUE(m_state->config().projectRoots.isEmpty());
}

TEST_F(ActiveProjectFollowerTest, ResolveMediaRootGivesTheProjectFolderAndDropsThePseudoRoot) {
    const QString work = m_home.path() + "/Work";
    const QString show = m_home.path() + "/Work2/Show";
    QDir().mkpath(show + "/04_Footage");
    Config config = Config::defaultValue();
    config.projectRoots = {"/resolve-project", work, "/resolve-project"};
    start(config);

    // The path and the media root each run the handler.
    report([&] { return resolveHeartbeat("/resolve-project/Show", show + "/04_Footage"); }, 2);
    EXPECT_EQ(m_state->config().projectRoots, (QStringList{work, m_home.path() + "/Work2"}));
    // Two saves in a row: the second is written once the save interval is over.
    EXPECT_TRUE(waitFor([&] { return storedConfig()->projectRoots == m_state->config().projectRoots; }, 2000));
    ASSERT_TRUE(m_state->activeProject().has_value());
    EXPECT_EQ(m_state->activeProject()->projectPath, "/resolve-project/Show");
    EXPECT_EQ(m_state->activeProject()->rootPath, show);
    EXPECT_EQ(m_state->recentProjects().size(), 1);
}

TEST_F(ActiveProjectFollowerTest, ResolveProjectWithoutMediaRootIsLookedUpByName) {
    const QString root = m_home.path() + "/Projects";
    QDir().mkpath(root + "/show two");
    Config config = Config::defaultValue();
    config.projectRoots = {root};
    start(config);

    report([&] { return resolveHeartbeat("/resolve-project/Show Two", std::nullopt); }, 2);
    EXPECT_EQ(m_state->activeProject()->rootPath, root + "/show two");
    EXPECT_EQ(m_state->config().projectRoots, QStringList{root});

    report([&] { return resolveHeartbeat("/resolve-project/Nowhere", std::nullopt); }, 2);
    EXPECT_EQ(m_state->activeProject()->rootPath, "/resolve-project");
    EXPECT_EQ(m_state->config().projectRoots, QStringList{root});
}

// The root an editor's report gives is the folder above the project's own folder, which stands
// above its editor and version folders; it is never the home folder or above it; a link counts
// only when it names a project file.
TEST_F(ActiveProjectFollowerTest, TheReportsRootStandsAboveTheProjectsOwnFolders) {
    start();
    const QString home = m_home.path();
    QDir().mkpath(home + "/Work/Job/03_Audio");
    projectFile("Work/Job/Premiere Projects/v1/Job.prproj");
    QDir().mkpath(home + "/Clients/Solo/02_Footage");
    QDir().mkpath(home + "/Links");
    QFile notes(home + "/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    ASSERT_TRUE(QFile::link(home + "/notes.txt", home + "/Links/Notes.prproj"));
    const QString linkedProject = projectFile("Shows/Pilot/Pilot.prproj");
    ASSERT_TRUE(QFile::link(linkedProject, home + "/Links/Pilot.prproj"));

    const struct {
        const char* label;
        QString report;
        std::optional<QString> root;  // the project's root; none: the report adds no project
    } cases[] = {
        {"versions in an editor folder", projectFile("Work/Job/Premiere Projects/v2/Job.prproj"), home + "/Work"},
        {"an editor folder beside the structure", projectFile("Clients/Solo/01_Premiere/Solo.prproj"), home + "/Clients"},
        {"a link to what is no project", home + "/Links/Notes.prproj", std::nullopt},
        {"a link to a project file", home + "/Links/Pilot.prproj", home + "/Shows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QStringList rootsBefore = m_state->config().projectRoots;
        report([&] { return premiereHeartbeat(c.report); });
        ASSERT_TRUE(m_state->activeProject().has_value());
        if (!c.root) {
            EXPECT_EQ(m_state->config().projectRoots, rootsBefore);
            continue;
        }
        EXPECT_EQ(m_state->activeProject()->rootPath, *c.root);
        EXPECT_TRUE(m_state->config().projectRoots.contains(*c.root));
        EXPECT_FALSE(m_state->config().projectRoots.contains(home + "/Work/Job/Premiere Projects"));
        EXPECT_FALSE(m_state->config().projectRoots.contains(home + "/Work/Job"));
    }
    EXPECT_FALSE(m_state->config().projectRoots.contains("/usr/share"));
    for (const QString& root : m_state->config().projectRoots) EXPECT_TRUE(root.startsWith(home + "/")) << root.toStdString();
}

// A project folder the user keeps as a link to another disk joins where the user keeps it: the
// folder holding the link is the projects folder, not the one the link points into. A project
// reached through a linked projects folder is under it.
TEST_F(ActiveProjectFollowerTest, ALinkedProjectFolderAddsTheFolderWhereTheUserKeepsIt) {
    const QString home = m_home.path();
    QDir().mkpath(home + "/Disk/Archive/Film/Footage");
    projectFile("Disk/Archive/Film/Film.prproj");
    QDir().mkpath(home + "/Work");
    ASSERT_TRUE(QFile::link(home + "/Disk/Archive/Film", home + "/Work/Film"));
    start();
    report([&] { return premiereHeartbeat(home + "/Work/Film/Film.prproj"); });
    EXPECT_EQ(m_state->config().projectRoots, QStringList{home + "/Work"});
    ASSERT_TRUE(m_state->activeProject().has_value());
    EXPECT_EQ(m_state->activeProject()->rootPath, home + "/Work");
    EXPECT_EQ(*m_state->pathResolver().mainFolder(*m_state->activeProject()), home + "/Work/Film");

    // Reported again, it lies in that projects folder: nothing more is added.
    report([&] { return premiereHeartbeat(home + "/Work/Film/Film.prproj"); });
    EXPECT_EQ(m_state->config().projectRoots, QStringList{home + "/Work"});
}

// Where there is no projects folder to add for a project file (its own folder lies in the home
// folder, a user folder or a folder holding disks), nothing is added, the project keeps no root,
// and its downloads still go into its own folder.
TEST_F(ActiveProjectFollowerTest, AProjectWithNoProjectsFolderToAddStillFilesIntoItsOwnFolder) {
    auto asked = std::make_shared<QStringList>();
    AppState::Services overrides;
    overrides.projectsFolderOf = [asked](const QString& file) {
        asked->append(file);
        return QString();
    };
    start(Config::defaultValue(), std::move(overrides));
    const QString file = projectFile("Disk/Doc/Doc.prproj");
    QDir().mkpath(m_home.path() + "/Disk/Doc/Footage");
    report([&] { return premiereHeartbeat(file); });
    EXPECT_TRUE(asked->contains(file));
    EXPECT_TRUE(m_state->config().projectRoots.isEmpty());
    EXPECT_TRUE(storedConfig()->projectRoots.isEmpty());
    ASSERT_TRUE(m_state->activeProject().has_value());
    const ProjectInfo project = *m_state->activeProject();
    EXPECT_EQ(project.projectPath, file);
    EXPECT_EQ(project.rootPath, QString());

    PlacementRequest request;
    request.project = project;
    request.assetType = AssetType::footage;
    const auto decided = m_state->pathResolver().decideDestination(request, PlacementMode::plan);
    ASSERT_TRUE(decided.ok()) << decided.error().message().toStdString();
    EXPECT_EQ(decided->folder, m_home.path() + "/Disk/Doc/Footage");
}

TEST_F(ActiveProjectFollowerTest, AResolveMediaFolderInTheHomeFolderGivesNoProjectFolder) {
    start();
    QDir().mkpath(m_home.path() + "/04_SFX");
    for (const QString& media : {m_home.path() + "/04_SFX", m_home.path()}) {
        SCOPED_TRACE(media.toStdString());
        report([&] { return resolveHeartbeat("/resolve-project/Film", media); }, 2);
        ASSERT_TRUE(m_state->activeProject().has_value());
        EXPECT_NE(m_state->activeProject()->rootPath, m_home.path());
        EXPECT_TRUE(m_state->config().projectRoots.isEmpty());
    }
}

TEST(ActiveProjectFollowerRules, MediaRootLeadsToTheProjectFolderHoldingIt) {
    TempHome home;
    const QString show = home.path() + "/Show";
    QDir().mkpath(show + "/04_Footage");
    QDir().mkpath(show + "/Media");
    QDir().mkpath(show + "/02_Audio");
    QDir().mkpath(home.path() + "/Plain/Media");
    QDir().mkpath(home.path() + "/Numbered/04_Stuff");
    QDir().mkpath(home.path() + "/Numbered/05_Other");
    struct Case {
        QString mediaRoot;
        QString root;
    };
    const QList<Case> cases = {
        {show + "/04_Footage", show},
        {show + "/04_Footage/", show},
        {show + "/Media", show},  // beside numbered folders
        {home.path() + "/Plain/Media", home.path() + "/Plain/Media"},
        // A number says nothing of what a folder holds.
        {home.path() + "/Numbered/04_Stuff", home.path() + "/Numbered/04_Stuff"},
        {"/no/such/place/03-Video", "/no/such/place/03-Video"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActiveProjectFollower::findProjectRootFromMediaRoot(c.mediaRoot), c.root) << c.mediaRoot.toStdString();
}

TEST(ActiveProjectFollowerRules, RealProjectFolderIgnoresCaseAndThePseudoRoot) {
    TempHome home;
    QDir().mkpath(home.path() + "/A/Summer Film");
    QDir().mkpath(home.path() + "/A/.hidden");
    EXPECT_EQ(ActiveProjectFollower::findRealProjectFolder("SUMMER FILM", {"/resolve-project", home.path() + "/A"}),
              home.path() + "/A/Summer Film");
    EXPECT_FALSE(ActiveProjectFollower::findRealProjectFolder(".hidden", {home.path() + "/A"}).has_value());
    EXPECT_FALSE(ActiveProjectFollower::findRealProjectFolder("Summer Film", {home.path() + "/missing"}).has_value());
}

}  // namespace
}  // namespace kestrune::test
