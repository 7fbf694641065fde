/*
 * Tests ClaudeClassificationStrategy against an HTTP server on the loopback interface: what it
 * sends, how it reads answers, when it tries again and what becomes of an answer once the strategy
 * or the receiver is destroyed. Most tests queue responses on the server before they ask, and the
 * request count afterwards tells how many attempts were made. The fixture supplies a stored key, a
 * correction history in a temporary home and options that point at the server. The plain TEST
 * cases call static functions and need no server.
 */
#include "classify/ClaudeClassificationStrategy.h"
#include "classify/CorrectionHistoryManager.h"
#include "core/KeychainHelper.h"
#include "platform/MemoryKeyStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

constexpr char kKey[] = "sk-test-key";

// Puts the text in the first entry of `content`, where the strategy looks for it. The dump escapes
// quotes, so JSON passed as `text` arrives as a string inside the JSON body and has to be parsed a
// second time.
QByteArray answerWithText(const std::string& text) {
    const Json body = {{"id", "msg_1"}, {"content", Json::array({{{"type", "text"}, {"text", text}}})}};
    return QByteArray::fromStdString(body.dump());
}

ScriptedResponse modelAnswer(const std::string& text) {
    return ScriptedResponse::json(200, answerWithText(text));
}

// Members are built in the order of declaration, so `store` must stay above `keychain`, whose
// constructor takes it, and `home` above `history`, which asks for its path.
class LanguageModelTest : public ::testing::Test {
protected:
    LanguageModelTest() : keychain(store) {}

    void SetUp() override { ASSERT_TRUE(keychain.saveBlocking(KeychainHelper::kClaudeApiKeyAccount, kKey)); }

    // The strategy gets plain pointers to the fixture's keychain and history, so it must not
    // outlive the test.
    ClaudeClassificationStrategy::Options options(int timeoutMs = 5000) {
        ClaudeClassificationStrategy::Options o;
        o.baseUrl = server.baseUrl();
        o.keychain = &keychain;
        o.history = &history;
        o.requestTimeoutMs = timeoutMs;
        return o;
    }

    // The paths passed here name files that are not created. The wait of 30 seconds leaves room
    // for two attempts of 5 seconds and the pause between them; without an answer the result is
    // empty.
    std::optional<ClassificationDetails> classify(DetailedClassificationStrategy& strategy, const QString& path,
                                                  const std::optional<DownloadMetadata>& metadata = std::nullopt,
                                                  const std::optional<QString>& origin = std::nullopt) {
        QObject receiver;
        std::optional<ClassificationDetails> answer;
        strategy.classifyWithDetails(path, std::nullopt, metadata, origin, &receiver,
                                     [&answer](ClassificationDetails details) { answer = details; });
        waitFor([&] { return answer.has_value(); }, 30000);
        return answer;
    }

    TempHome home;
    LoopbackHttpServer server;
    std::shared_ptr<MemoryKeyStore> store = std::make_shared<MemoryKeyStore>();
    KeychainHelper keychain;
    CorrectionHistoryManager history{home.appSupport(), [](const AnalyticsEvent&) {}};
};

QString golden(const char* name) {
    // The source folder comes from the test's environment: a compiler cache may hand __FILE__ over
    // as a relative path.
    return readFile(qEnvironmentVariable("KESTRUNE_SOURCE_DIR") + "/tests/classify/golden/" + name);
}

}  // namespace

TEST(LanguageModelPrompt, SystemPromptIsTwentyTwoLinesOf1296Characters) {
    const QString& prompt = ClaudeClassificationStrategy::systemPrompt();
    EXPECT_EQ(prompt.size(), 1296);
    const QStringList lines = prompt.split('\n');
    ASSERT_EQ(lines.size(), 22);
    for (int emptyLine : {2, 10, 17, 20}) EXPECT_TRUE(lines[emptyLine - 1].isEmpty()) << emptyLine;
    EXPECT_FALSE(prompt.endsWith('\n'));
}

