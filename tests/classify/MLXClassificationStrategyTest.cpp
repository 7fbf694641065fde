/*
 * Exercises both routes by which the MLX strategy gets an answer: a daemon reached over loopback
 * HTTP, and a classifier script started through an interpreter. A thermal gate stands before both.
 * The fixture supplies a loopback server, a fake interpreter that logs its calls, and a temporary
 * home for model and scripts. A test sets up the routes it needs, classifies a path and then
 * counts requests and logged starts to see which route was taken. The last test checks the parsing
 * functions without the fixture.
 */
#include "LocalModelFixture.h"

#include "classify/MLXClassificationStrategy.h"
#include "classify/ModelManager.h"
#include "core/ThermalManager.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

constexpr char kModel[] = "org/model-1B";

class LocalModelTest : public ::testing::Test {
protected:
    LocalModelTest() {
        const QString python = makeFakeInterpreter(home.path() + "/bin/python3", log, true);
        ModelManager::Options o;
        o.modelsDirectory = home.path() + "/models";
        o.scriptsDirectory = home.path() + "/scripts";
        // The fake is the sole candidate and the path lookup returns an empty string, so a Python
        // installed on the machine is not picked up.
        o.candidates = {python};
        o.findOnPath = [] { return QString(); };
        manager = std::make_shared<ModelManager>(o);
        thermal = std::make_shared<ThermalManager>(1.0, 20);
    }

    // A config.json is enough for the model to count as present; its content is not used by these
    // tests.
    void installModel() { writeFile(manager->modelPath(kModel) + "/config.json", "{}"); }
    // The classifier script, run by the fake interpreter as a shell script.
    void installScript(const QString& body) { writeScript(manager->classifierScriptPath(), body); }
    // Removes the module checks so that the rest are runs of the classifier script. The text must
    // match the logged line exactly, including the "|" between the two arguments.
    QStringList scriptCalls() {
        QStringList calls = interpreterCalls(log);
        calls.removeAll("-c|import mlx_lm; print('OK')");
        return calls;
    }

    // The timeout is a parameter so that the test with a closed gate can give up after a fraction
    // of a second.
    std::unique_ptr<MLXClassificationStrategy> makeStrategy(double thermalTimeout = 10.0) {
        MLXClassificationStrategy::Options o;
        o.modelManager = manager;
        o.thermalManager = thermal;
        o.modelName = QString(kModel);
        o.daemonPort = daemon.port();
        o.thermalTimeoutSeconds = thermalTimeout;
        return std::make_unique<MLXClassificationStrategy>(o);
    }

    // Turns the asynchronous call into a blocking one by waiting up to 20 seconds for the
    // callback. On a timeout it returns unknown instead of reading an empty optional; the failed
    // expectation still marks the test, even where unknown was the expected answer.
    AssetType classify(MLXClassificationStrategy& strategy, const QString& path,
                       const std::optional<DownloadMetadata>& metadata = std::nullopt,
                       const std::optional<QString>& origin = std::nullopt) {
        QObject receiver;
        std::optional<AssetType> answer;
        strategy.classify(path, std::nullopt, metadata, origin, &receiver, [&answer](AssetType type) { answer = type; });
        waitFor([&] { return answer.has_value(); }, 20000);
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(AssetType::unknown);
    }

    // Counts by path, since health checks and classifications reach the same server.
    int requestsTo(const QByteArray& path) {
        int count = 0;
        for (const auto& request : daemon.requests()) count += request.path() == path ? 1 : 0;
        return count;
    }

    // Members are built in this order, and the log path is taken from the home folder, so the home
    // must stay declared first.
    TempHome home;
    QString log = home.path() + "/calls.log";
    LoopbackHttpServer daemon;
    std::shared_ptr<ModelManager> manager;
    std::shared_ptr<ThermalManager> thermal;
};

// Answers the health check with status 200 and no body, and everything else with the given
// classification.
ScriptedResponse route(const RecordedRequest& request, const QByteArray& classifyBody) {
    if (request.path() == "/health") return ScriptedResponse::withStatus(200);
    return ScriptedResponse::json(200, classifyBody);
}

}  // namespace

