// The least a Qt Widgets program does to be where the real one is once it answers: an
// application, one small window, and a loopback listener answering GET /health on the job
// server's port. The start bench times it beside the real program.
#include <QApplication>
#include <QHostAddress>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Kestrune"));
    window.show();
    QTcpServer server;
    const quint16 port = qEnvironmentVariableIntValue("KESTRUNE_JOB_SERVER_PORT");
    if (!server.listen(QHostAddress::LocalHost, port)) return 1;
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (!socket->readAll().contains("\r\n\r\n")) return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 15\r\nContent-Type: application/json\r\n\r\n"
                              "{\"status\":\"ok\"}");
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return app.exec();
}
