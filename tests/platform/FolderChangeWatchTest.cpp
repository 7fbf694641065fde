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
