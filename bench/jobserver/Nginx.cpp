/*
 * Runs nginx as a child process over a temporary directory that the constructor fills with a
 * static file, scratch folders and a generated configuration. The port is chosen first because the
 * configuration needs it. The constructor reports no failure, so call ready() before sending load.
 * The destructor stops the process, and the directory goes after it because it is declared first.
 */
#include "Nginx.h"

#include "jobserver/HttpServer.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

// Port 0 makes the system pick one; the probe gives it up on return so that nginx can listen on
// it.
quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

const QByteArray Nginx::kHealthBody = R"({"status":"ok","server":"Kestrune","version":"1.0"})";

Nginx::Nginx(const QString& binary, int workers) {
    m_port = freeLoopbackPort();
    const QString root = m_dir.path();
    // nginx's workers run as an unprivileged user: they must be able to read the file.
    QFile::setPermissions(root, QFile::permissions(root) | QFile::ReadGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::ExeOther);
    QDir(root).mkpath("www");
    QDir(root).mkpath("temp");
    QFile health(root + "/www/health");
    health.open(QIODevice::WriteOnly);
    health.write(kHealthBody);
    health.close();
    // With daemon off, nginx stays the direct child, so m_process can watch and stop it. The
    // health file has no extension, so default_type sets its content type.
    const QString config = QString(R"(worker_processes %1;
daemon off;
pid %2/nginx.pid;
error_log %2/error.log;
events { worker_connections 8192; multi_accept on; }
http {
  access_log off;
  keepalive_requests 1000000;
  default_type application/json;
  client_body_temp_path %2/temp/body;
  proxy_temp_path %2/temp/proxy;
  fastcgi_temp_path %2/temp/fastcgi;
  uwsgi_temp_path %2/temp/uwsgi;
  scgi_temp_path %2/temp/scgi;
  server {
    listen 127.0.0.1:%3 backlog=%4;
    root %2/www;
  }
}
)")
                               .arg(workers)
                               .arg(root)
                               .arg(m_port)
                               .arg(kestrune::HttpServer::kListenBacklog);
    QFile file(root + "/nginx.conf");
    file.open(QIODevice::WriteOnly);
    file.write(config.toUtf8());
    file.close();
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(binary, {"-p", root, "-c", root + "/nginx.conf", "-e", root + "/error.log"});
    m_process.waitForStarted(5000);
}

Nginx::~Nginx() {
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) m_process.kill();
}

// Returns at once when the process did not start; otherwise 100 failed tries, each with a 50 ms
// pause, take at least 5 s.
bool Nginx::ready() {
    for (int i = 0; i < 100; ++i) {
        if (m_process.state() != QProcess::Running) return false;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(100)) return true;
        QThread::msleep(50);
    }
    return false;
}
