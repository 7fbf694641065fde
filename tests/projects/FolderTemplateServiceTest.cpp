/*
 * Covers three stages of learning a folder structure: scanning a real directory into a FolderNode
 * tree, reading a mapping out of a model's reply, and the HTTP exchange that joins the two. The
 * scan and reply tests call static functions directly and need no server. The analysis tests share
 * a fixture that holds a small tree, a receiver object and a loopback server. Where traffic is
 * expected, the server's answers are scripted before the analysis starts, and the test then waits
 * for the callback.
 */
#include "projects/FolderTemplateService.h"

#include "FolderTreeFixture.h"
#include "core/JsonValues.h"
#include "support/LoopbackHttpServer.h"
#include "support/WaitFor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Walks depth first, each parent ahead of its own children, and leaves out the node passed in.
// Siblings keep their stored order, so comparing with a literal list checks the sorting as well:
// Audio holding Music gives "Audio", "Audio/Music".
QStringList relativePaths(const FolderNode& node) {
    QStringList paths;
    for (const FolderNode& child : node.children) paths << child.relativePath << relativePaths(child);
    return paths;
}

// A proxy answer whose model text holds `inner`.
QByteArray proxyAnswer(const std::string& modelText) {
    // The extra braces make "content" an array holding one object. dump() escapes the model text,
    // so quotes and line breaks inside it survive as a single JSON string.
    return QByteArray::fromStdString(Json{{"content", {{{"type", "text"}, {"text", modelText}}}}}.dump());
}

// The prose and the fence force extraction to work before parsing can. Of the three paths only
// "../x" must be dropped.
const std::string kGoodAnswer = R"(Here you go:
```json
{"mapping": {"Music": "Audio/Music/", "SFX": "../x", "VO": "Audio/VO"}, "description": "Audio under Audio"}
```)";

// GoogleTest builds a new fixture for each test, so queued answers and request counts never carry
// over from one test to the next.
class FolderAnalysisTest : public ::testing::Test {
protected:
    // An empty optional stands for a proxy that is not configured. The default timeout of 30 s is
    // longer than the 10 s that analyze() waits, so a test that wants a timeout must pass a
    // shorter one.
    FolderTemplateService service(std::optional<QString> proxy, int timeoutMs = 30'000) {
        FolderAnalysisSettings settings;
        settings.proxyURL = [proxy] { return proxy; };
        settings.requestTimeoutMs = timeoutMs;
        return FolderTemplateService(settings);
    }

    // Runs one analysis and waits for its result.
    std::optional<FolderTemplateService::AnalysisResult> analyze(const FolderTemplateService& analysis) {
        // Two layers: the outer optional tells whether the callback ran, the inner result holds a
        // mapping or an error. If the wait runs out, the outer one stays empty, and callers must
        // test it before looking inside.
        std::optional<FolderTemplateService::AnalysisResult> result;
        analysis.analyzeStructure(tree, "device-42", &receiver,
                                  [&](FolderTemplateService::AnalysisResult r) { result = std::move(r); });
        EXPECT_FALSE(result.has_value()) << "the result must come later, not during the call";
        waitFor([&] { return result.has_value(); }, 10'000);
        return result;
    }

    // Prints as "Project/\n  Audio/\n", the text SendsTheTreeAndReadsTheMapping expects in the
    // request body. Change both together.
    FolderNode tree = [] {
        FolderNode root{QUuid::createUuid(), "Project", "", {}};
        root.children.push_back({QUuid::createUuid(), "Audio", "Audio", {}});
        return root;
    }();
    QObject receiver;
    LoopbackHttpServer server;
};

}  // namespace

