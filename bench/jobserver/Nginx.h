#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// nginx with a configuration of its own, in the foreground, on a loopback port, serving the job
// server's /health body as a static file: the reference the job server is measured against. It
// takes every waiting connection at each wake-up (multi_accept) and has the job server's backlog.
class Nginx {
public:
    static const QByteArray kHealthBody;

    Nginx(const QString& binary, int workers);
    ~Nginx();
    // Waits until nginx accepts connections.
    bool ready();
    quint16 port() const { return m_port; }
    QString url() const { return QString("http://127.0.0.1:%1/health").arg(m_port); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

quint16 freeLoopbackPort();
