/*
 * Checks how project records are matched, listed, chosen and created, first as plain rules and
 * then in a running app state. The rule tests call the static functions of ProjectLists with
 * hand-made records, and use a temporary home where the answer depends on what is on the disk. The
 * fixture tests store a config with one root, start the state and wait for its refresh signal
 * before reading any list. Heartbeats then play the editor's part: the state picks the reported
 * file, and a further refresh shows what becomes of that choice. The last tests create projects
 * and check both the lists and the folders left on the disk.
 */
#include "AppStateFixture.h"

#include "app/ProjectLists.h"
#include "projects/PathResolver.h"
#include "projects/TemplateDeployer.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFileInfo>

namespace kestrune::test {
namespace {

// Each call draws a new id, so two records with the same path can still be told apart; the tests
// compare ids to see which list an answer came from. The name drops only the last suffix:
// "/Work/Show/Show.prproj" gives "Show", and so does the folder "/w/Show".
ProjectInfo project(const QString& projectPath, const QString& rootPath = {}, TimeStamp modified = 0) {
    return {newUuid(), QFileInfo(projectPath).completeBaseName(), rootPath, projectPath, modified};
}

// Keeps the order of the list, so comparing the result also checks sorting; a test that doesn't
// care about order sorts it first.
QStringList pathsOf(const QList<ProjectInfo>& projects) {
    QStringList paths;
    for (const ProjectInfo& p : projects) paths.append(p.projectPath);
    return paths;
}

TEST(ProjectListsRules, ConfiguredRootsCompareWholeComponents) {
    struct Case {
        ProjectInfo project;
        QStringList roots;
        bool inside;
    };
    // "/Work2" begins with the text "/Work" but is another component, so it is outside, while a
    // trailing slash on a root changes nothing. The "/resolve-project" paths lie under no root
    // here, so those cases turn on rootPath, which matches in both directions: root "/Work" holds
    // "/Work/Show", and a project rooted at "/Work" counts for the configured root "/Work/Show".
    // With no roots nothing is inside.
    const QList<Case> cases = {
        {project("/Work/Show/Show.prproj"), {"/Work"}, true},
        {project("/Work2/Show/Show.prproj"), {"/Work"}, false},
        {project("/Work/Show/Show.prproj"), {"/Other", "/Work/"}, true},
        {project("/Projects/Show/Show.prproj"), {"/Pro"}, false},
        {project("/resolve-project/Show", "/Work/Show"), {"/Work"}, true},
        {project("/resolve-project/Show", "/Work"), {"/Work/Show"}, true},
        {project("/resolve-project/Show", "/Work2/Show"), {"/Work"}, false},
        {project("/Work/Show/Show.prproj"), {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProjectLists::isInConfiguredRoots(c.project, c.roots), c.inside)
            << c.project.projectPath.toStdString() << " in " << c.roots.join(",").toStdString();
    }
}

// A project file no list knows is the project of its own folder, found as the placement finds it:
// by what the folders hold, within the configured roots.
TEST(ProjectListsRules, NLEProjectIsFoundInTheListsInOrder) {
    TempHome home;
    const QString w = home.path() + "/w";
    const QString file = writeFile(w + "/Show/Schnitt/Adobe/Show.prproj", "project");
    QDir().mkpath(w + "/Show/Rohmaterial");
    const ProjectInfo recentFile = project(file, w);
    const ProjectInfo folder = project(w + "/Show", w);
    const ProjectInfo active = project(w + "/Show", w);
    // Its own path does not lead to the file; only its rootPath, the file's project folder, ties
    // the two together.
    const ProjectInfo enclosing = project(w + "/Show/Sub", w + "/Show");
    const QStringList roots{w};

    // Each call leaves out the list that answered before, which shows the order: recent, folder,
    // active. folder and active share one path, so only the id tells which was taken.
    EXPECT_EQ(ProjectLists::findOrCreateNLEProject(file, roots, {recentFile}, {folder}, {active}).id, recentFile.id);
    EXPECT_EQ(ProjectLists::findOrCreateNLEProject(file, roots, {}, {folder}, {active}).id, folder.id);
    EXPECT_EQ(ProjectLists::findOrCreateNLEProject(file, roots, {}, {}, {active}).id, active.id);
    EXPECT_EQ(ProjectLists::findOrCreateNLEProject(file, roots, {enclosing}, {}, {}).id, enclosing.id);

    // "Showreel" begins with the text "Show", and its root w lies above the file, yet neither
    // makes it a match. A new record is made for w/Show, two levels above the file.
    const ProjectInfo made = ProjectLists::findOrCreateNLEProject(file, roots, {project(w + "/Showreel", w)}, {}, {});
    EXPECT_EQ(made.projectPath, w + "/Show");
    EXPECT_EQ(made.rootPath, w);
    EXPECT_EQ(made.name, "Show");

    // Only the edit folder yet: the climb stops below the projects folder.
    const QString fresh = writeFile(w + "/Neu/Schnitt/Neu.prproj", "project");
    EXPECT_EQ(ProjectLists::findOrCreateNLEProject(fresh, roots, {}, {}, {}).projectPath, w + "/Neu");
}

// A reported project file no list knows is never taken for another project file that shares its
// folder (an older version's): the editor's jobs go to the file it reported. Where no projects
// folder lies above the project's own folder (the file loose in Downloads, a project folder in the
// home folder), its record keeps no root, and the placement still finds its own folder.
TEST(ProjectListsRules, AReportedFileIsItsOwnProjectAndKeepsNoRootWhereNoneMayBe) {
    TempHome home;
    const QString w = home.path() + "/w";
    const QString v1 = writeFile(w + "/Corto/v1/Corto.prproj", "project");
    const QString v2 = writeFile(w + "/Corto/v2/Corto.prproj", "project");
    // Footage lies beside v1 and v2, so the project folder expected below is Corto and not the
    // version folder v2.
    QDir().mkpath(w + "/Corto/Footage");
    const ProjectInfo older = project(v1, w);
    const ProjectInfo reported = ProjectLists::findOrCreateNLEProject(v2, {w}, {older}, {}, {});
    EXPECT_NE(reported.id, older.id);
    EXPECT_EQ(reported.projectPath, w + "/Corto");
    EXPECT_EQ(reported.rootPath, w);

    const QString loose = writeFile(home.downloads() + "/Promo.prproj", "project");
    EXPECT_EQ(ProjectLists::findOrCreateNLEProject(loose, {}, {}, {}, {}).rootPath, QString());
    const QString inHome = writeFile(home.path() + "/Promo/Promo.prproj", "project");
    const ProjectInfo promo = ProjectLists::findOrCreateNLEProject(inHome, {}, {}, {}, {});
    EXPECT_EQ(promo.projectPath, home.path() + "/Promo");
    EXPECT_EQ(promo.rootPath, QString());
    // The resolver gets a default config and an empty list, so the main folder has to come from
    // the record and the disk.
    PathResolver resolver([] { return DeployConfig{}; }, [] { return QStringList(); });
    const auto main = resolver.mainFolder(promo);
    ASSERT_TRUE(main.ok()) << main.error().message().toStdString();
    EXPECT_EQ(*main, home.path() + "/Promo");
}

TEST(ProjectListsRules, ActiveListTakesOneProjectPerEditor) {
    const ProjectInfo folder = project("/w/Show", "/w");
    const QList<ProjectInfo> active =
        ProjectLists::activeList(QStringLiteral("/w/Show/Show.prproj"), QStringLiteral("/resolve-project/Spot"), {folder}, {});
    ASSERT_EQ(active.size(), 2);
    EXPECT_EQ(active[0].id, folder.id);
    // The second editor's path matches no listed project, so it gets a new record at the parent of
    // the reported path: "/resolve-project/Spot" gives "/resolve-project".
    EXPECT_EQ(active[1].projectPath, "/resolve-project");
    // Both editors in the same folder: the folder is listed once.
    EXPECT_EQ(ProjectLists::activeList(QStringLiteral("/w/Show/a.prproj"), QStringLiteral("/w/Show/b.drp"), {folder}, {}).size(), 1);
    // A listed folder is not active by itself; with no path from either editor the list stays
    // empty.
    EXPECT_TRUE(ProjectLists::activeList(std::nullopt, std::nullopt, {folder}, {}).isEmpty());
}

// One root with two folders: Alpha is empty and Beta holds a project file, so a scan finds two
// folder projects but one recent file.
class ProjectListsTest : public AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        root = m_home.path() + "/Projects";
        QDir().mkpath(root + "/Alpha");
        writeFile(root + "/Beta/Adobe/Beta.prproj", "project");
        // Connected before the state starts, so the first refresh is counted too.
        QObject::connect(m_state.get(), &AppState::projectListsRefreshed, m_state.get(), [this] { ++refreshes; });
    }