TEST_F(LocalModelTest, ClosedThermalGateContactsNothing) {
    // The forced throttling state is paired with a check time in the future, so that by its age no
    // new reading is due while the test runs.
    thermal->setThrottlingForTesting(true);
    thermal->setLastCheckTimeForTesting(now() + 3600);
    // Model and script are both in place and would answer Music, so unknown can only mean that the
    // gate stopped the call.
    installModel();
    installScript("echo '{\"assetType\": \"Music\"}'\n");
    auto strategy = makeStrategy(0.2);
    EXPECT_EQ(classify(*strategy, "/d/song.wav"), AssetType::unknown);
    EXPECT_EQ(daemon.requestCount(), 0);
    // Reads the unfiltered log, because not even the module check may run while the gate is
    // closed.
    EXPECT_TRUE(interpreterCalls(log).isEmpty());
}

TEST_F(LocalModelTest, DaemonAnswerWithEmptyHealthBodyAndCachedHealth) {
    daemon.setHandler([](const RecordedRequest& r) { return route(r, R"({"assetType": "SFX", "processing_time_ms": 12})"); });
    auto strategy = makeStrategy();
    EXPECT_EQ(classify(*strategy, "/d/Wind.wav"), AssetType::sfx);
    EXPECT_EQ(classify(*strategy, "/d/Rain.wav"), AssetType::sfx);
    // Two classifications need just one health check: the first good result is reused for the
    // second.
    EXPECT_EQ(requestsTo("/health"), 1);
    EXPECT_EQ(requestsTo("/classify"), 2);

    // Empty tags and no origin: no "metadata" member at all.
    DownloadMetadata empty;
    EXPECT_EQ(classify(*strategy, "/d/Fire.wav", empty), AssetType::sfx);
    const RecordedRequest last = daemon.requests().last();
    EXPECT_EQ(last.method, "POST");
    EXPECT_EQ(last.header("Content-Type"), "application/json");
    // Compares parsed JSON, so member order and spacing do not matter. Only the file name is sent,
    // without its folder.
    EXPECT_EQ(parseJson(last.body), Json::parse(R"({"filename": "Fire.wav", "max_tokens": 150})"));
    EXPECT_TRUE(interpreterCalls(log).isEmpty());
}