TEST_F(LanguageModelTest, RequestBodyMatchesGoldenFileAndCarriesHeaders) {
    // Stored oldest first; the scores for "Rain Loop.WAV" with no source are 1, 4, 2, 4.
    writeFile(history.filePath(), R"([
      {"id": "6F9619FF-8B86-D011-B42D-00C04FC964F1", "filename": "Wind Organic.wav", "fileExtension": "wav",
       "detectedSource": "Artlist", "originalPrediction": "Music", "correctedType": "SFX", "correctedAt": 700000000},
      {"id": "6F9619FF-8B86-D011-B42D-00C04FC964F2", "filename": "Interview take2.wav", "fileExtension": "wav",
       "originalPrediction": "Music", "correctedType": "VO", "correctedAt": 700000100},
      {"id": "6F9619FF-8B86-D011-B42D-00C04FC964F3", "filename": "promo.mp4", "fileExtension": "mp4",
       "originalPrediction": "StockFootage", "correctedType": "MotionGraphic", "correctedAt": 700000200},
      {"id": "6F9619FF-8B86-D011-B42D-00C04FC964F4", "filename": "Thunder Roll.wav", "fileExtension": "wav",
       "originalPrediction": "Music", "correctedType": "VO", "correctedAt": 700000300}
    ])");
    // The fixture's own history was built before this file was written, so a second manager is
    // made to read it, and the options are pointed at that one.
    CorrectionHistoryManager stored(home.appSupport(), [](const AnalyticsEvent&) {});
    ASSERT_EQ(stored.count(), 4);
    auto o = options();
    o.history = &stored;
    ClaudeClassificationStrategy strategy(o);
    server.enqueue(modelAnswer(R"({"assetType": "SFX", "genre": null, "mood": null, "sfxCategory": "Rain"})"));

    DownloadMetadata metadata;
    metadata.duration = 7;
    // Present but empty values behave differently in the message: an empty key keeps its line,
    // while an empty artist loses it.
    metadata.key = QString();
    metadata.artist = QString();
    metadata.tags = {"rain", "nature"};
    metadata.sampleRate = 48000;
    metadata.bitrate = 320;
    metadata.codec = "pcm";
    const auto answer = classify(strategy, "/downloads/Rain Loop.WAV", metadata, QString("https://artlist.io/sfx/track/123"));

    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->assetType, AssetType::sfx);
    EXPECT_EQ(answer->sfxCategory, QString("Rain"));
    EXPECT_FALSE(answer->genre);
    ASSERT_EQ(server.requestCount(), 1);
    const RecordedRequest request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/messages");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("x-api-key"), kKey);
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    // Both sides are parsed, so white space does not count. A golden file that does not parse
    // stops the test before the comparison.
    const Json expected = parseJson(golden("language_model_request.json").toUtf8());
    ASSERT_FALSE(expected.is_discarded());
    EXPECT_EQ(parseJson(request.body), expected) << request.body.toStdString();
}

// An attempt fails on a status such as 401 or 500, a body that is not JSON, empty content or a
// text without a JSON object. A second one follows, and after two failures the caller gets
// unknown. An object that parses is an answer even when its type word is not known: "Footage" with
// genre "Drama" takes one request and keeps Drama. A field that is not a string, such as a mood of
// 4, is dropped without losing the others.
TEST_F(LanguageModelTest, AnswersAgainstTheService) {
    struct Row {
        const char* name;
        QList<ScriptedResponse> responses;
        int requests;
        AssetType type;
        std::optional<QString> genre;
        std::optional<QString> mood;
        std::optional<QString> category;
    };
    // From the first opening to the last closing brace this covers both objects and the words
    // between, which is not valid JSON.
    const std::string twoObjects = R"({"assetType": "Music"} and also {"assetType": "SFX"})";
    const QList<Row> rows = {
        {"json inside prose",
         {modelAnswer(R"(Sure. {"assetType": "music", "genre": "Pop", "mood": "Happy", "sfxCategory": null} Enjoy!)")},
         1, AssetType::music, QString("Pop"), QString("Happy"), std::nullopt},
        {"two objects are no json, retried", {modelAnswer(twoObjects), modelAnswer(twoObjects)}, 2, AssetType::unknown},
        {"no json, retried", {modelAnswer("I cannot tell."), modelAnswer("Still no idea.")}, 2, AssetType::unknown},
        {"braces the wrong way round", {modelAnswer("} odd {"), modelAnswer("} odd {")}, 2, AssetType::unknown},
        {"401 twice", {ScriptedResponse::json(401, "{}"), ScriptedResponse::json(401, "{}")}, 2, AssetType::unknown},
        {"server error then answer",
         {ScriptedResponse::json(500, "{}"), modelAnswer(R"({"assetType": "Voice", "mood": "Calm"})")},
         2, AssetType::vo, std::nullopt, QString("Calm")},
        {"body not json then empty content",
         {ScriptedResponse::json(200, "nope"), ScriptedResponse::json(200, R"({"content": []})")}, 2, AssetType::unknown},
        {"unknown word is an answer, not retried", {modelAnswer(R"({"assetType": "Footage", "genre": "Drama"})")},
         1, AssetType::unknown, QString("Drama")},
        {"type not a string keeps texts", {modelAnswer(R"({"assetType": 3, "genre": "Ambient", "mood": 4})")},
         1, AssetType::unknown, QString("Ambient")},
    };
    ClaudeClassificationStrategy strategy(options());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.clearRequests();
        for (const auto& response : row.responses) server.enqueue(response);
        const auto answer = classify(strategy, "/downloads/clip.wav");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->assetType, row.type);
        EXPECT_EQ(answer->genre, row.genre);
        EXPECT_EQ(answer->mood, row.mood);
        EXPECT_EQ(answer->sfxCategory, row.category);
        EXPECT_EQ(server.requestCount(), row.requests);
    }
}

