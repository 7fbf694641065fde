/*
 * Serves scripted HTTP responses on a loopback port from a thread of its own, so a test may block
 * while its client is answered. Bytes from a connection gather in that socket's buffer, are cut
 * into whole requests, recorded, and answered as the handler, the queue or the default response
 * says. The script and the recorded requests are shared between threads under one mutex; sockets
 * and buffers are touched only on the server's thread, which the public methods reach through
 * invoked calls.
 */
#include "support/LoopbackHttpServer.h"

#include "support/WaitFor.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <map>

namespace kestrune::test {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Reads one whole request from the front of `buffer`; returns false while more bytes are needed.
// On success the request's bytes are removed from the buffer.
bool takeRequest(QByteArray& buffer, RecordedRequest& request) {
    // While a request is incomplete the buffer keeps its bytes, and the next call parses it again
    // from the start.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return false;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    RecordedRequest parsed;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    parsed.method = requestLine.value(0);
    parsed.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) parsed.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    qsizetype position = headerEnd + 4;
    // Chunked encoding wins over any Content-Length, as HTTP requires.
    if (parsed.header("Transfer-Encoding").toLower().contains("chunked")) {
        QByteArray body;
        while (true) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", position);
            if (lineEnd < 0) return false;
            bool ok = false;
            // The size is hexadecimal and may carry an extension after a semicolon: "1a;x=y" means
            // 26 bytes.
            const qsizetype size = buffer.mid(position, lineEnd - position).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok) {  // not HTTP: ignore the rest
                buffer.clear();
                return false;
            }
            position = lineEnd + 2;
            if (size == 0) {
                // Trailers (normally none) end with an empty line.
                const qsizetype end = buffer.indexOf("\r\n", position);
                if (end < 0) return false;
                position = end + 2;
                break;
            }
            // The two extra bytes are the line end after the chunk's data: for "5\r\nhello\r\n", 7
            // bytes must follow the size line.
            if (buffer.size() < position + size + 2) return false;
            body += buffer.mid(position, size);
            position += size + 2;
        }
        parsed.body = body;
    } else {
        // Without the header this is 0, so the request is complete right after its headers.
        const qsizetype length = parsed.header("Content-Length").toLongLong();
        if (buffer.size() < position + length) return false;
        parsed.body = buffer.mid(position, length);
        position += length;
    }
    // What remains is the start of the next request on the same connection.
    buffer.remove(0, position);
    request = parsed;
    return true;
}

}  // namespace

QByteArray RecordedRequest::path() const {
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

// The first header of that name wins. An absent header and an empty one both give an empty value;
// hasHeader() tells them apart.
QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers)
        if (sameName(entry.first, name)) return true;
    return false;
}

ScriptedResponse ScriptedResponse::withStatus(int status, QByteArray body) {
    ScriptedResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

ScriptedResponse ScriptedResponse::json(int status, QByteArray body) {
    ScriptedResponse response = withStatus(status, std::move(body));
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return response;
}

ScriptedResponse ScriptedResponse::stall() {
    ScriptedResponse response;
    response.action = Action::stall;
    return response;
}

ScriptedResponse ScriptedResponse::drop() {
    ScriptedResponse response;
    response.action = Action::drop;
    return response;
}

// Lives on the server's thread: the listening socket and every connection.
class LoopbackHttpServer::Worker : public QObject {
public:
    explicit Worker(LoopbackHttpServer* owner) : m_owner(owner) {}

    // Must run on the server's thread, so that the listening socket and its connections belong
    // there. Port 0 lets the system pick a free one; a result of 0 means that listening failed.
    quint16 listen() {
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, 0)) return 0;
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
                // Forgets the socket in every container before it goes. It is deleted later
                // because this runs inside the socket's own signal.
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    m_buffers.erase(socket);
                    m_stalled.removeAll(socket);
                    m_stalledCount = static_cast<int>(m_stalled.size());
                    socket->deleteLater();
                });
            }
        });
        return m_server->serverPort();
    }

    void shutDown() {
        // The connections are children of the listening socket. Aborting them first lets their
        // disconnected handlers clean up while the worker is still whole.
        for (QTcpSocket* socket : m_server ? m_server->findChildren<QTcpSocket*>() : QList<QTcpSocket*>{})
            socket->abort();
        delete m_server;
        m_server = nullptr;
    }

    int stalledCount() const { return m_stalledCount; }

    void releaseStalled(const ScriptedResponse& response) {
        // The list is emptied before anything is answered: readFrom() takes no request from a
        // socket still listed, and apply() may list it again when `response` is itself a stall.
        const QList<QPointer<QTcpSocket>> stalled = m_stalled;
        m_stalled.clear();
        m_stalledCount = 0;
        for (const auto& socket : stalled) {
            // The connection was closed and its socket deleted in the meantime.
            if (!socket) continue;
            apply(socket, response);
            readFrom(socket);  // requests that queued up behind the stalled one
        }
    }

