/*
 * Checks whom the server refuses and how it copes with oversized or malformed input. Requests are
 * built by hand with chosen Origin, Host and Sec-Fetch-Site fields, or with broken framing, and
 * the tests compare the status, the header fields and whether the connection is closed. Several
 * tests end with a normal request on a new connection, to show that one bad client does not stop
 * the service for others.
 */
#include "JobServerFixture.h"

#include <nlohmann/json.hpp>

namespace kestrune::test {
namespace {

const std::string kForbidden = R"({"error":"forbidden"})";

class HardeningTest : public JobServerFixture {};

TEST_F(HardeningTest, WebPagesAreRefusedAndExtensionsPanelsAndScriptsServed) {
    struct Case {
        const char* name;
        // Raw header lines, each ending in CRLF, pasted into the request as they are.
        std::string headers;
        int status;
    };
    // The rows show how the fields combine. An extension, file or null origin is served even when
    // the fetch is marked cross-site, while a web origin is refused even if it names localhost.
    // Without an origin, cross-site and same-site fetches are refused. The rows in capitals check
    // that letter case does not change the result.
    const std::vector<Case> cases = {
        {"no origin (script, command line)", "", 200},
        {"web page", "Origin: http://evil.example\r\n", 403},
        {"https web page", "Origin: HTTPS://evil.example\r\n", 403},
        {"web page posing as localhost", "Origin: http://localhost:17890\r\n", 403},
        {"file page of an editor panel", "Origin: file://\r\n", 200},
        {"editor panel null origin, cross-site", "Origin: null\r\nSec-Fetch-Site: cross-site\r\n", 200},
        {"chrome extension, cross-site", "Origin: chrome-extension://abc\r\nSec-Fetch-Site: cross-site\r\n", 200},
        {"firefox extension, same-site", "Origin: moz-extension://abc\r\nSec-Fetch-Site: same-site\r\n", 200},
        {"safari extension", "Origin: safari-web-extension://abc\r\nSec-Fetch-Site: cross-site\r\n", 200},
        {"cross-site without origin", "Sec-Fetch-Site: cross-site\r\n", 403},
        {"same-site without origin", "Sec-Fetch-Site: Same-Site\r\n", 403},
        {"cross-site with an unknown scheme", "Origin: ftp://x\r\nSec-Fetch-Site: cross-site\r\n", 403},
        {"same-origin fetch", "Sec-Fetch-Site: same-origin\r\n", 200},
        {"typed in the address bar", "Sec-Fetch-Site: none\r\n", 200},
        {"rebound DNS name", "Host: attacker.example:17890\r\n", 403},
        {"second host field", "Host: evil.example\r\n", 403},
        {"localhost in capitals", "Host: LOCALHOST:17890\r\n", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The base request already names Host 127.0.0.1; the rebinding cases replace it.
        std::string request = "GET /health HTTP/1.1\r\n";
        // rfind with position 0 matches only at the very start, so it serves as a prefix test. The
        // "second host field" row keeps the local Host as well, to show that a good first field
        // does not excuse a foreign second one.
        if (c.headers.rfind("Host:", 0) != 0 || std::string(c.name) == "second host field")
            request += "Host: 127.0.0.1:17890\r\n";
        request += c.headers + "\r\n";
        const RawResponse response = send(request);
        EXPECT_EQ(response.status, c.status);
        if (c.status == 403) {
            EXPECT_EQ(response.body, kForbidden);
            // The exact list shows that a refusal carries no Access-Control fields, without which
            // a browser does not let a foreign page read the answer.
            EXPECT_EQ(response.headerNames(), (std::vector<std::string>{"Content-Type", "Content-Length"}));
        }
    }

    // HTTP/1.0 without any Host field is a local client too.
    RawClient client(port);
    ASSERT_TRUE(client.send("GET /health HTTP/1.0\r\n\r\n"));
    const auto response = client.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
}

TEST_F(HardeningTest, JobPostedByAWebPageIsNotStored) {
    const JobRequest job = makeJob(QStringLiteral("/Projects/Film/Film.prproj"));
    const RawResponse refused = send(post("/jobs", jobBody(job), "Origin: https://evil.example\r\n"));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body, kForbidden);
    const RawResponse preflight =
        send("OPTIONS /jobs HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\n\r\n");
    EXPECT_EQ(preflight.status, 403);
    // A 403 alone would not prove that the job was dropped before it was stored.
    EXPECT_TRUE(server->pendingJobs().isEmpty());

    // The same body is accepted once the origin is an extension, so the refusal above was due to
    // the origin and not to the job. The allowed origin is echoed rather than given as a wildcard.
    const RawResponse accepted = send(post("/jobs", jobBody(job), "Origin: chrome-extension://abc\r\n"));
    EXPECT_EQ(accepted.status, 202);
    EXPECT_EQ(*accepted.header("Access-Control-Allow-Origin"), "chrome-extension://abc");
    EXPECT_TRUE(server->pendingJobs().contains(job.id));
}

TEST_F(HardeningTest, BodyLimitIsOneMebibyteThenTheConnectionCloses) {
    constexpr std::size_t kLimit = 1024 * 1024;
    // A job padded to exactly the limit with white space is still read.
    const JobRequest job = makeJob(QStringLiteral("/Projects/Film/Film.prproj"));
    std::string body = jobBody(job);
    // JSON permits white space after the value, so the padding fills the body to 1,048,576 bytes
    // without changing the job.
    body.append(kLimit - body.size(), ' ');
    RawClient client(port);
    auto response = client.request(post("/jobs", body));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 202);
    EXPECT_TRUE(server->pendingJobs().contains(job.id));
    // The connection stays usable.
    response = client.request(get("/health"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);

    // One byte more: refused whether the length is declared or the body is chunked.
    const std::string oversized(kLimit + 1, ' ');
    RawClient declared(port);
    ASSERT_TRUE(declared.send(post("/jobs", oversized, "Origin: chrome-extension://abc\r\n")));
    response = declared.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 413);
    // Unlike the 403, this refusal includes the Access-Control fields, so the extension that sent
    // the job can read why it failed.
    EXPECT_EQ(response->headerNames(),
              (std::vector<std::string>{"Content-Type", "Access-Control-Allow-Origin", "Access-Control-Allow-Methods",
                                        "Access-Control-Allow-Headers", "Content-Length"}));
    EXPECT_TRUE(declared.closedByServer());

