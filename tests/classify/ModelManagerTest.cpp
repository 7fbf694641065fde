/*
 * Checks how the model manager finds an interpreter with the MLX module, and how it locates,
 * downloads and recognises model folders. Fake interpreters log each start, so the tests can tell
 * a fresh search from a remembered result. Everything lies in a temporary home, and the options
 * restrict the search to paths the test supplies.
 */
#include "LocalModelFixture.h"

#include "classify/ModelManager.h"
#include "support/TempHome.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// The module check as it appears in the log: two arguments joined by "|".
const QString kCheck = "-c|import mlx_lm; print('OK')";

class ModelManagerTest : public ::testing::Test {
protected:
    // The lambda keeps its own copy of onPath, since the manager calls it after this function has
    // returned.
    ModelManager::Options options(QStringList candidates, QString onPath = {}) {
        ModelManager::Options o;
        o.modelsDirectory = home.path() + "/models";
        o.scriptsDirectory = home.path() + "/scripts";
        o.candidates = std::move(candidates);
        o.findOnPath = [onPath] { return onPath; };
        return o;
    }
    QString interpreter(const QString& name, bool hasModule) {
        return makeFakeInterpreter(home.path() + "/bin/" + name, log, hasModule);
    }

    TempHome home;
    QString log = home.path() + "/calls.log";
};

}  // namespace

TEST_F(ModelManagerTest, FindsTheFirstQualifyingInterpreterAndKeepsIt) {
    const QString without = interpreter("python-without", false);
    const QString with = interpreter("python-with", true);
    ModelManager manager(options({home.path() + "/bin/missing", without, with}));

    EXPECT_EQ(manager.findPythonWithMLX(), with);
    // Two checks for three candidates: the missing file cannot be started and logs nothing, and
    // the search ends at the first success.
    EXPECT_EQ(interpreterCalls(log), QStringList({kCheck, kCheck}));
    EXPECT_EQ(manager.findPythonWithMLX(), with);
    EXPECT_EQ(interpreterCalls(log).size(), 2);  // reused without a new check

    manager.refreshPythonPath();
    EXPECT_EQ(manager.findPythonWithMLX(), with);
    // A refresh forgets the result and starts again at the first candidate, which adds two checks
    // to the earlier two.
    EXPECT_EQ(interpreterCalls(log).size(), 4);
}

TEST_F(ModelManagerTest, FallsBackToThePathAndSearchesAgainWhenNothingWasFound) {
    const QString without = interpreter("python-without", false);
    {
        ModelManager manager(options({without}));
        EXPECT_FALSE(manager.findPythonWithMLX());
        EXPECT_FALSE(manager.findPythonWithMLX());
        EXPECT_EQ(interpreterCalls(log).size(), 2);  // nothing found is not remembered
        // Nothing is installed for the user.
        const auto installed = manager.installMLX();
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), ModelManagerError::pythonNotAvailable);
        // Each logged start is a module check, which shows that no install command was run.
        for (const QString& call : interpreterCalls(log)) EXPECT_EQ(call, kCheck);
    }
    const QString onPath = interpreter("python3", true);
    // The lookup result ends in a line break, as command output does. It must be trimmed, or the
    // path would not name a file.
    ModelManager manager(options({without}, onPath + "\n"));
    EXPECT_EQ(manager.findPythonWithMLX(), onPath);
    EXPECT_TRUE(manager.installMLX());
}

TEST_F(ModelManagerTest, ModelFoldersAndDownloads) {
    const QString with = interpreter("python-with", true);
    ModelManager manager(options({with}));
    const QString name = "mlx-community/Some-Model";
    // The slash in the model name becomes an underscore, so each model is one folder directly
    // under the models directory.
    const QString folder = home.path() + "/models/mlx-community_Some-Model";
    EXPECT_EQ(manager.modelPath(name), folder);
    EXPECT_FALSE(manager.modelExists(name));

    auto result = manager.downloadModel(name);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ModelManagerError::scriptNotFound);

    // The download script: "$4" is the output folder.
    const QString script = manager.downloadScriptPath();
    struct Row {
        const char* name;
        QString body;
        std::optional<ModelManagerError> error;
    };
    // The arguments are --model, name, --output, folder, which makes the folder "$4". Exit status
    // 0 is not enough: without a config.json the download still counts as failed. The successful
    // row must stay last, because the checks after the loop use the folder it completes.
    const QList<Row> rows = {
        {"script fails", "exit 1\n", ModelManagerError::downloadFailed},
        {"script writes no config", "mkdir -p \"$4\"; exit 0\n", ModelManagerError::downloadFailed},
        {"script completes the folder", "mkdir -p \"$4\" && touch \"$4/config.json\"\n", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeScript(script, row.body);
        result = manager.downloadModel(name);
        if (row.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *row.error);
        } else {
            EXPECT_TRUE(result);
        }
    }
    EXPECT_EQ(interpreterCalls(log).last(), script + "|--model|" + name + "|--output|" + folder);
    EXPECT_TRUE(manager.modelExists(name));
    EXPECT_TRUE(manager.validateModelPath(folder));

    const int calls = interpreterCalls(log).size();
    EXPECT_TRUE(manager.downloadModel(name));
    EXPECT_EQ(interpreterCalls(log).size(), calls);  // complete already: nothing runs
}
