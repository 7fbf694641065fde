// Load test of the job server with wrk, next to nginx serving a small file on the same machine:
// several rounds per row, the server and its reference back to back in each, taking turns at
// going first, with their median and spread. The job server answers on one event-loop
// thread, so the reference it must keep up with is nginx with one worker, measured in the same run;
// nginx with a worker per core is shown beside it. Two rows hold absolute targets: a burst of
// connections opened at once while wrk saturates the loop, and an open loop at a fixed rate over
// many established connections. Then /health among thousands of idle connections, against the
// same server without them, and the latency of polls while a large table of another project's
// jobs waits.

#include "LoopbackLoad.h"
#include "Nginx.h"
#include "PendingJobsLatency.h"

#include "common/BenchSupport.h"

#include "jobserver/JobServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace kestrune;

namespace {

constexpr int kMixConnections = 64;
// Against nginx with one worker: the p99 within half as much again, no more socket errors than it.
constexpr double kTargetP99Ratio = 1.5;
constexpr double kTargetErrorRatio = 1.5;
constexpr int kSeconds = 3;
constexpr int kRounds = 3;
// A burst of connections while wrk keeps the loop saturated: each first answer within a second,
// none left to wrk's own client time-out (2 s).
constexpr int kBurstConnections = 1000;
constexpr int kBurstSaturatingConnections = 256;
constexpr std::chrono::milliseconds kBurstClientTimeout{2000};
constexpr double kTargetBurstWorstMs = 1000.0;
// An open loop over established connections, latency counted from when each request was due.
constexpr int kOpenLoopConnections = 1000;
constexpr int kOpenLoopRate = 5000;
constexpr std::chrono::seconds kOpenLoopDuration{6};
constexpr double kTargetOpenLoopP99Ms = 5.0;
// GET /health while thousands of connections sit idle (editors' panels, browsers): within twice
// its p99 without them. A server that walked its connections per request would be far beyond.
constexpr int kIdleConnections = 2000;
constexpr int kIdleProbeConnections = 16;
constexpr double kTargetIdleP99Ratio = 2.0;

struct WrkFigures {
    double requestsPerSecond = 0;
    double p99Ms = 0;
    long long non2xx = 0;
    long long socketErrors = 0;
    QString socketErrorKinds;     // wrk's own line: connect, read, write, timeout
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

// wrk's threads: enough that the load generator is not what limits the servers.
int wrkThreads() { return std::max(2, QThread::idealThreadCount() / 2); }

std::optional<WrkFigures> runWrk(const QString& wrk, const QString& url, int connections, const QString& script = {}) {
    QStringList arguments{"-t", QString::number(std::min(wrkThreads(), connections)), "-c",
                          QString::number(connections), "-d", QString::number(kSeconds) + "s", "--latency"};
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
        m.hasMatch()) {
        figures.socketErrorKinds = m.captured(0);
        figures.socketErrors = m.captured(1).toLongLong() + m.captured(2).toLongLong() + m.captured(3).toLongLong() +
                               m.captured(4).toLongLong();
    }
    return figures;
}

// The rounds of one row: medians of requests/s and p99, the spread of requests/s (max - min, as a
// share of the median), CPU per request and the errors summed.
struct Row {
    double requestsPerSecond = 0;
    double spread = 0;
    double p99Ms = 0;
    double cpuMicros = 0;
    long long non2xx = 0;
    long long socketErrors = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

Row summarise(const std::vector<WrkFigures>& rounds) {
    std::vector<double> rps;
    std::vector<double> p99;
    std::vector<double> cpu;
    Row row;
    for (const WrkFigures& f : rounds) {
        rps.push_back(f.requestsPerSecond);
        p99.push_back(f.p99Ms);
        cpu.push_back(f.serverCpuMicros);
        row.non2xx += f.non2xx;
        row.socketErrors += f.socketErrors;
        if (f.socketErrors > 0) std::printf("  a round's %s\n", qPrintable(f.socketErrorKinds));
    }
    row.requestsPerSecond = median(rps);
    const auto [low, high] = std::minmax_element(rps.begin(), rps.end());
    row.spread = row.requestsPerSecond > 0 ? (*high - *low) / row.requestsPerSecond : 0;
    row.p99Ms = median(p99);
    row.cpuMicros = median(cpu);
    return row;
}

void print(const QString& name, const Row& r) {
    std::printf("%-44s %8.0f req/s  spread %4.1f%%  p99 %7.3f ms  CPU %5.1f us/req  non-2xx %lld  socket errors %lld\n",
                qPrintable(name), r.requestsPerSecond, r.spread * 100, r.p99Ms, r.cpuMicros, r.non2xx, r.socketErrors);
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
    // c=1000 needs more descriptors than the usual soft limit, in wrk, nginx and the server.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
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

    const int cores = QThread::idealThreadCount();
    std::printf("cores: %d   wrk: up to %d threads, %d s a round, %d rounds a row, loopback; nginx: 1 and %d workers\n",
                cores, wrkThreads(), kSeconds, kRounds, cores);
    auto serverRound = [&](const QString& url, int connections, const QString& script = {}) -> std::optional<WrkFigures> {
        const double before = cpuSeconds(RUSAGE_SELF);
        auto f = runWrk(wrk, url, connections, script);
        if (f) f->serverCpuMicros = (cpuSeconds(RUSAGE_SELF) - before) * 1e6 / (f->requestsPerSecond * kSeconds);
        return f;
    };
    // nginx's CPU time is counted once it has been reaped: children's usage after it ended, less
    // what wrk (also a child) used.
    auto nginxRound = [&](int connections, int workers) -> std::optional<WrkFigures> {
        std::optional<WrkFigures> f;
        double afterWrk = 0;
        {
            Nginx reference(nginx, workers);
            if (!reference.ready()) return std::nullopt;
            f = runWrk(wrk, reference.url(), connections);
            afterWrk = cpuSeconds(RUSAGE_CHILDREN);
        }
        if (f) f->serverCpuMicros = (cpuSeconds(RUSAGE_CHILDREN) - afterWrk) * 1e6 / (f->requestsPerSecond * kSeconds);
        return f;
    };
    // `first` then `second`, or the other way round in odd rounds: over the rounds neither side
    // always meets the machine as the other left it.
    auto inTurn = [](int round, const std::function<bool()>& first, const std::function<bool()>& second) {
        return round % 2 == 0 ? first() && second() : second() && first();
    };

    bench::Figures figures("jobserver");
    figures.note("load_average", bench::loadAverage());
    for (int connections : {256, 1000}) {
        // Each round runs the job server and nginx with one worker back to back, taking turns at
        // going first; the ratio is the median of the rounds' ratios. nginx with a worker per core
        // is shown beside them.
        std::vector<WrkFigures> healthRounds, oneWorkerRounds, perCoreRounds;
        std::vector<double> p99Ratios;
        for (int round = 0; round < kRounds; ++round) {
            const auto ours = [&] {
                const auto f = serverRound(base + "/health", connections);
                if (f) healthRounds.push_back(*f);
                return f.has_value();
            };
            const auto reference = [&] {
                const auto f = nginxRound(connections, 1);
                if (f) oneWorkerRounds.push_back(*f);
                return f.has_value();
            };
            const auto perCore = nginxRound(connections, cores);
            if (!inTurn(round, ours, reference) || !perCore) return 1;
            perCoreRounds.push_back(*perCore);
            p99Ratios.push_back(healthRounds.back().p99Ms / std::max(oneWorkerRounds.back().p99Ms, 0.001));
        }
        const Row health = summarise(healthRounds), oneWorker = summarise(oneWorkerRounds),
                  perCore = summarise(perCoreRounds);
        print(QString("job server GET /health, c=%1").arg(connections), health);
        print(QString("nginx static file, 1 worker, c=%1").arg(connections), oneWorker);
        print(QString("nginx static file, %1 workers, c=%2").arg(cores).arg(connections), perCore);
        const std::string row = "health_c" + std::to_string(connections);
        const std::string nginxRow = "nginx1_c" + std::to_string(connections);
        figures.note(row + "_p99_ms", health.p99Ms, 3);
        figures.note(nginxRow + "_p99_ms", oneWorker.p99Ms, 3);
        figures.note("nginx" + std::to_string(cores) + "_c" + std::to_string(connections) + "_p99_ms", perCore.p99Ms, 3);
        figures.atMost(row + "_ratio_p99_to_nginx1", median(p99Ratios), kTargetP99Ratio);
        figures.atMost(row + "_socket_errors", double(health.socketErrors),
                       kTargetErrorRatio * double(oneWorker.socketErrors), 0);
        figures.note(nginxRow + "_socket_errors", double(oneWorker.socketErrors), 0);
        figures.equal(row + "_non_2xx", double(health.non2xx), 0);
        figures.note(row + "_ratio_requests_to_nginx1", health.requestsPerSecond / oneWorker.requestsPerSecond);
        figures.note(row + "_ratio_requests_to_nginx" + std::to_string(cores),
                     health.requestsPerSecond / perCore.requestsPerSecond);
    }
    // One round of the burst: wrk saturating the server, with the connections opened a second in.
    auto burstRound = [&](quint16 burstPort, const QString& url, BurstFigures& all) {
        QProcess load;
        load.setProcessChannelMode(QProcess::MergedChannels);
        load.start(wrk, {"-t", QString::number(wrkThreads()), "-c", QString::number(kBurstSaturatingConnections), "-d",
                         QString::number(kSeconds) + "s", url});
        if (!load.waitForStarted(5000)) return false;
        QThread::msleep(1000);
        const BurstFigures round = connectionBurst(burstPort, kBurstConnections, kBurstClientTimeout);
        if (!load.waitForFinished(kSeconds * 1000 + 10'000)) load.kill();
        all.connections += round.connections;
        all.answered += round.answered;
        all.timeouts += round.timeouts;
        all.errors += round.errors;
        all.p99Ms = std::max(all.p99Ms, round.p99Ms);
        all.worstMs = std::max(all.worstMs, round.worstMs);
        return true;
    };
    auto printBurst = [](const QString& name, const BurstFigures& b) {
        std::printf("%-44s answered %d of %d  p99 %7.1f ms  worst %7.1f ms  time-outs %d  errors %d\n",
                    qPrintable(name), b.answered, b.connections, b.p99Ms, b.worstMs, b.timeouts, b.errors);
        std::fflush(stdout);
    };
    // The burst, on the job server and on nginx with one worker for reference, in rounds that take
    // turns at which goes first.
    BurstFigures burst, nginxBurst;
    {
        Nginx reference(nginx, 1);
        if (!reference.ready()) return 1;
        for (int round = 0; round < kRounds; ++round) {
            if (!inTurn(round, [&] { return burstRound(*port, base + "/health", burst); },
                        [&] { return burstRound(reference.port(), reference.url(), nginxBurst); }))
                return 1;
        }
    }
    const QString burstName = QString("%1 connections at once, loop saturated (c=%2), %3 rounds")
                                  .arg(kBurstConnections)
                                  .arg(kBurstSaturatingConnections)
                                  .arg(kRounds);
    printBurst("job server: " + burstName, burst);
    printBurst("nginx, 1 worker: " + burstName, nginxBurst);
    figures.atMost("burst_c1000_worst_first_answer_ms", burst.worstMs, kTargetBurstWorstMs, 1);
    figures.equal("burst_c1000_unanswered", double(burst.connections - burst.answered), 0);
    figures.equal("burst_c1000_client_timeouts", double(burst.timeouts), 0);
    figures.note("burst_c1000_p99_ms", burst.p99Ms, 1);
    figures.note("nginx1_burst_c1000_worst_first_answer_ms", nginxBurst.worstMs, 1);
    figures.note("nginx1_burst_c1000_client_timeouts", double(nginxBurst.timeouts), 0);

    auto printOpenLoop = [](const QString& name, const OpenLoopFigures& o) {
        std::printf("%-44s sent %lld  median %.3f ms  p99 %.3f ms  p99.9 %.3f ms  worst %.1f ms  errors %lld\n",
                    qPrintable(name), o.sent, o.medianMs, o.p99Ms, o.p999Ms, o.worstMs, o.errors);
        std::fflush(stdout);
    };
    const auto steady = openLoop(*port, kOpenLoopConnections, kOpenLoopRate, kOpenLoopDuration);
    std::optional<OpenLoopFigures> nginxSteady;
    {
        Nginx reference(nginx, 1);
        if (reference.ready()) nginxSteady = openLoop(reference.port(), kOpenLoopConnections, kOpenLoopRate, kOpenLoopDuration);
    }
    if (!steady || !nginxSteady) return 1;
    const QString steadyName = QString("open loop %1 req/s over c=%2, %3 s")
                                   .arg(kOpenLoopRate)
                                   .arg(kOpenLoopConnections)
                                   .arg(kOpenLoopDuration.count());
    printOpenLoop("job server: " + steadyName, *steady);
    printOpenLoop("nginx, 1 worker: " + steadyName, *nginxSteady);
    figures.below("open_loop_5000rps_c1000_p99_ms", steady->p99Ms, kTargetOpenLoopP99Ms, false, 3);
    figures.equal("open_loop_5000rps_c1000_errors", double(steady->errors), 0);
    figures.note("nginx1_open_loop_5000rps_c1000_p99_ms", nginxSteady->p99Ms, 3);

    // Idle connections: the job server with and without them, in rounds that take turns at which
    // goes first, each given a second for the server to take the connections in or let them go;
    // nginx with them for reference.
    auto closeAll = [](std::vector<int>& fds) {
        for (int fd : fds) ::close(fd);
        fds.clear();
    };
    std::vector<WrkFigures> aloneRounds, amongIdleRounds;
    std::vector<double> idleRatios;
    int held = kIdleConnections;
    for (int round = 0; round < kRounds; ++round) {
        const auto alone = [&] {
            const auto f = serverRound(base + "/health", kIdleProbeConnections);
            if (f) aloneRounds.push_back(*f);
            return f.has_value();
        };
        const auto amongIdle = [&] {
            std::vector<int> idle = idleConnections(*port, kIdleConnections);
            QThread::msleep(1000);  // taken in by the server
            held = std::min(held, int(idle.size()));
            const auto f = serverRound(base + "/health", kIdleProbeConnections);
            closeAll(idle);
            QThread::msleep(1000);  // let go by the server
            if (f) amongIdleRounds.push_back(*f);
            return f.has_value();
        };
        if (!inTurn(round, alone, amongIdle)) return 1;
        idleRatios.push_back(amongIdleRounds.back().p99Ms / std::max(aloneRounds.back().p99Ms, 0.001));
    }
    std::optional<Row> nginxAmongIdle;
    {
        Nginx reference(nginx, 1);
        if (reference.ready()) {
            std::vector<int> idle = idleConnections(reference.port(), kIdleConnections);
            QThread::msleep(1000);
            std::vector<WrkFigures> rounds;
            for (int i = 0; i < kRounds; ++i)
                if (const auto f = runWrk(wrk, reference.url(), kIdleProbeConnections)) rounds.push_back(*f);
            if (rounds.size() == std::size_t(kRounds)) nginxAmongIdle = summarise(rounds);
            closeAll(idle);
        }
    }
    if (!nginxAmongIdle) return 1;
    const Row alone = summarise(aloneRounds), amongIdle = summarise(amongIdleRounds);
    print(QString("job server GET /health, c=%1").arg(kIdleProbeConnections), alone);
    print(QString("  the same among %1 idle connections").arg(held), amongIdle);
    print(QString("nginx, 1 worker, among %1 idle").arg(kIdleConnections), *nginxAmongIdle);
    figures.equal("idle_c2000_connections_held", double(held), double(kIdleConnections), 0);
    figures.atMost("idle_c2000_ratio_p99_to_alone", median(idleRatios), kTargetIdleP99Ratio);
    figures.note("idle_c2000_p99_ms", amongIdle.p99Ms, 3);
    figures.note("nginx1_idle_c2000_p99_ms", nginxAmongIdle->p99Ms, 3);

    const auto mixRound = serverRound(base, kMixConnections, mixScript);
    if (!mixRound) return 1;
    const Row mix = summarise({*mixRound});
    print(QString("job server heartbeat/job/poll/result, c=%1").arg(kMixConnections), mix);
    figures.equal("mix_socket_errors", double(mix.socketErrors), 0);
    figures.note("mix_jobs_left_pending", double(server.pendingJobs().size()), 0);
    figures.note("mix_jobs_left_sent", double(server.sentJobs().size()), 0);

    if (!runPendingJobsLatency(nginx, figures)) return 1;
    return figures.exitCode();
}