    RawClient chunked(port);
    std::string request = "POST /stock-metadata HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (std::size_t sent = 0; sent < kLimit + 1; sent += 4096) {
        // 1,048,577 bytes make 256 chunks of 4096 and a last one of a single byte. No length is
        // declared in the head, so the limit can only be noticed by adding up the chunks.
        const std::size_t n = std::min<std::size_t>(4096, kLimit + 1 - sent);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        request += size + std::string(n, ' ') + "\r\n";
    }
    request += "0\r\n\r\n";
    ASSERT_TRUE(chunked.send(request));
    response = chunked.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 413);
    EXPECT_TRUE(chunked.closedByServer());

    EXPECT_EQ(send(get("/health")).status, 200);
}

TEST_F(HardeningTest, MalformedRequestGetsBadRequestAndCloseWhileOthersAreServed) {
    // The later entries are a Content-Length that is not a number and a chunk size that is not
    // hexadecimal, so the fault can lie in the head or in the body framing.
    for (const std::string garbage : {std::string("\x16\x03\x01\x02\x00garbage\r\n\r\n"),
                                      std::string("GET /health HTTP/1.1\r\nContent-Length: x\r\n\r\n"),
                                      std::string("POST /jobs HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")}) {
        RawClient client(port);
        ASSERT_TRUE(client.send(garbage));
        const auto response = client.read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 400);
        // The whole list is compared, in order: a malformed request gets a bare answer with no
        // body and no Access-Control fields.
        EXPECT_EQ(response->headers, (std::vector<std::pair<std::string, std::string>>{
                                         {"Connection", "close"}, {"Content-Length", "0"}}));
        EXPECT_TRUE(client.closedByServer());
        EXPECT_EQ(client.leftover(), "");
    }
    // A head that never ends is cut off rather than kept in memory.
    RawClient endless(port);
    std::string head = "GET /health HTTP/1.1\r\n";
    while (head.size() < 80 * 1024) head += "X-Filler: " + std::string(100, 'a') + "\r\n";
    // The result is ignored because the server may give up and close while part of these 80 KiB is
    // still being written.
    endless.send(head);
    const auto response = endless.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 400);

    EXPECT_EQ(send(get("/health")).status, 200);
}

TEST_F(HardeningTest, MoreThanAHundredHeaderFieldsAreRefusedAndTheConnectionClosed) {
    // 100 is the last accepted count and 101 the first refused. The largest case is still only
    // about 50 KB, so it tests the number of fields with a head smaller than the endless one
    // above.
    for (const int fields : {100, 101, 10'000}) {
        SCOPED_TRACE(fields);
        std::string request = "GET /health HTTP/1.1\r\n";
        // Counting starts at 1 because the Host field added afterwards is the last of the total:
        // 99 fillers and Host make 100.
        for (int i = 1; i < fields; ++i) request += "a:b\r\n";
        request += "Host: 127.0.0.1\r\n\r\n";
        RawClient client(port);
        ASSERT_TRUE(client.send(request));
        const auto response = client.read();
        ASSERT_TRUE(response);
        if (fields <= 100) {
            EXPECT_EQ(response->status, 200);
            EXPECT_FALSE(client.closedByServer(200));
        } else {
            EXPECT_EQ(response->status, 400);
            EXPECT_TRUE(client.closedByServer());
        }
    }
}

TEST_F(HardeningTest, AnswersBeforeAMalformedRequestStillArriveInOrder) {
    RawClient client(port);
    // Both go out in one write, so the server may meet the broken bytes while the first answer is
    // still unsent. It must deliver that answer before the 400 and the close.
    ASSERT_TRUE(client.send(get("/status") + "BROKEN\r\n\r\n"));
    const auto first = client.read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    const auto second = client.read();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 400);
    EXPECT_TRUE(client.closedByServer());
}

}  // namespace
}  // namespace kestrune::test
