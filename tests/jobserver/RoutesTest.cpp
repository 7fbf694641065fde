/*
 * Checks the job server's routes over real connections: status, exact body bytes, header order and
 * the effect on the metadata cache. Most tests build a request with get(), post() or bodiless(),
 * send it through the fixture and compare the raw answer. Bodies are mostly compared as strings,
 * so a changed key order or added space in the server's JSON fails here even where the meaning is
 * the same. The HEAD test instead keeps one client open, because it is about where one answer ends
 * and the next begins.
 */
#include "JobServerFixture.h"

#include "support/WaitFor.h"

#include <nlohmann/json.hpp>

namespace kestrune::test {
namespace {

const std::string kHealth = R"({"status":"ok","server":"Kestrune","version":"1.0"})";
const std::string kNotFound = R"({"error":"not found"})";
const std::string kNoBody = R"({"status":"error","message":"No body"})";
const std::string kInvalidJson = R"({"status":"error","message":"Invalid JSON format"})";
// Expected for a heartbeat that is valid JSON but yields no usable path: an empty array, a number
// as the path, or a resolve heartbeat with only a media root. In that last case the answer has no
// mediaRoot key at all.
const std::string kNoPath = R"({"status":"received","projectPath":null})";

// One row of the route table; `name` is used only to label a failure.
struct RouteCase {
    const char* name;
    std::string request;
    int status;
    std::string body;
};

// Unlike post() with an empty string, which sends "Content-Length: 0", this sends no
// Content-Length at all. The Host value is fixed text and does not follow the port the test
// connects to.
std::string bodiless(const std::string& method, const std::string& target) {
    return method + " " + target + " HTTP/1.1\r\nHost: localhost:17890\r\n\r\n";
}

class RoutesTest : public JobServerFixture {};

TEST_F(RoutesTest, EveryRouteAnswersWithItsStatusAndExactBody) {
    // The rows run in order against the same server. Both polls stand ahead of the heartbeat and
    // job rows because they expect "{}" while no heartbeat has been sent. In "/jobs/result" the
    // one slash before "result" serves both as the end of "/jobs/" and the start of "/result", and
    // the path must still count as a result. The PUT row swaps the first four characters of a POST
    // request, turning "POST /jobs" into "PUT /jobs" with its body and framing unchanged.
    const std::vector<RouteCase> cases = {
        {"health", get("/health"), 200, kHealth},
        {"status", get("/status"), 200, kHealth},
        {"premiere poll without heartbeat", get("/jobs/next"), 200, "{}"},
        {"resolve poll without heartbeat", get("/resolve/jobs/next"), 200, "{}"},
        {"trailing slash", get("/health/"), 404, kNotFound},
        {"query string", get("/jobs/next?since=1"), 404, kNotFound},
        {"unknown GET", get("/jobs"), 404, kNotFound},
        {"metadata without body", bodiless("POST", "/stock-metadata"), 400, kNoBody},
        {"metadata not JSON", post("/stock-metadata", "{title"), 400, kInvalidJson},
        {"metadata wrong type", post("/stock-metadata", R"({"title":5})"), 400, kInvalidJson},
        {"metadata without title", post("/stock-metadata", R"({"filename":"a.wav"})"), 200,
         R"({"status":"received","title":"unknown"})"},
        {"metadata title", post("/stock-metadata", R"({"title":"Ocean Waves"})"), 200,
         R"({"status":"received","title":"Ocean Waves"})"},
        {"heartbeat without body", bodiless("POST", "/active-project"), 400, kNoBody},
        {"heartbeat not JSON", post("/active-project", "projectPath"), 400, kInvalidJson},
        {"heartbeat bare string", post("/active-project", R"("/P/F.prproj")"), 400, kInvalidJson},
        {"heartbeat empty array", post("/active-project", "[]"), 200, kNoPath},
        {"heartbeat numeric path", post("/active-project", R"({"projectPath":5})"), 200, kNoPath},
        {"heartbeat", post("/active-project", R"({"projectPath":"/P/F.prproj"})"), 200,
         R"({"status":"received","projectPath":"/P/F.prproj"})"},
        {"job without body", bodiless("POST", "/jobs"), 202, R"({"status":"accepted"})"},
        {"job that does not decode", post("/jobs", R"({"id":1})"), 202, R"({"status":"accepted"})"},
        {"result with id", post("/jobs/ABC/result", "{}"), 200, R"({"status":"received"})"},
        {"result sharing the slash", bodiless("POST", "/jobs/result"), 200, R"({"status":"received"})"},
        {"resolve result", post("/resolve/jobs/x/y/result", "[]"), 200, R"({"status":"received"})"},
        {"POST to a poll", bodiless("POST", "/jobs/next"), 404, kNotFound},
        {"deploy without body", bodiless("POST", "/deploy-template"), 400, kNoBody},
        {"deploy numeric target", post("/deploy-template", R"({"targetPath":5})"), 400,
         R"({"status":"error","message":"Missing targetPath"})"},
        {"deploy array", post("/deploy-template", R"(["/tmp"])"), 400,
         R"({"status":"error","message":"Missing targetPath"})"},
        {"resolve heartbeat without body", bodiless("POST", "/resolve/active-project"), 400, kNoBody},
        {"resolve heartbeat without media root",
         post("/resolve/active-project", R"({"projectPath":"/resolve-project/Film"})"), 200,
         R"({"status":"received","projectPath":"/resolve-project/Film","mediaRoot":null})"},
        {"resolve heartbeat",
         post("/resolve/active-project", R"({"projectPath":"/resolve-project/Film","mediaRoot":"/Media"})"), 200,
         R"({"status":"received","projectPath":"/resolve-project/Film","mediaRoot":"/Media"})"},
        {"resolve heartbeat without path", post("/resolve/active-project", R"({"mediaRoot":"/Media"})"), 200,
         kNoPath},
        {"unknown POST", post("/upload", "{}"), 404, kNotFound},
        {"OPTIONS anywhere", bodiless("OPTIONS", "/no/such/route"), 204, ""},
        {"PUT", post("/jobs", "{}").replace(0, 4, "PUT"), 404, kNotFound},
        {"DELETE", bodiless("DELETE", "/health"), 404, kNotFound},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RawResponse response = send(c.request);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
        // ASSERT rather than EXPECT, since the next line dereferences the pointer; a missing
        // header ends the whole table at this row.
        ASSERT_NE(response.header("Content-Length"), nullptr);
        // Compared with the expected body, so the 204 row must still announce "0".
        EXPECT_EQ(*response.header("Content-Length"), std::to_string(c.body.size()));
    }
}

// This route differs from the metadata and heartbeat routes, which answer malformed JSON with 400
// and a fixed message. Here the text comes from the parser, so only the fragment "parse error" is
// checked and not the full wording.
TEST_F(RoutesTest, DeployBodyThatIsNotJsonIsAServerErrorWithTheParserMessage) {
    const RawResponse response = send(post("/deploy-template", "target=/tmp"));
    EXPECT_EQ(response.status, 500);
    const auto json = nlohmann::json::parse(response.body);
    EXPECT_EQ(json["status"], "error");
    EXPECT_NE(json["message"].get<std::string>().find("parse error"), std::string::npos);
}

TEST_F(RoutesTest, HeadIsNotFoundAndCarriesNoBodySoTheNextAnswerStaysInFrame) {
    auto client = connect();
    // Both requests go out in one write, so the answers follow each other on the same connection.
    ASSERT_TRUE(client->send(bodiless("HEAD", "/health") + get("/health")));
    // The HEAD answer announces the 21 bytes of the not-found body without sending them. Without
    // the flag, read() would take the first 21 bytes of the next answer as this body, and the
    // status line check of the following read() would fail.
    const auto head = client->read(/*headRequest=*/true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 404);
    EXPECT_EQ(*head->header("Content-Length"), std::to_string(kNotFound.size()));
    const auto next = client->read();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
    EXPECT_EQ(next->body, kHealth);
}

TEST_F(RoutesTest, HeadersComeInFixedOrderWithAccessControlOnlyForChromeExtensions) {
    const std::string extension = "chrome-extension://abcdefghijklmnopabcdefghijklmnop";
    // The extra header carries its own CRLF, as get() adds only the blank line after it.
    const RawResponse withExtension = send(get("/health", "Origin: " + extension + "\r\n"));
    // The whole list is compared, so an extra, missing or reordered header fails as well as a
    // wrong name.
    EXPECT_EQ(withExtension.headerNames(),
              (std::vector<std::string>{"Content-Type", "Access-Control-Allow-Origin", "Access-Control-Allow-Methods",
                                        "Access-Control-Allow-Headers", "Content-Length"}));
    EXPECT_EQ(*withExtension.header("Content-Type"), "application/json");
    EXPECT_EQ(*withExtension.header("Access-Control-Allow-Origin"), extension);
    EXPECT_EQ(*withExtension.header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
    EXPECT_EQ(*withExtension.header("Access-Control-Allow-Headers"), "Content-Type");

    // The empty string stands for a request without an Origin header. The others are origins with
    // a different scheme, or "null", and must get the same two headers as no origin at all.
    for (const std::string origin : {"", "Origin: safari-web-extension://1234\r\n", "Origin: null\r\n",
                                     "Origin: moz-extension://1234\r\n"}) {
        SCOPED_TRACE(origin);
        const RawResponse plain = send(get("/health", origin));
        EXPECT_EQ(plain.headerNames(), (std::vector<std::string>{"Content-Type", "Content-Length"}));
    }
}

TEST_F(RoutesTest, OptionsAnswersNoContentWithAccessControlForChromeExtension) {
    const std::string extension = "chrome-extension://kestrune";
    const RawResponse preflight = send("OPTIONS /stock-metadata HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + extension +
                                       "\r\nAccess-Control-Request-Method: POST\r\n\r\n");
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.body, "");
    EXPECT_EQ(*preflight.header("Access-Control-Allow-Origin"), extension);
    EXPECT_EQ(*preflight.header("Content-Length"), "0");

    // Without an Origin the status is still 204, but the allow-origin header must be absent rather
    // than empty.
    const RawResponse plain = send("OPTIONS /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(plain.status, 204);
    EXPECT_EQ(plain.header("Access-Control-Allow-Origin"), nullptr);
}

TEST_F(RoutesTest, EchoedTextIsEscapedAndStaysValidJson) {
    // Holds a quote, a backslash, a line feed, a carriage return, a tab and the control character
    // 0x01, each of which JSON requires to be escaped inside a string.
    const std::string path = "/Pro\"jects/back\\slash/line\nbreak\r\ttab\x01.prproj";
    const nlohmann::json heartbeat = {{"projectPath", path}, {"mediaRoot", "C:\\Media\n"}};
    const RawResponse response = send(post("/resolve/active-project", heartbeat.dump()));
    EXPECT_EQ(response.status, 200);
    // Checks the short escapes as they stand on the wire. The fragment stops before the 0x01
    // character, so its escaped form is left open; the parse below proves that it comes back as
    // the same character.
    EXPECT_NE(response.body.find(R"("projectPath":"/Pro\"jects/back\\slash/line\nbreak\r\ttab)"), std::string::npos);
    const auto echoed = nlohmann::json::parse(response.body);
    EXPECT_EQ(echoed["projectPath"], path);
    EXPECT_EQ(echoed["mediaRoot"], "C:\\Media\n");

    const RawResponse title = send(post("/stock-metadata", R"({"title":"Say \"hi\"\\n"})"));
    // In the raw literal \\n is an escaped backslash followed by the letter n, not a line feed,
    // and the echo must keep it that way.
    EXPECT_EQ(title.body, R"({"status":"received","title":"Say \"hi\"\\n"})");
}

TEST_F(RoutesTest, StockMetadataReachesTheCacheOnTheMainThread) {
    const RawResponse response =
        send(post("/stock-metadata", R"({"filename":"Ocean Waves.wav","title":"Ocean Waves","genres":["Ambient"]})"));
    EXPECT_EQ(response.status, 200);
    // Waits for the count because the answer may arrive before the cache has been updated.
    ASSERT_TRUE(waitFor([&] { return cache.getStats().recentCount == 1; }));
    // The entry was stored as "Ocean Waves.wav", so the lookup must see past the " (1)" of a
    // second copy of the file.
    const auto found = cache.findByFilename(QStringLiteral("Ocean Waves (1).wav"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->genres, QStringList{QStringLiteral("Ambient")});

    // A numeric title is refused and must not reach the cache. The health request gives the server
    // another round trip, and processEvents() then runs whatever is queued for this thread, so a
    // wrongly queued entry would have its chance to raise the count above 1.
    send(post("/stock-metadata", R"({"title":7})"));
    send(get("/health"));
    QCoreApplication::processEvents();
    EXPECT_EQ(cache.getStats().recentCount, 1);
}

}  // namespace
}  // namespace kestrune::test