private:
    void readFrom(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        RecordedRequest request;
        // The order of these tests matters. A stalled socket keeps its further requests in the
        // buffer until it is released. After a drop, the disconnected handler has already erased
        // the entry `buffer` refers to, so the state check must stop the loop before takeRequest()
        // touches it.
        while (!m_stalled.contains(socket) && socket->state() == QAbstractSocket::ConnectedState &&
               takeRequest(buffer, request)) {
            // Recorded before it is answered, so a client that has its response can count on
            // finding the request in requests().
            m_owner->record(request);
            apply(socket, m_owner->responseFor(request));
        }
    }

    void apply(QTcpSocket* socket, const ScriptedResponse& response) {
        switch (response.action) {
        case ScriptedResponse::Action::stall:
            m_stalled.append(socket);
            m_stalledCount = static_cast<int>(m_stalled.size());
            return;
        case ScriptedResponse::Action::drop:
            socket->abort();
            return;
        case ScriptedResponse::Action::answer:
            break;
        }
        // A timer instead of a sleep keeps the thread free to serve other connections during the
        // delay.
        if (response.delayMs > 0) {
            // The client may hang up before the timer fires; the pointer is then null and nothing
            // is sent.
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(response.delayMs, this, [guard, response] {
                if (guard) answer(guard, response);
            });
            return;
        }
        answer(socket, response);
    }

    static void answer(QTcpSocket* socket, const ScriptedResponse& response) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
        // These two statuses carry no body. For the others the length is sent even when it is 0,
        // since on a connection kept open the client could not tell where the response ends.
        if (response.status != 204 && response.status != 304)
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += response.closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        out += "\r\n" + response.body;
        socket->write(out);
        // Closes only after the written bytes have gone out, unlike the abort() of a dropped
        // connection.
        if (response.closeAfter) socket->disconnectFromHost();
    }

    LoopbackHttpServer* m_owner;
    QTcpServer* m_server = nullptr;
    std::map<QTcpSocket*, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_stalled;
    std::atomic<int> m_stalledCount{0};  // read from other threads
};

LoopbackHttpServer::LoopbackHttpServer() {
    m_thread = new QThread;
    m_thread->setObjectName("LoopbackHttpServer");
    // Made without a parent, because Qt does not move an object that has one to another thread.
    m_worker = new Worker(this);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    // Blocks until the worker has listened, so the port is settled before the constructor returns.
    QMetaObject::invokeMethod(m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The sockets must be closed on their own thread while its event loop still runs. Only then is
    // the thread stopped, and the worker deleted once nothing can run in it. Destroying the server
    // from its own thread, in a handler for instance, would deadlock here.
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->shutDown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

bool LoopbackHttpServer::isListening() const {
    return m_port != 0;
}

quint16 LoopbackHttpServer::port() const {
    return m_port;
}

QString LoopbackHttpServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QUrl LoopbackHttpServer::url(const QString& target) const {
    return QUrl(baseUrl() + target);
}

// While a handler is set it answers every request, and queued responses stay untouched.
void LoopbackHttpServer::setHandler(Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void LoopbackHttpServer::enqueue(const ScriptedResponse& response) {
    std::lock_guard lock(m_mutex);
    m_queued.append(response);
}

void LoopbackHttpServer::setDefaultResponse(const ScriptedResponse& response) {
    std::lock_guard lock(m_mutex);
    m_default = response;
}

// Returns a copy, so the caller can go through it while the server records more.
QList<RecordedRequest> LoopbackHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int LoopbackHttpServer::requestCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_requests.size());
}

void LoopbackHttpServer::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs) const {
    return waitFor([&] { return requestCount() >= count; }, timeoutMs);
}

int LoopbackHttpServer::stalledCount() const {
    return m_worker->stalledCount();
}

void LoopbackHttpServer::releaseStalled(const ScriptedResponse& response) {
    // Queued, not blocking: the call returns before the stalled connections are answered, and the
    // lambda keeps its own copy of the response.
    QMetaObject::invokeMethod(m_worker, [this, response] { m_worker->releaseStalled(response); }, Qt::QueuedConnection);
}

ScriptedResponse LoopbackHttpServer::responseFor(const RecordedRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        // Queued responses are used once each, in order: with two queued, the third request gets
        // the default.
        if (!m_handler) return m_queued.isEmpty() ? m_default : m_queued.takeFirst();
        handler = m_handler;
    }
    // Called on the server's thread with the mutex released, so the handler may itself use methods
    // that lock it, such as requests() or enqueue().
    return handler(request);
}

void LoopbackHttpServer::record(const RecordedRequest& request) {
    std::lock_guard lock(m_mutex);
    m_requests.append(request);
}

}  // namespace kestrune::test