TEST_F(LocalModelTest, UnrecognisedDaemonWordFallsBackToTheScript) {
    // The daemon's reply is valid JSON, but "Footage" is not a known word. It counts as no answer,
    // and the strategy goes on to the script instead of reporting unknown.
    daemon.setHandler([](const RecordedRequest& r) { return route(r, R"({"assetType": "Footage"})"); });
    installModel();
    installScript("echo 'Here is my answer:'\n"
                  "echo '```json'\n"
                  "echo '{\"assetType\": \"Music\", \"genre\": \"Jazz\"}'\n"
                  "echo '```'\n");
    auto strategy = makeStrategy();
    DownloadMetadata metadata;
    metadata.title = "Night";
    metadata.tags = {"calm"};
    metadata.duration = 95;
    metadata.bitrate = 320;  // not sent
    EXPECT_EQ(classify(*strategy, "/d/night.mp3", metadata, QString("https://x.test/a")), AssetType::music);

    const QStringList calls = scriptCalls();
    ASSERT_EQ(calls.size(), 1);
    const QStringList arguments = calls[0].split('|');
    // Nine parts: the script path, then four options with one value each. Splitting at "|" works
    // because no argument here contains that character.
    ASSERT_EQ(arguments.size(), 9);
    EXPECT_EQ(arguments[0], manager->classifierScriptPath());
    EXPECT_EQ(arguments.mid(1, 4), QStringList({"--model-path", manager->modelPath(kModel), "--filename", "night.mp3"}));
    EXPECT_EQ(arguments[5], "--metadata");
    // The origin travels inside the metadata object as originUrl and has no option of its own.
    EXPECT_EQ(parseJson(arguments[6].toUtf8()),
              Json::parse(R"({"title": "Night", "tags": ["calm"], "duration": 95, "originUrl": "https://x.test/a"})"));
    EXPECT_EQ(arguments.mid(7), QStringList({"--max-tokens", "150"}));
}

// The daemon reports itself healthy but drops each classification. The failure must discard the
// cached health result, so two files cause two health checks, where a working daemon gets one. The
// script supplies both answers.
TEST_F(LocalModelTest, RefusedDaemonIsAskedForItsHealthAgain) {
    std::atomic<int> health{0};
    daemon.setHandler([&health](const RecordedRequest& r) {
        if (r.path() == "/health") {
            ++health;
            return ScriptedResponse::withStatus(200, R"({"model_loaded": true})");
        }
        return ScriptedResponse::drop();
    });
    installModel();
    installScript("echo '{\"assetType\": \"VO\"}'\n");
    auto strategy = makeStrategy();
    EXPECT_EQ(classify(*strategy, "/d/a.wav"), AssetType::vo);
    EXPECT_EQ(classify(*strategy, "/d/b.wav"), AssetType::vo);
    EXPECT_EQ(health, 2);
}

TEST_F(LocalModelTest, ScriptFailuresAndMissingModelAreUnknown) {
    // A daemon that answers its health check with 503 is not running.
    daemon.setHandler([](const RecordedRequest&) { return ScriptedResponse::withStatus(503); });
    auto strategy = makeStrategy();

    // No model on disk: nothing is downloaded, no script runs.
    installScript("echo '{\"assetType\": \"Music\"}'\n");
    // The script is installed and would say Music, so the missing model folder alone leads to
    // unknown.
    EXPECT_EQ(classify(*strategy, "/d/a.wav"), AssetType::unknown);
    EXPECT_TRUE(scriptCalls().isEmpty());
    EXPECT_FALSE(QDir(manager->modelPath(kModel)).exists());

    // The strategy made earlier is kept. It must notice the model now, which means an earlier miss
    // is not remembered.
    installModel();
    struct Row {
        const char* name;
        QString body;
        AssetType type;
    };
    // A failed run, empty output, prose and an unknown word all end as unknown, as no further
    // route is left after the script. Text after a complete object does not spoil the answer.
    const QList<Row> rows = {
        {"exit status 1, no error text", "exit 1\n", AssetType::unknown},
        {"no output", "exit 0\n", AssetType::unknown},
        {"prose after the object", "echo '{\"assetType\": \"Graphic\"} that is all'\n", AssetType::graphic},
        {"not json", "echo 'no idea'\n", AssetType::unknown},
        {"unknown word", "echo '{\"assetType\": \"Footage\"}'\n", AssetType::unknown},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        installScript(row.body);
        EXPECT_EQ(classify(*strategy, "/d/a.wav"), row.type);
    }

    DownloadMetadata empty;
    // After C++ and shell quoting are undone, the script prints {"assetType": "SFX"}.
    installScript("echo \"{\\\"assetType\\\": \\\"SFX\\\"}\"\n");
    EXPECT_EQ(classify(*strategy, "/d/z.wav", empty), AssetType::sfx);
    // Part 6 is the value after --metadata. Empty metadata reaches the script as "{}", whereas the
    // daemon request leaves the member out. If the list is too short, value() gives an empty
    // string and the check fails without a crash.
    EXPECT_EQ(scriptCalls().last().split('|').value(6), "{}");
}

TEST(LocalModelAnswer, ScriptOutputAndResultReading) {
    struct Row {
        const char* name;
        QString output;
        QString json;
    };
    // The rows cover three cases: the inside of a fence, with or without a language word; an
    // object cut at its matching brace, so the nested one stays whole; and, without braces, the
    // trimmed text.
    const QList<Row> rows = {
        {"fenced json", "Sure:\n```json\n{\"assetType\": \"SFX\"}\n```\nbye", "{\"assetType\": \"SFX\"}"},
        {"plain fence", "```\n{\"a\": 1}\n```", "{\"a\": 1}"},
        {"object then prose", "  {\"a\": {\"b\": 2}} done\n", "{\"a\": {\"b\": 2}}"},
        {"no braces", "  nothing here \n", "nothing here"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MLXClassificationStrategy::extractScriptJSON(row.output), row.json);
    }

    // Fields of the wrong type do not reject the result. A number as assetType becomes "Unknown",
    // a null mood stays unset and 12.5 is dropped because it is not a whole number. A top-level
    // array is refused altogether.
    const auto result = MLXClassificationStrategy::ClassificationResult::from(
        R"({"assetType": 5, "genre": "Jazz", "mood": null, "error": "x", "processing_time_ms": 12.5})");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->assetType, "Unknown");
    EXPECT_EQ(result->genre, QString("Jazz"));
    EXPECT_FALSE(result->mood);
    EXPECT_EQ(result->error, QString("x"));
    EXPECT_FALSE(result->processingTimeMs);
    EXPECT_FALSE(MLXClassificationStrategy::ClassificationResult::from("[1]"));

    // "Unknown" is a valid answer while "Footage" gives nullopt, and the strategy needs that
    // difference to decide whether to try the script.
    EXPECT_EQ(MLXClassificationStrategy::parseAssetType("Unknown"), AssetType::unknown);
    EXPECT_EQ(MLXClassificationStrategy::parseAssetType("Footage"), std::nullopt);
    EXPECT_EQ(MLXClassificationStrategy::parseAssetType("voiceover"), AssetType::vo);
}
