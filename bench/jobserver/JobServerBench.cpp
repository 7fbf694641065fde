// Load test of the job server with wrk, next to nginx serving a small file on the same machine.
// Prints requests/s, p99 latency, the core count and the ratio to nginx on /health.

#include "jobserver/JobServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <optional>

using namespace kestrune;

namespace {

constexpr int kConnections = 64;
constexpr int kThreads = 2;
constexpr int kSeconds = 10;
constexpr double kTargetRatio = 0.5;
constexpr double kTargetP99Ms = 5.0;
const QByteArray kHealthBody = R"({"status":"ok","server":"Kestrune","version":"1.0"})";

struct WrkFigures {
    double requestsPerSecond = 0;
    double p99Ms = 0;
    long long non2xx = 0;
    long long socketErrors = 0;
    double serverCpuMicros = 0;  // CPU time the server spent per request, user + system
};

// CPU seconds used so far by this process or by its reaped children.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Heartbeats, jobs, polls and results of the posted jobs, in turn on every connection.
const char* kMixScript = R"LUA(
local counter = 0
local lastId = "00000000-0000-0000-0000-000000000000"
math.randomseed(os.time() + tonumber(tostring({}):sub(8), 16))
local function uuid()
  return string.format("%08X-%04X-%04X-%04X-%012X", math.random(0, 0xffffffff), math.random(0, 0xffff),
    math.random(0, 0xffff), math.random(0, 0xffff), math.random(0, 0xffffffffffff))
end
local project = "/Projects/Bench/Bench.prproj"
local headers = { ["Content-Type"] = "application/json" }
request = function()
  counter = counter + 1
  local step = counter % 4
  if step == 0 then
    return wrk.format("POST", "/active-project", headers, '{"projectPath":"' .. project .. '"}')
  elseif step == 1 then
    lastId = uuid()
    local job = '{"id":"' .. lastId .. '","projectPath":"' .. project .. '","finderTargetDir":"/Projects/Bench/Audio",' ..
      '"premiereBinPath":"Audio","files":["/Projects/Bench/Audio/a.wav"],"createdAt":1700000000,"pendingHashes":[]}'
    return wrk.format("POST", "/jobs", headers, job)
  elseif step == 2 then
    return wrk.format("GET", "/jobs/next")
  else
    return wrk.format("POST", "/jobs/" .. lastId .. "/result", headers,
      '{"jobId":"' .. lastId .. '","success":true,"importedFiles":["/Projects/Bench/Audio/a.wav"],"failedFiles":[]}')
  end
end
)LUA";

double toMilliseconds(double value, const QString& unit) {
    if (unit == "us") return value / 1000.0;
    if (unit == "s") return value * 1000.0;
    return value;
}

// Runs a child process while the main event loop keeps turning (the job server publishes on it).
std::optional<QString> runKeepingLoop(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) return std::nullopt;
    loop.exec();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed:\n%s\n", qPrintable(program), process.readAll().constData());
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAll());
}

std::optional<WrkFigures> runWrk(const QString& wrk, const QString& url, const QString& script = {}) {
    QStringList arguments{"-t", QString::number(kThreads), "-c", QString::number(kConnections), "-d",
                          QString::number(kSeconds) + "s", "--latency"};
    if (!script.isEmpty()) arguments << "-s" << script;
    arguments << url;
    const auto output = runKeepingLoop(wrk, arguments);
    if (!output) return std::nullopt;
    WrkFigures figures;
    const auto rps = QRegularExpression(R"(Requests/sec:\s+([\d.]+))").match(*output);
    const auto p99 = QRegularExpression(R"(\s99%\s+([\d.]+)(us|ms|s)\b)").match(*output);
    if (!rps.hasMatch() || !p99.hasMatch()) {
        std::fprintf(stderr, "unexpected wrk output:\n%s\n", qPrintable(*output));
        return std::nullopt;
    }
    figures.requestsPerSecond = rps.captured(1).toDouble();
    figures.p99Ms = toMilliseconds(p99.captured(1).toDouble(), p99.captured(2));
    if (const auto m = QRegularExpression(R"(Non-2xx or 3xx responses:\s+(\d+))").match(*output); m.hasMatch())
        figures.non2xx = m.captured(1).toLongLong();
    if (const auto m = QRegularExpression(R"(Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+))")
                           .match(*output);
        m.hasMatch())
        figures.socketErrors = m.captured(1).toLongLong() + m.captured(2).toLongLong() + m.captured(3).toLongLong() +
                               m.captured(4).toLongLong();
    return figures;
}

quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// nginx with a configuration of its own, in the foreground, on a loopback port.
class Nginx {
public:
    Nginx(const QString& binary, int workers) {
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
        const QString config = QString(R"(worker_processes %1;
daemon off;
pid %2/nginx.pid;
error_log %2/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  default_type application/json;
  client_body_temp_path %2/temp/body;
  proxy_temp_path %2/temp/proxy;
  fastcgi_temp_path %2/temp/fastcgi;
  uwsgi_temp_path %2/temp/uwsgi;
  scgi_temp_path %2/temp/scgi;
  server {
    listen 127.0.0.1:%3;
    root %2/www;
  }
}
)")
                                   .arg(workers)
                                   .arg(root)
                                   .arg(m_port);
        QFile file(root + "/nginx.conf");
        file.open(QIODevice::WriteOnly);
        file.write(config.toUtf8());
        file.close();
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(binary, {"-p", root, "-c", root + "/nginx.conf", "-e", root + "/error.log"});
        m_process.waitForStarted(5000);
    }
    ~Nginx() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
    }
    // Waits until nginx accepts connections.
    bool ready() {
        for (int i = 0; i < 100; ++i) {
            if (m_process.state() != QProcess::Running) return false;
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(100)) return true;
            QThread::msleep(50);
        }
        return false;
    }
    QString url() const { return QString("http://127.0.0.1:%1/health").arg(m_port); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

void print(const char* name, const WrkFigures& f) {
    std::printf("%-38s %8.0f req/s   p99 %7.3f ms   CPU %5.1f us/req   non-2xx %lld   socket errors %lld\n", name,
                f.requestsPerSecond, f.p99Ms, f.serverCpuMicros, f.non2xx, f.socketErrors);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString wrk = QStandardPaths::findExecutable("wrk");
    QString nginx = QStandardPaths::findExecutable("nginx", {"/usr/sbin", "/usr/bin"});
    if (wrk.isEmpty() || nginx.isEmpty()) {
        std::fprintf(stderr, "wrk and nginx are needed (scripts/install-deps bench)\n");
        return 1;
    }

    JobServer server;
    const auto port = server.start(0);
    if (!port) {
        std::fprintf(stderr, "job server did not start: %s\n", port.error().message().c_str());
        return 1;
    }
    const QString base = QString("http://127.0.0.1:%1").arg(*port);
    QTemporaryDir scripts;
    const QString mixScript = scripts.filePath("mix.lua");
    {
        QFile file(mixScript);
        file.open(QIODevice::WriteOnly);
        file.write(kMixScript);
    }

    std::printf("cores: %d   wrk: %d threads, %d connections, %d s each, loopback\n", QThread::idealThreadCount(),
                kThreads, kConnections, kSeconds);
    auto serverRun = [&](const QString& url, const QString& script = {}) {
        const double before = cpuSeconds(RUSAGE_SELF);
        auto figures = runWrk(wrk, url, script);
        if (figures)
            figures->serverCpuMicros =
                (cpuSeconds(RUSAGE_SELF) - before) * 1e6 / (figures->requestsPerSecond * kSeconds);
        return figures;
    };
    const auto health = serverRun(base + "/health");
    if (!health) return 1;
    print("job server GET /health", *health);
    const auto mix = serverRun(base, mixScript);
    if (!mix) return 1;
    print("job server heartbeat/job/poll/result", *mix);
    std::printf("  jobs left: %lld pending, %lld sent\n", (long long)server.pendingJobs().size(),
                (long long)server.sentJobs().size());

    // nginx's CPU time is counted once it has been reaped: children's usage after it ended,
    // less what wrk (also a child) used.
    auto nginxRun = [&](int workers) -> std::optional<WrkFigures> {
        std::optional<WrkFigures> figures;
        double afterWrk = 0;
        {
            Nginx server(nginx, workers);
            if (!server.ready()) return std::nullopt;
            figures = runWrk(wrk, server.url());
            afterWrk = cpuSeconds(RUSAGE_CHILDREN);
        }
        if (figures)
            figures->serverCpuMicros =
                (cpuSeconds(RUSAGE_CHILDREN) - afterWrk) * 1e6 / (figures->requestsPerSecond * kSeconds);
        return figures;
    };
    const auto nginxOne = nginxRun(1);
    const auto nginxAll = nginxRun(QThread::idealThreadCount());
    if (!nginxOne || !nginxAll) return 1;
    print("nginx static file, 1 worker", *nginxOne);
    print("nginx static file, 1 worker/core", *nginxAll);

    const double ratio = health->requestsPerSecond / nginxOne->requestsPerSecond;
    const double ratioAll = health->requestsPerSecond / nginxAll->requestsPerSecond;
    std::printf("ratio /health to nginx: %.2fx (1 worker, like the one event-loop thread), %.2fx (1 worker/core)\n",
                ratio, ratioAll);
    const bool met = ratio >= kTargetRatio && health->p99Ms < kTargetP99Ms && mix->p99Ms < kTargetP99Ms;
    std::printf("target (>= %.1fx nginx on /health, p99 < %.0f ms): %s\n", kTargetRatio, kTargetP99Ms,
                met ? "met" : "MISSED");
    return 0;
}