TEST_F(LanguageModelTest, RetriesHalfASecondAfterAFailedAttempt) {
    ClaudeClassificationStrategy strategy(options());
    server.enqueue(ScriptedResponse::json(401, "{}"));
    server.enqueue(ScriptedResponse::json(401, "{}"));
    QElapsedTimer timer;
    timer.start();
    const auto answer = classify(strategy, "/downloads/clip.wav");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->assetType, AssetType::unknown);
    EXPECT_EQ(server.requestCount(), 2);
    // The timer runs from before the first request until after the second, so it must cover the
    // pause. There is no upper limit, as a slow machine may take longer.
    EXPECT_GE(timer.elapsed(), ClaudeClassificationStrategy::kRetryPauseMs);
}

TEST_F(LanguageModelTest, DroppedConnectionThenSuccessOnTheRetry) {
    // The network layer may resend a dropped request at once on its own; everything within a
    // second of the first request is dropped, so only the strategy's own retry (two seconds
    // later here) is answered.
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> first{-1};
    server.setHandler([&](const RecordedRequest&) {
        // The exchange stores the time only while `first` is still -1, and on failure it
        // overwrites `expected`, which is therefore set anew on each call. If the first request
        // comes at 5 ms, a resend at 8 ms is 3 ms later and dropped, while a retry at 2005 ms is
        // 2000 ms later and answered.
        qint64 expected = -1;
        const qint64 at = clock.elapsed();
        first.compare_exchange_strong(expected, at);
        if (at - first < 1000) return ScriptedResponse::drop();
        return ScriptedResponse::json(200, answerWithText(R"({"assetType": "SFX", "sfxCategory": "Whooshes"})"));
    });
    auto o = options();
    // Must stay well above the 1000 ms limit in the handler, or the retry would be dropped as
    // well.
    o.retryPauseMs = 2000;
    ClaudeClassificationStrategy strategy(o);
    const auto answer = classify(strategy, "/downloads/whoosh.wav");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->assetType, AssetType::sfx);
    EXPECT_EQ(answer->sfxCategory, QString("Whooshes"));
    // A resend by the network layer may add to the two attempts, so the exact count is left open.
    EXPECT_GE(server.requestCount(), 2);
}