TEST(FolderTemplateScan, ReadsSortedVisibleFoldersFiveLevelsDeep) {
    // Names sort by character code, not by number or alphabet: digits, then capitals, then small
    // letters. That puts "10" before "9" and "C" before "b". The hidden .cache goes together with
    // its contents.
    FolderTree folders({"Project/Audio/Music", "Project/Footage", "Project/b", "Project/A", "Project/C",
                        "Project/.cache/inside", "Project/10", "Project/9", "Project/deep/1/2/3/4/5"});
    folders.touch("Project/notes.txt");
    folders.touch("Project/Audio/track.wav");
    // A link to a folder is listed like a folder, while a link whose target does not exist is left
    // out.
    QFile::link(folders / "Project/Footage", folders / "Project/Linked");
    QFile::link(folders / "Project/missing", folders / "Project/Broken");

    const FolderNode root = FolderTemplateService::scanFolderTree(folders / "Project");
    EXPECT_EQ(root.name, "Project");
    EXPECT_EQ(root.relativePath, "");
    EXPECT_EQ(FolderTemplateService::treeToString(root),
              "Project/\n"
              "  10/\n"
              "  9/\n"
              "  A/\n"
              "  Audio/\n"
              "    Music/\n"
              "  C/\n"
              "  Footage/\n"
              "  Linked/\n"
              "  b/\n"
              "  deep/\n"
              "    1/\n"
              "      2/\n"
              "        3/\n"
              "          4/\n");  // deep/1/2/3/4/5 lies six levels below the chosen folder
    EXPECT_EQ(relativePaths(root), (QStringList{"10", "9", "A", "Audio", "Audio/Music", "C", "Footage", "Linked", "b",
                                                "deep", "deep/1", "deep/1/2", "deep/1/2/3", "deep/1/2/3/4"}));
    EXPECT_NE(root.id, root.children[0].id);

    // Depth counts from the folder that is scanned. Starting at deep, the folder 1/2/3/4/5 is on
    // level five and is kept, though it was one level too far from Project.
    EXPECT_EQ(relativePaths(FolderTemplateService::scanFolderTree(folders / "Project/deep")).last(), "1/2/3/4/5");

    const FolderNode leaf = FolderTemplateService::scanFolderTree(folders / "Project/Audio/Music");
    EXPECT_EQ(FolderTemplateService::treeToString(leaf), "Music/\n");
    // A folder that does not exist yields a node without children rather than an error.
    EXPECT_TRUE(FolderTemplateService::scanFolderTree(folders / "Project/absent").children.empty());
}

// A structure learned from a project on a network disk or a Windows disk leaves out what the
// system keeps there: a new project laid out with it never gets an "@eaDir" of its own.
TEST(FolderTemplateScan, WhatTheSystemKeepsIsNoPartOfTheStructure) {
    // All of these are created as folders, even C0001.MP4. Footage stays although its only child
    // is dropped, and "Recycled Takes" stays because resembling a recycle bin's name is not
    // enough.
    FolderTree folders({"Project/Footage/@eaDir/C0001.MP4", "Project/@eaDir", "Project/#recycle/Old",
                        "Project/$RECYCLE.BIN", "Project/System Volume Information", "Project/Audio",
                        "Project/Recycled Takes"});
    EXPECT_EQ(relativePaths(FolderTemplateService::scanFolderTree(folders / "Project")),
              (QStringList{"Audio", "Footage", "Recycled Takes"}));
}

// Kept versions, auto-saves and backups are the editor's, in whatever language they are named: a
// new project laid out with the learned structure never gets them.
TEST(FolderTemplateScan, VersionsAndAutoSavesInAnyLanguageAreNoPartOfTheStructure) {
    // v1 disappears along with its parent Versionen, while v2 is dropped for its own name directly
    // under Montage. Premiere and Montage remain although nothing is left inside them.
    // "Versionsmusik" begins like a version folder but must be kept.
    FolderTree folders({"Project/Premiere/Versionen/v1", "Project/Premiere/Alte Versionen", "Project/Anciennes versions",
                        "Project/Versiones anteriores", "Project/Oude versies", "Project/Old", "Project/Montage/v2",
                        "Project/Montage/Sauvegarde automatique", "Project/Montage/Automatisch speichern",
                        "Project/Audio/Musik", "Project/Versionsmusik"});
    EXPECT_EQ(relativePaths(FolderTemplateService::scanFolderTree(folders / "Project")),
              (QStringList{"Audio", "Audio/Musik", "Montage", "Premiere", "Versionsmusik"}));
}

// The root's name occurs again further down. Only the leading root path may be cut off; removing
// "Work/" wherever it occurs would turn Audio/Work/Music into Audio/Music.
TEST(FolderTemplateScan, RelativePathsHoldTheWholePathBelowTheRootEvenWhenItRepeats) {
    FolderTree folders({"Work/Audio/Work/Music"});
    const FolderNode root = FolderTemplateService::scanFolderTree(folders / "Work");
    EXPECT_EQ(relativePaths(root), (QStringList{"Audio", "Audio/Work", "Audio/Work/Music"}));
}

TEST(FolderTemplateScan, ScansOffTheMainThread) {
    FolderTree folders({"Project/Audio"});
    QObject receiver;
    std::optional<FolderNode> tree;
    FolderTemplateService::scanFolderTreeAsync(folders / "Project", 5, &receiver, [&](FolderNode node) { tree = node; });
    // The assertion ends the test if no tree arrives, so the dereference below never meets an
    // empty optional.
    ASSERT_TRUE(waitFor([&] { return tree.has_value(); }));
    EXPECT_EQ(FolderTemplateService::treeToString(*tree), "Project/\n  Audio/\n");
}

