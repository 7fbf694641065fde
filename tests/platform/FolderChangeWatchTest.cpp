#include "platform/FolderChangeWatch.h"

#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kestrune;
using kestrune::test::waitFor;
using kestrune::test::writeFile;

// Every change of what a watched folder holds is told: a folder renamed, made, removed or moved in,
// a file made beside them (a project file decides where a project's folder is), and the watched
// folder itself renamed away.
TEST(FolderChangeWatch, TellsEachChangeOfAWatchedFolder) {
    const QTemporaryDir dir;
    const QString job = dir.path() + "/Job";
    ASSERT_TRUE(QDir().mkpath(job + "/Footage"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Elsewhere/Stock"));
    FolderChangeWatch watch;
    int told = 0;
    QObject::connect(&watch, &FolderChangeWatch::changed, [&] { ++told; });
    watch.watchOnly({job, dir.path() + "/Missing"});  // a folder that is not there is left out

    const struct {
        const char* label;
        std::function<bool()> change;
    } changes[] = {
        {"a folder renamed", [&] { return QDir().rename(job + "/Footage", job + "/02_Camera Footage"); }},
        {"a folder made", [&] { return QDir().mkdir(job + "/Music"); }},
        {"a folder removed", [&] { return QDir().rmdir(job + "/Music"); }},
        {"a folder moved in", [&] { return QDir().rename(dir.path() + "/Elsewhere/Stock", job + "/Stock"); }},
        {"a file made", [&] { return !writeFile(job + "/Job.prproj", "project").isEmpty(); }},
        {"the folder itself renamed", [&] { return QDir().rename(job, dir.path() + "/Job (old)"); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.label);
        const int before = told;
        ASSERT_TRUE(c.change());
        EXPECT_TRUE(waitFor([&] { return told > before; }));
    }
}

// The folders above a project are watched only for themselves: renamed or removed, each is told;
// what changes in them (another job made beside the project, a client's invoice) is not. A folder
// watched both ways tells everything.
TEST(FolderChangeWatch, AFolderWatchedForItselfTellsOnlyThatItIsGone) {
    constexpr int kQuietMs = 1'000;  // well past the time changes are gathered in
    const QTemporaryDir dir;
    const QString clients = dir.path() + "/Clients";
    const QString acme = clients + "/Acme";
    ASSERT_TRUE(QDir().mkpath(acme + "/Spot/Footage"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Empty"));
    FolderChangeWatch watch;
    int told = 0;
    QObject::connect(&watch, &FolderChangeWatch::changed, [&] { ++told; });
    watch.watchOnly({acme + "/Spot"}, {acme, clients, dir.path() + "/Empty"});

    const struct {
        const char* label;
        std::function<bool()> change;
        bool tells;
    } changes[] = {
        {"another job made beside the project", [&] { return QDir().mkdir(acme + "/Teaser"); }, false},
        {"a file made in the client's folder", [&] { return !writeFile(clients + "/invoice.pdf", "pdf").isEmpty(); }, false},
        {"the client's folder renamed", [&] { return QDir().rename(clients, dir.path() + "/Kunden"); }, true},
        {"a folder above removed", [&] { return QDir().rmdir(dir.path() + "/Empty"); }, true},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.label);
        const int before = told;
        ASSERT_TRUE(c.change());
        if (c.tells) EXPECT_TRUE(waitFor([&] { return told > before; }));
        else EXPECT_FALSE(waitFor([&] { return told > before; }, kQuietMs));
    }

    const QString moved = dir.path() + "/Kunden/Acme";
    watch.watchOnly({moved}, {moved});
    const int before = told;
    ASSERT_TRUE(QDir().mkdir(moved + "/Trailer"));
    EXPECT_TRUE(waitFor([&] { return told > before; })) << "watched both ways: every change";
}