    // Replaces any roots in the given config and stores it before the start, since the state is to
    // begin with it. Returns once the first lists are built.
    void startWithRoots(Config config = Config::defaultValue()) {
        config.projectRoots = {root};
        storeConfig(config);
        startState();
        ASSERT_TRUE(waitFor([&] { return refreshes >= 1; }));
    }

    void refresh() {
        // Read before the call, so a refresh that ends at once still counts as a new one.
        const int before = refreshes;
        m_state->refreshRecentProjects();
        ASSERT_TRUE(waitFor([&] { return refreshes > before; }));
    }

    QString root;
    int refreshes = 0;
};

TEST_F(ProjectListsTest, RefreshBuildsTheListsFromRootsAndRecentFiles) {
    // The last number is the modification time. Beta's file was written just now and comes first,
    // then 5, then 1.
    m_recentlyUsed = {project("/mnt/share/Show/Show.prproj", "/mnt/share", 5),
                      project("/elsewhere/Other/Other.prproj", "/elsewhere", 1)};
    startWithRoots();

    QStringList folders = pathsOf(m_state->allFolderProjects());
    folders.sort();
    EXPECT_EQ(folders, (QStringList{root + "/Alpha", root + "/Beta"}));
    // Projects on mounted volumes are left out while the local filter is on.
    EXPECT_EQ(pathsOf(m_state->recentProjects()),
              (QStringList{root + "/Beta/Adobe/Beta.prproj", "/elsewhere/Other/Other.prproj"}));
    EXPECT_TRUE(m_state->nleActiveProjects().isEmpty());
    ASSERT_TRUE(m_state->activeProject().has_value());
    // No editor has reported, so the first folder project is the active one.
    EXPECT_EQ(m_state->activeProject()->id, m_state->allFolderProjects().first().id);

    Config config = m_state->config();
    config.filterServerProjectsToLocal = false;
    // With the filter off there are three candidates for two places: Beta, Show (5) and Other (1).
    // Other, the oldest, drops out.
    config.recentProjectsCacheSize = 2;
    m_state->setConfig(config);
    refresh();
    EXPECT_EQ(pathsOf(m_state->recentProjects()),
              (QStringList{root + "/Beta/Adobe/Beta.prproj", "/mnt/share/Show/Show.prproj"}));
}

TEST_F(ProjectListsTest, StaleHeartbeatIsRecentButNoLongerTheEditorsProject) {
    startWithRoots();
    const QString reported = m_home.path() + "/Elsewhere/Cut/Adobe/Cut.prproj";
    ASSERT_EQ(premiereHeartbeat(reported), 200);
    // The choice must be made while the heartbeat is fresh, so wait for it before moving the
    // clock.
    ASSERT_TRUE(waitFor([&] { return m_state->lastAutoSelectedNLEPath() == reported; }));

    // One second past the limit, so the heartbeat is stale at the next refresh.
    m_clock = m_clock + JobServer::kFreshnessSeconds + 1;
    refresh();
    EXPECT_TRUE(pathsOf(m_state->recentProjects()).contains(reported));
    EXPECT_TRUE(m_state->nleActiveProjects().isEmpty());
    const auto preferred = m_state->preferredProject();
    ASSERT_TRUE(preferred.has_value());
    EXPECT_EQ(preferred->id, m_state->activeProject()->id);
    // Chosen automatically while fresh, it stays chosen through the refresh (matched by its path).
    EXPECT_EQ(preferred->projectPath, reported);
}

TEST_F(ProjectListsTest, FreshHeartbeatIsTheActiveAndPreferredProject) {
    startWithRoots();
    const QString reported = root + "/Beta/Beta.prproj";
    writeFile(reported, "project");
    ASSERT_EQ(premiereHeartbeat(reported), 200);
    ASSERT_TRUE(waitFor([&] { return m_state->lastAutoSelectedNLEPath() == reported; }));
    refresh();
    ASSERT_EQ(m_state->nleActiveProjects().size(), 1);
    // The two answers differ in form: the active list names the project's folder, the preferred
    // project the reported file itself.
    EXPECT_EQ(m_state->nleActiveProjects()[0].projectPath, root + "/Beta");
    EXPECT_EQ(m_state->preferredProject()->projectPath, reported);
}

// The editor's open project, older than the newest files of a full list, is not cut from it by a
// scan: it stays the active project until the editor reports another.
TEST_F(ProjectListsTest, TheOpenProjectOutlastsTheRecentListsCut) {
    Config config = Config::defaultValue();
    config.recentProjectsCacheSize = 2;
    startWithRoots(config);
    const QString reported = root + "/Gamma/Gamma.prproj";
    writeFile(reported, "project");
    QFile old(reported);
    // Qt sets a file's time only while it is open; ReadWrite keeps the content.
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime));
    old.close();
    // With Beta that makes four newer files for two places, so by date alone Gamma would be cut.
    for (const char* newer : {"Delta", "Epsilon", "Zeta"}) writeFile(root + "/" + newer + "/" + newer + ".prproj", "project");
    ASSERT_EQ(premiereHeartbeat(reported), 200);
    ASSERT_TRUE(waitFor([&] { return m_state->lastAutoSelectedNLEPath() == reported; }));
    // The second scan starts from lists the first has already rebuilt, so the project must survive
    // more than one pass.
    for (int scan = 0; scan < 2; ++scan) {
        refresh();
        EXPECT_EQ(m_state->recentProjects().size(), 2);
        EXPECT_TRUE(pathsOf(m_state->recentProjects()).contains(reported));
        ASSERT_TRUE(m_state->activeProject().has_value());
        EXPECT_EQ(m_state->activeProject()->projectPath.toStdString(), reported.toStdString());
    }
}