TEST(FolderTemplateReply, FindsTheJsonInTheModelAnswer) {
    struct Case {
        const char* answer;
        std::optional<QByteArray> json;
    };
    // The nested object shows that the cut must run to the last closing brace, since stopping at
    // the first would lose one. "} nothing here {" has both braces in the wrong order. An array
    // passes here and is turned down later by parseProxyResponse.
    const Case cases[] = {
        {"```json\n{\"a\": 1}\n```", "{\"a\": 1}"},
        {"```\n{\"a\": 1}\n```", "{\"a\": 1}"},
        {"Sure! {\"a\": {\"b\": 2}} Hope that helps.", "{\"a\": {\"b\": 2}}"},
        {" {\"a\": 1} ", " {\"a\": 1} "},  // no fence: kept as it is
        {"[1, 2]", "[1, 2]"},
        {"} nothing here {", std::nullopt},
        {"no json at all", std::nullopt},
        {"{ broken", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderTemplateService::extractJSON(c.answer), c.json) << c.answer;
}

TEST(FolderTemplateReply, ReadsTheMappingAndDropsPathsThatLeaveTheProject) {
    // The reply's keys differ from the field names: "Graphic" fills graphicsPath and "Photo" fills
    // photoPath. A path that is absolute or has a "." or ".." piece is dropped by itself, so
    // "Audio/./VO" and "GFX/.." go while their neighbours stay.
    const auto mapping = FolderTemplateService::parseProxyResponse(proxyAnswer(
        R"({"mapping": {"Music": "Audio/Music/", "SFX": "../x", "VO": "Audio/./VO", "Graphic": "/etc",)"
        R"( "MotionGraphic": "GFX/..", "StockFootage": "Stock//Clips", "RawFootage": "Footage/Raw", "Photo": "Stills",)"
        R"( "Other": "x"}, "description": "Found it"})"));
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->musicPath, "Audio/Music/");
    EXPECT_EQ(mapping->sfxPath, std::nullopt);
    EXPECT_EQ(mapping->voPath, std::nullopt);
    EXPECT_EQ(mapping->graphicsPath, std::nullopt);  // absolute: it would leave the project
    EXPECT_EQ(mapping->motionGraphicsPath, std::nullopt);
    EXPECT_EQ(mapping->stockFootagePath, "Stock//Clips");  // empty pieces are the reader's to skip
    EXPECT_EQ(mapping->rawFootagePath, "Footage/Raw");
    EXPECT_EQ(mapping->photoPath, "Stills");
    EXPECT_EQ(mapping->description, "Found it");
    // The reply carries no time, so the parser has to set this itself.
    EXPECT_TRUE(mapping->analyzedAt.has_value());

    const auto withNul =
        FolderTemplateService::parseProxyResponse(proxyAnswer(R"({"mapping": {"Music": "Audio\u0000x", "VO": "VO"}})"));
    ASSERT_TRUE(withNul);
    EXPECT_EQ(withNul->musicPath, std::nullopt);
    EXPECT_EQ(withNul->voPath, "VO");

    // A null is treated more strictly than a bad path: it voids the whole mapping, including the
    // good "Audio", while the description beside it is still read.
    const auto withNull = FolderTemplateService::parseProxyResponse(
        proxyAnswer(R"({"mapping": {"Music": "Audio", "SFX": null}, "description": "d"})"));
    ASSERT_TRUE(withNull);
    EXPECT_EQ(withNull->musicPath, std::nullopt);
    EXPECT_EQ(withNull->description, "d");

    // These fail at different depths: the body is not JSON, "content" is empty, "text" is a
    // number, a bare 4 sits among the entries, or the model text holds an array or no JSON. Each
    // must end as nullopt, not as an empty mapping.
    for (const QByteArray& unusable :
         {QByteArray("not json"), QByteArray(R"({"content": []})"), QByteArray(R"({"content": [{"text": 3}]})"),
          QByteArray(R"({"content": [{"text": "{}"}, 4]})"), proxyAnswer("[1, 2]"), proxyAnswer("no json")})
        EXPECT_EQ(FolderTemplateService::parseProxyResponse(unusable), std::nullopt) << unusable.toStdString();
}