// There are three reasons not to send: no key, an empty key and no service address. The caller
// still gets an answer each time, with type unknown.
TEST_F(LanguageModelTest, NoKeyOrNoServiceSendsNothing) {
    keychain.removeBlocking(KeychainHelper::kClaudeApiKeyAccount);
    {
        ClaudeClassificationStrategy strategy(options());
        const auto answer = classify(strategy, "/downloads/Rain.wav");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->assetType, AssetType::unknown);
    }
    ASSERT_TRUE(keychain.saveBlocking(KeychainHelper::kClaudeApiKeyAccount, ""));
    {
        ClaudeClassificationStrategy strategy(options());
        EXPECT_EQ(classify(strategy, "/downloads/Rain.wav")->assetType, AssetType::unknown);
    }
    // With a usable key back in place, the absent address is the one reason left for not sending.
    ASSERT_TRUE(keychain.saveBlocking(KeychainHelper::kClaudeApiKeyAccount, kKey));
    {
        auto o = options();
        o.baseUrl.reset();  // services.json switched the service off
        ClaudeClassificationStrategy strategy(o);
        EXPECT_EQ(classify(strategy, "/downloads/Rain.wav")->assetType, AssetType::unknown);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

// A 307 asks the client to repeat the same POST at another address, which could carry the
// x-api-key header to a different server. The strategy counts it as a failed attempt and tries its
// own address again.
TEST_F(LanguageModelTest, RedirectIsAFailureAndTheKeyStaysHome) {
    LoopbackHttpServer elsewhere;
    elsewhere.setDefaultResponse(modelAnswer(R"({"assetType": "Music"})"));
    ScriptedResponse redirect = ScriptedResponse::withStatus(307);
    redirect.headers.append({"Location", elsewhere.url("/v1/messages").toString().toUtf8()});
    server.enqueue(redirect);
    server.enqueue(redirect);

    ClaudeClassificationStrategy strategy(options());
    const auto answer = classify(strategy, "/downloads/song.mp3");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->assetType, AssetType::unknown);
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

TEST_F(LanguageModelTest, AnswerReachesTheCallerAfterTheStrategyIsDropped) {
    ScriptedResponse slow = modelAnswer(R"({"assetType": "Graphic"})");
    slow.delayMs = 200;
    server.enqueue(slow);
    auto strategy = std::make_shared<ClaudeClassificationStrategy>(options());
    QObject receiver;
    std::optional<ClassificationDetails> answer;
    strategy->classifyWithDetails("/downloads/logo.png", std::nullopt, std::nullopt, std::nullopt, &receiver,
                                  [&answer](ClassificationDetails details) { answer = details; });
    // The response is delayed by 200 ms, so the strategy goes while the request is still under
    // way.
    strategy.reset();
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }, 30000));
    EXPECT_EQ(answer->assetType, AssetType::graphic);
}

TEST_F(LanguageModelTest, NothingIsDeliveredToAReceiverThatIsGone) {
    ScriptedResponse slow = modelAnswer(R"({"assetType": "Graphic"})");
    slow.delayMs = 100;
    server.enqueue(slow);
    ClaudeClassificationStrategy strategy(options());
    bool called = false;
    {
        QObject receiver;
        strategy.classifyWithDetails("/downloads/logo.png", std::nullopt, std::nullopt, std::nullopt, &receiver,
                                     [&called](ClassificationDetails) { called = true; });
        // The request must have reached the server before the receiver goes, so that the test
        // covers the delivery of the answer and not the sending.
        ASSERT_TRUE(server.waitForRequests(1));
    }
    QObject probe;
    bool later = false;
    // Keeps the loop running for 600 ms, past the server's 100 ms delay, to give a late callback
    // the chance to show.
    QTimer::singleShot(600, &probe, [&later] { later = true; });
    waitFor([&] { return later; }, 5000);
    EXPECT_FALSE(called);
}