TEST_F(ProjectListsTest, NewProjectGetsTheTemplateAndBecomesActive) {
    startWithRoots();
    // The blanks around the name are trimmed before the folder is made.
    const auto made = m_state->createNewProject(QStringLiteral(" Spring Ad "), root);
    ASSERT_TRUE(made.ok()) << made.error().message().toStdString();
    EXPECT_EQ(made->projectPath, root + "/Spring Ad");
    EXPECT_EQ(made->rootPath, root);
    EXPECT_TRUE(QFileInfo(root + "/Spring Ad/" + TemplateDeployer::standardTemplate().first().name).isDir());
    EXPECT_EQ(m_state->activeProject()->id, made->id);
    EXPECT_EQ(m_state->recentProjects().first().id, made->id);

    // An existing folder is taken as it is and gets the template.
    EXPECT_TRUE(m_state->createNewProject(QStringLiteral("Alpha"), root).ok());
    EXPECT_TRUE(QFileInfo(root + "/Alpha/" + TemplateDeployer::standardTemplate().first().name).isDir());
}

TEST_F(ProjectListsTest, NewProjectNameMustBeOneFolderInsideTheRoot) {
    startWithRoots();
    // "../Escape" would leave the root, "a/b" would make two levels, and blanks trim to nothing.
    // The null character is added as a QChar because a string literal would end at it.
    const QList<QString> refused = {"../Escape", "a/b", "", "   ", ".", "..", QString("x") + QChar(0) + "y"};
    for (const QString& name : refused) {
        const auto made = m_state->createNewProject(name, root);
        ASSERT_FALSE(made.ok()) << name.toStdString();
        EXPECT_EQ(made.error().kind, CreateProjectError::Kind::invalidName) << name.toStdString();
    }
    // Refusal must come before anything is made: these are the folders "../Escape" and "a/b" would
    // have left behind.
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + "/Escape"));
    EXPECT_FALSE(QFileInfo::exists(root + "/a"));
    const auto relative = m_state->createNewProject(QStringLiteral("Show"), QStringLiteral("relative/root"));
    ASSERT_FALSE(relative.ok());
    EXPECT_EQ(relative.error().kind, CreateProjectError::Kind::outsideRoot);
    EXPECT_EQ(m_state->recentProjects().size(), 1);  // Beta only

    // A root that is gone (its disk unplugged) is never made for a new project.
    const QString gone = m_home.path() + "/Unplugged/Projects";
    const auto unplugged = m_state->createNewProject(QStringLiteral("Show"), gone);
    ASSERT_FALSE(unplugged.ok());
    EXPECT_EQ(unplugged.error().kind, CreateProjectError::Kind::cannotCreateFolder);
    // Checks the parent of the missing root, so not even part of the path may be made.
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + "/Unplugged"));
}

}  // namespace
}  // namespace kestrune::test