TEST_F(FolderAnalysisTest, SendsTheTreeAndReadsTheMapping) {
    server.enqueue(ScriptedResponse::json(200, proxyAnswer(kGoodAnswer)));
    const auto result = analyze(service(server.baseUrl()));
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->musicPath, "Audio/Music/");
    EXPECT_EQ((*result)->sfxPath, std::nullopt);
    EXPECT_EQ((*result)->voPath, "Audio/VO");

    // Checked before requests()[0] is read. It also shows that a good first answer causes no
    // second attempt.
    ASSERT_EQ(server.requestCount(), 1);
    const RecordedRequest request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path(), "/api/analyze-folder-structure");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("X-Device-Id"), "device-42");
    // Comparing parsed values keeps key order and spacing out of the test.
    EXPECT_EQ(parseJson(request.body),
              (Json{{"action", "analyze_folder_structure"}, {"folderTree", "Project/\n  Audio/\n"}}));
}

TEST_F(FolderAnalysisTest, TriesAgainHalfASecondAfterAFailedAttempt) {
    std::mutex lock;
    QList<qint64> arrivals;
    QElapsedTimer clock;
    clock.start();
    int answered = 0;
    server.setHandler([&](const RecordedRequest&) {
        std::lock_guard guard(lock);
        arrivals.append(clock.elapsed());
        // The failed attempt carries a perfectly good body, so the retry has to be decided by the
        // status and not by the content.
        return ++answered == 1 ? ScriptedResponse::withStatus(500, proxyAnswer(kGoodAnswer))
                               : ScriptedResponse::json(200, proxyAnswer(kGoodAnswer));
    });
    const auto result = analyze(service(server.baseUrl()));
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->musicPath, "Audio/Music/");
    std::lock_guard guard(lock);
    ASSERT_EQ(arrivals.size(), 2);
    // The pause is half a second; a floor of 450 ms leaves room for a timer that fires slightly
    // early.
    EXPECT_GE(arrivals[1] - arrivals[0], 450);
}

TEST_F(FolderAnalysisTest, GivesUpAfterTwoAttempts) {
    // A 200 reply without usable JSON uses up an attempt just as an error status does. Four drops
    // are needed because two attempts may each be sent twice.
    const std::vector<ScriptedResponse> failures[] = {
        {ScriptedResponse::withStatus(503), ScriptedResponse::json(200, proxyAnswer("no json here"))},
        // Qt sends a request again once after a dropped connection.
        {ScriptedResponse::drop(), ScriptedResponse::drop(), ScriptedResponse::drop(), ScriptedResponse::drop()},
        {ScriptedResponse::stall(), ScriptedResponse::stall()},  // both time out
    };
    for (const auto& responses : failures) {
        server.clearRequests();
        for (const ScriptedResponse& response : responses) server.enqueue(response);
        // With 300 ms per request, the stalled round takes about 300 + 500 + 300 = 1100 ms, well
        // within the 10 s wait.
        const auto result = analyze(service(server.baseUrl(), 300));
        ASSERT_TRUE(result && !*result);
        EXPECT_EQ(result->error(), FolderTemplateError::analysisFailedAllRetries);
        EXPECT_EQ(folderTemplateErrorText(result->error()), "Folder analysis failed after all retries");
        server.releaseStalled(ScriptedResponse::drop());
    }
}

TEST_F(FolderAnalysisTest, AnUnusableProxyAddressSendsNothing) {
    // The ftp address is a well-formed URL, so its scheme alone rules it out. The error still
    // arrives through the callback after the call has returned, as analyze() checks.
    for (const std::optional<QString>& proxy :
         {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("not a url"),
          std::optional<QString>("ftp://127.0.0.1:1")}) {
        const auto result = analyze(service(proxy));
        ASSERT_TRUE(result && !*result);
        EXPECT_EQ(result->error(), FolderTemplateError::invalidProxyURL);
        EXPECT_EQ(folderTemplateErrorText(result->error()), "Invalid proxy URL configuration");
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(FolderAnalysisTest, AGoneReceiverAbandonsTheAnalysis) {
    server.enqueue(ScriptedResponse::stall());
    bool called = false;
    auto owner = std::make_unique<QObject>();
    // The service is a temporary and is gone after this statement, so the running analysis cannot
    // depend on it staying alive.
    service(server.baseUrl()).analyzeStructure(tree, "d", owner.get(), [&](auto) { called = true; });
    // The request must be under way before the receiver is destroyed; otherwise silence would
    // prove nothing. The answer released afterwards is a good one for the same reason.
    ASSERT_TRUE(server.waitForRequests(1));
    owner.reset();
    server.releaseStalled(ScriptedResponse::json(200, proxyAnswer(kGoodAnswer)));
    QElapsedTimer settle;
    settle.start();
    // Ends at once if the callback runs, otherwise after 300 ms of quiet.
    waitFor([&] { return called || settle.elapsed() > 300; }, 1000);
    EXPECT_FALSE(called);
}
