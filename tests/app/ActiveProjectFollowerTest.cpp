#include "AppStateFixture.h"

#include "app/ActiveProjectFollower.h"
#include "support/WaitFor.h"

#include <QDir>

namespace kestrune::test {
namespace {

class ActiveProjectFollowerTest : public AppStateFixture {
protected:
    void start(Config config = Config::defaultValue()) {
        storeConfig(config);
        QObject::connect(m_state.get(), &AppState::recentProjectsChanged, m_state.get(), [this] { ++recentChanges; });
        bool refreshed = false;
        QObject::connect(m_state.get(), &AppState::projectListsRefreshed, m_state.get(), [&refreshed] { refreshed = true; });
        startState();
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

    int recentChanges = 0;
};

TEST_F(ActiveProjectFollowerTest, ProjectOutsideEveryRootAddsItsFolderOnce) {
    start();
    const QString file = "/a/b/c/P.prproj";
    report([&] { return premiereHeartbeat(file); });
    EXPECT_EQ(m_state->config().projectRoots, QStringList{"/a/b"});
    EXPECT_EQ(storedConfig()->projectRoots, QStringList{"/a/b"});
    ASSERT_TRUE(m_state->activeProject().has_value());
    EXPECT_EQ(m_state->activeProject()->projectPath, file);
    EXPECT_EQ(m_state->activeProject()->rootPath, "/a/b");
    EXPECT_EQ(m_state->activeProject()->name, "P");

    report([&] { return premiereHeartbeat(file); });
    EXPECT_EQ(m_state->config().projectRoots, QStringList{"/a/b"});
    EXPECT_EQ(storedConfig()->projectRoots, QStringList{"/a/b"});
    EXPECT_EQ(m_state->recentProjects().size(), 1);
}

TEST_F(ActiveProjectFollowerTest, EmptyAndRelativeReportsLeaveTheRootsAlone) {
    start();
    for (const QString& path : {QString(""), QString("Proj.prproj"), QString("x/Proj.prproj")})
        ASSERT_EQ(premiereHeartbeat(path), 200) << path.toStdString();
    ASSERT_EQ(resolveHeartbeat("", std::nullopt), 200);
    // Reports are handled in order: once this one is, the ones before it were too.
    report([&] { return premiereHeartbeat("/a/b/c/P.prproj"); });
    EXPECT_EQ(m_state->config().projectRoots, QStringList{"/a/b"});
    EXPECT_EQ(storedConfig()->projectRoots, QStringList{"/a/b"});
    ASSERT_EQ(m_state->recentProjects().size(), 1);
    EXPECT_EQ(m_state->recentProjects()[0].projectPath, "/a/b/c/P.prproj");
}

TEST_F(ActiveProjectFollowerTest, RootWhoseNameIsAPrefixDoesNotHoldTheProject) {
    Config config = Config::defaultValue();
    config.projectRoots = {"/w/Pro"};
    start(config);
    report([&] { return premiereHeartbeat("/w/Projects/Show/Show.prproj"); });
    EXPECT_EQ(m_state->config().projectRoots, (QStringList{"/w/Pro", "/w/Projects"}));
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

TEST(ActiveProjectFollowerRules, MediaRootLeadsToTheNumberedProjectFolder) {
    TempHome home;
    const QString show = home.path() + "/Show";
    QDir().mkpath(show + "/04_Footage");
    QDir().mkpath(show + "/Media");
    QDir().mkpath(show + "/02_Audio");
    QDir().mkpath(home.path() + "/Plain/Media");
    struct Case {
        QString mediaRoot;
        QString root;
    };
    const QList<Case> cases = {
        {show + "/04_Footage", show},
        {show + "/04_Footage/", show},
        {show + "/Media", show},  // beside numbered folders
        {home.path() + "/Plain/Media", home.path() + "/Plain/Media"},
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
