/*
 * Checks the loopback HTTP server from the client's side, with real requests over 127.0.0.1.
 * Queued responses are used up in order, one for each request, and the default answers once the
 * queue is empty. A handler can build the answer from the request instead, and a response can also
 * hold the connection or drop it. The server works on its own thread and records what it receives,
 * which the tests read back after the replies.
 */
#include "support/LoopbackHttpServer.h"
#include "support/WaitFor.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>

using namespace kestrune::test;

namespace {
struct Client {
    QNetworkAccessManager manager;

    // The manager is the parent of the reply, and the caller's unique_ptr deletes it too. A reply
    // must therefore go before its Client, which holds when it is declared after it.
    std::unique_ptr<QNetworkReply> post(const QUrl& url, const QByteArray& body) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("X-Token", "abc");
        return std::unique_ptr<QNetworkReply>(manager.post(request, body));
    }
};
// A failed request counts as finished too, so callers check the status or error as well. False
// means the time ran out.
bool finished(const std::unique_ptr<QNetworkReply>& reply, int timeoutMs = 5000) {
    return waitFor([&] { return reply->isFinished(); }, timeoutMs);
}
// Gives 0 when no HTTP answer came, because the attribute is then an invalid variant.
int status(const std::unique_ptr<QNetworkReply>& reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}
}  // namespace

TEST(LoopbackHttpServer, RecordsRequestsAndAnswersInScriptOrder) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    EXPECT_EQ(server.baseUrl(), QString("http://127.0.0.1:%1").arg(server.port()));
    // Two responses are queued for three requests, so the third shows the default, a 200.
    server.enqueue(ScriptedResponse::json(201, R"({"ok":true})"));
    server.enqueue(ScriptedResponse::withStatus(503));

    Client client;
    auto first = client.post(server.url("/rest/v1/table?select=id"), R"([{"a":1}])");
    ASSERT_TRUE(finished(first));
    EXPECT_EQ(status(first), 201);
    EXPECT_EQ(first->readAll(), R"({"ok":true})");
    auto second = client.post(server.url("/again"), "x");
    ASSERT_TRUE(finished(second));
    EXPECT_EQ(status(second), 503);
    auto third = client.post(server.url("/default"), "");
    ASSERT_TRUE(finished(third));
    EXPECT_EQ(status(third), 200);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/rest/v1/table?select=id");
    // target keeps the query, while path() ends before the question mark.
    EXPECT_EQ(requests[0].path(), "/rest/v1/table");
    // Header names match in any case: X-Token was sent and x-token finds it.
    EXPECT_EQ(requests[0].header("x-token"), "abc");
    EXPECT_EQ(requests[0].header("CONTENT-TYPE"), "application/json");
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_EQ(requests[0].body, R"([{"a":1}])");
    EXPECT_EQ(requests[2].body, "");
}

TEST(LoopbackHttpServer, HandlerSeesChunkedBodiesWhileTheCallerBlocks) {
    LoopbackHttpServer server;
    server.setHandler([](const RecordedRequest& request) {
        return ScriptedResponse::withStatus(200, "echo:" + request.body);
    });
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", server.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // Chunk sizes are 5 and 6 bytes and a chunk of size 0 ends the body, so the handler should see
    // the joined "hello world" without the framing.
    socket.write("PUT /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    // The test thread blocks here: the server answers from its own thread.
    QByteArray reply;
    while (!reply.endsWith("echo:hello world") && socket.waitForReadyRead(5000)) reply += socket.readAll();
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK\r\n")) << reply.toStdString();
    EXPECT_TRUE(reply.endsWith("echo:hello world")) << reply.toStdString();
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].method, "PUT");
}

TEST(LoopbackHttpServer, StallsUntilReleasedAndDropsConnections) {
    LoopbackHttpServer server;
    server.enqueue(ScriptedResponse::stall());
    server.setDefaultResponse(ScriptedResponse::drop());  // Qt sends once more after a drop

    Client client;
    auto stalled = client.post(server.url("/slow"), "1");
    // The stall must be taken by /slow before /gone is sent, or the second request could use it up
    // and /slow be dropped.
    ASSERT_TRUE(waitFor([&] { return server.stalledCount() == 1; }));
    EXPECT_FALSE(finished(stalled, 200));

    auto dropped = client.post(server.url("/gone"), "2");
    ASSERT_TRUE(finished(dropped));
    EXPECT_NE(dropped->error(), QNetworkReply::NoError);
    EXPECT_EQ(status(dropped), 0);

    // The held request gets the response given here, since the queued one only said to wait.
    server.releaseStalled(ScriptedResponse::withStatus(202, "late"));
    ASSERT_TRUE(finished(stalled));
    EXPECT_EQ(status(stalled), 202);
    EXPECT_EQ(stalled->readAll(), "late");
    EXPECT_EQ(server.stalledCount(), 0);
    // A lower bound, because the repeated request after the drop may be recorded too.
    EXPECT_GE(server.requestCount(), 2);
}