// testConnection() gets the key from its caller, so it does not depend on the stored one. It
// judges by the status alone, as a 200 whose body is not JSON passes, and it makes a single
// request with no retry. In the stalled row its own limit of 500 ms ends the wait.
TEST_F(LanguageModelTest, KeyTestIsTrueOnlyForStatus200) {
    struct Row {
        const char* name;
        ScriptedResponse response;
        bool expected;
    };
    const QList<Row> rows = {
        {"200 with any body", ScriptedResponse::withStatus(200, "not json at all"), true},
        {"401", ScriptedResponse::json(401, R"({"error": "invalid key"})"), false},
        {"time-out", ScriptedResponse::stall(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.clearRequests();
        server.enqueue(row.response);
        QObject receiver;
        std::optional<bool> result;
        ClaudeClassificationStrategy::testConnection(server.baseUrl(), "typed-key", 500, &receiver,
                                                     [&result](bool ok) { result = ok; });
        ASSERT_TRUE(waitFor([&] { return result.has_value(); }, 10000));
        EXPECT_EQ(*result, row.expected);
        ASSERT_EQ(server.requestCount(), 1);
        const RecordedRequest request = server.requests()[0];
        EXPECT_EQ(request.header("x-api-key"), "typed-key");
        const Json body = parseJson(request.body);
        EXPECT_EQ(body, Json::parse(R"({"model": "claude-haiku-4-5-20251001", "max_tokens": 10,
                                        "messages": [{"role": "user", "content": "Respond with: ok"}]})"));
    }
    server.releaseStalled(ScriptedResponse::drop());
}

// An address comes back for https, and for plain http when the host is loopback, because requests
// carry the key. A base ending in a slash still gives a single slash before v1. Plain http to
// another host, an empty base and an absent one give nothing.
TEST(LanguageModelEndpoint, KeyOnlyTravelsOverTlsOrLoopback) {
    EXPECT_EQ(ClaudeClassificationStrategy::endpointFor(QString("https://api.anthropic.com")),
              QUrl("https://api.anthropic.com/v1/messages"));
    EXPECT_EQ(ClaudeClassificationStrategy::endpointFor(QString("http://127.0.0.1:8080/")),
              QUrl("http://127.0.0.1:8080/v1/messages"));
    EXPECT_FALSE(ClaudeClassificationStrategy::endpointFor(QString("http://models.example.com")));
    EXPECT_FALSE(ClaudeClassificationStrategy::endpointFor(QString("")));
    EXPECT_FALSE(ClaudeClassificationStrategy::endpointFor(std::nullopt));
}

// Filename and Extension appear in every row, the extension as typed: a.MP3 gives MP3 and clip
// gives an empty one. The other lines need their value to be present, and artist and genre must
// also not be empty.
TEST(LanguageModelMessage, LinesAppearOnlyUnderTheirConditions) {
    DownloadMetadata empties;
    empties.key = QString();
    empties.artist = QString();
    empties.title = QString("Night Drive");
    empties.genre = QString();
    empties.bpm = 120;
    empties.width = 1920;  // no height: no resolution line

    DownloadMetadata picture;
    picture.width = 3840;
    picture.height = 2160;

    struct Row {
        const char* name;
        QString fileName;
        std::optional<DownloadMetadata> metadata;
        std::optional<QString> origin;
        QString expected;
    };
    const QList<Row> rows = {
        {"no extension, nothing else", "clip", std::nullopt, std::nullopt, "Filename: clip\nExtension: "},
        {"empty origin is still a line", "a.MP3", std::nullopt, QString(""), "Filename: a.MP3\nExtension: MP3\nOrigin URL: "},
        {"empty key kept, empty artist and genre dropped", "song.wav", empties, std::nullopt,
         "Filename: song.wav\nExtension: wav\nBPM: 120\nKey: \nTitle: Night Drive"},
        {"resolution", "shot.mov", picture, std::nullopt, "Filename: shot.mov\nExtension: mov\nResolution: 3840x2160"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ClaudeClassificationStrategy::buildUserMessage(row.fileName, row.metadata, row.origin, {}),
                  row.expected);
    }
}

// Type words match without regard to case and may be written with a space or a hyphen between
// their parts. A leading space is not trimmed, so " music" is unknown.
TEST(LanguageModelAnswer, TypeWordsAndJsonExtraction) {
    EXPECT_EQ(ClaudeClassificationStrategy::parseAssetType("Voice"), AssetType::vo);
    EXPECT_EQ(ClaudeClassificationStrategy::parseAssetType("VOICEOVER"), AssetType::vo);
    EXPECT_EQ(ClaudeClassificationStrategy::parseAssetType("Motion Graphic"), AssetType::motionGraphic);
    EXPECT_EQ(ClaudeClassificationStrategy::parseAssetType("stock-footage"), AssetType::stockFootage);
    EXPECT_EQ(ClaudeClassificationStrategy::parseAssetType("Footage"), AssetType::unknown);
    EXPECT_EQ(ClaudeClassificationStrategy::parseAssetType("B-roll"), AssetType::unknown);
    EXPECT_EQ(ClaudeClassificationStrategy::parseAssetType(" music"), AssetType::unknown);

    // A text that is an array as a whole comes back as it is, while a bare JSON string does not
    // count.
    EXPECT_EQ(ClaudeClassificationStrategy::extractJSON("[1, 2]"), QString("[1, 2]"));
    EXPECT_EQ(ClaudeClassificationStrategy::extractJSON("\"just text\""), std::nullopt);
    EXPECT_EQ(ClaudeClassificationStrategy::extractJSON("x {\"a\": {\"b\": 1}} y"), QString("{\"a\": {\"b\": 1}}"));
    // An array found whole is JSON, but not an object: the attempt fails.
    EXPECT_FALSE(ClaudeClassificationStrategy::parseResponse(answerWithText("[{\"assetType\": \"SFX\"}]")));
    // The text must be a string and is taken from the first entry. In the second case that entry
    // is not an object, and the usable text after it is not looked for.
    EXPECT_FALSE(ClaudeClassificationStrategy::parseResponse(R"({"content": [{"text": 1}]})"));
    EXPECT_FALSE(ClaudeClassificationStrategy::parseResponse(R"({"content": ["text", {"text": "{}"}]})"));
}
