#pragma once

#include "support/WaitFor.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace kestrune::test {

// One request as the server read it.
struct RecordedRequest {
    QByteArray method;                              // "POST"
    QByteArray target;                              // path with query, as sent: "/rest/v1/x?y=1"
    QList<QPair<QByteArray, QByteArray>> headers;   // in arrival order, names as sent
    QByteArray body;                                // de-chunked when sent chunked

    QByteArray path() const;  // target without the query
    // The value of a header (names compared without case); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

// What the server does with one request.
struct ScriptedResponse {
    enum class Action {
        answer,  // send status, headers and body
        stall,   // keep the connection open and never answer (until releaseStalled())
        drop,    // close the connection without an answer
    };
    Action action = Action::answer;
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;  // Content-Length and Connection are added
    int delayMs = 0;                               // answer this long after the request arrived
    bool closeAfter = false;                       // close the connection after answering

    static ScriptedResponse withStatus(int status, QByteArray body = {});
    static ScriptedResponse json(int status, QByteArray body);
    static ScriptedResponse stall();
    static ScriptedResponse drop();
};

// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port that stands in for an outside
// service (language model, analytics backend, proxy, update feed) in tests.
//
// It runs on a thread of its own, so it keeps answering while the test's main thread is blocked
// (a bounded synchronous flush, a blocking call under test); every method may be called from any
// thread. Each request is recorded, then answered by, in this order: the handler when one is
// set, else the next queued response, else the default response (200 with an empty body).
// Connections are kept alive; several requests may arrive on one connection. A client may send a
// request again after a dropped connection (Qt does, once), so script a drop for each attempt.
//
//     LoopbackHttpServer server;
//     server.enqueue(ScriptedResponse::json(201, "{}"));
//     client.setBaseUrl(server.baseUrl());                // "http://127.0.0.1:<port>"
//     ASSERT_TRUE(server.waitForRequests(1));
//     EXPECT_EQ(server.requests()[0].header("apikey"), "k");
class LoopbackHttpServer {
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool isListening() const;
    quint16 port() const;
    QString baseUrl() const;          // "http://127.0.0.1:<port>", no trailing "/"
    QUrl url(const QString& target) const;  // baseUrl() + target ("/path?query")

    void setHandler(Handler handler);          // an empty handler goes back to the queue
    void enqueue(const ScriptedResponse& response);
    void setDefaultResponse(const ScriptedResponse& response);

    QList<RecordedRequest> requests() const;
    int requestCount() const;
    void clearRequests();
    // Spins the caller's event loop until `count` requests arrived in all, or the time is up.
    bool waitForRequests(int count, int timeoutMs = kDefaultWaitMs) const;

    int stalledCount() const;
    // Answers every stalled request now with `response` (an answer, or drop to close them).
    void releaseStalled(const ScriptedResponse& response);

private:
    class Worker;
    friend class Worker;
    ScriptedResponse responseFor(const RecordedRequest& request);
    void record(const RecordedRequest& request);

    QThread* m_thread = nullptr;
    Worker* m_worker = nullptr;
    quint16 m_port = 0;

    mutable std::mutex m_mutex;
    QList<RecordedRequest> m_requests;
    QList<ScriptedResponse> m_queued;
    ScriptedResponse m_default;
    Handler m_handler;
};

}  // namespace kestrune::test
