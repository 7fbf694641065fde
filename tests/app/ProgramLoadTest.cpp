#include "ProgramFixture.h"

#include "jobserver/ConnectionLimits.h"

#include "core/Config.h"
#include "platform/ExtendedAttributes.h"

#include "support/LoopbackHttpServer.h"
#include "support/Sanitizers.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace kestrune::test {
namespace {

// The connections waiting in the kernel for the job server to accept them: the receive queue of
// its listening socket on 127.0.0.1:port (none when nothing listens there).
std::optional<long> waitingToBeAccepted(quint16 port) {
    const QByteArray local = QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper().toLatin1();
    for (const QByteArray& line : readFile(QStringLiteral("/proc/net/tcp")).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields[1] == local && fields[3] == "0A")
            return fields[4].split(':').value(1).toLong(nullptr, 16);
    }
    return std::nullopt;
}

bool closedByPeer(int fd) {
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// The program with analytics going to a loopback backend, so that its events show what it did.
class ProgramLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first";
        sendAnalyticsTo(backend, home.dataHome());
        program.setProcessEnvironment(programEnvironment(port));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    void TearDown() override { endsWithin(program, 0); }

    bool analyticsSaw(const QByteArray& eventType) const {
        if (readFile(home.appSupport() + "/analytics_queue.json").contains(eventType)) return true;
        for (const RecordedRequest& request : backend.requests())
            if (request.body.contains(eventType)) return true;
        return false;
    }

    TempHome home;
    LoopbackHttpServer backend;
    quint16 port = freePort();
    QProcess program;
};

TEST_F(ProgramLoadTest, ThousandsOfIdleConnectionsAtTheUsualDescriptorLimitStopNothing) {
    const QString prlimit = QStandardPaths::findExecutable("prlimit");
    if (prlimit.isEmpty()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
    ASSERT_TRUE(timedStart(program, port, prlimit, {"--nofile=1024:", "--", programPath()}));

    std::vector<int> idle;
    for (int i = 0; i < 2000; ++i) {
        const int fd = connectToProgram(port);
        ASSERT_GE(fd, 0) << "connection " << i;
        idle.push_back(fd);
    }
    // Once the server has taken in the burst (none left waiting in the kernel to be accepted), the
    // connections are held and /health is answered. How fast, among idle connections, is the job
    // server bench's business.
    EXPECT_TRUE(waitFor([&] { return waitingToBeAccepted(port) == 0; }, kProgramStartMs))
        << waitingToBeAccepted(port).value_or(-1) << " still waiting";
    EXPECT_TRUE(answersHealth(port)) << "/health went unanswered among the idle connections";

    // A download arriving meanwhile is handed over (and needs descriptors of its own).
    const QString staged = writeFile(home.path() + "/staging/song.wav", QByteArray(64 * 1024, '\x01'));
    ASSERT_EQ(ExtendedAttributes::write(staged, ExtendedAttributes::kOriginUrl, "https://www.soundstripe.com/songs/1"), 0);
    ASSERT_TRUE(QFile::rename(staged, home.downloads() + "/song.wav"));
    EXPECT_TRUE(waitFor([&] { return analyticsSaw("download_detected"); }, kProgramStartMs));
    EXPECT_EQ(program.state(), QProcess::Running);

    // The program raises its descriptor limit and the cap with it: beyond the cap only silent
    // connections are closed, and only as many as the cap makes it.
    const QByteArray limits = readFile(QStringLiteral("/proc/%1/limits").arg(program.processId()));
    const qsizetype line = limits.indexOf("Max open files");
    ASSERT_GE(line, 0);
    const unsigned long openFiles = limits.mid(line + 14).simplified().split(' ').value(0).toULong();
    const long cap = long(ConnectionLimits::capForOpenFileLimit(openFiles));
    int closed = 0;
    for (int fd : idle) closed += closedByPeer(fd) ? 1 : 0;
    if (cap > 2000) EXPECT_EQ(closed, 0) << "cap " << cap;
    else EXPECT_GE(closed, 2000 - cap) << "cap " << cap;
    for (int fd : idle) ::close(fd);
    EXPECT_TRUE(answersHealth(port));
}

// Named pipes with media names in Downloads: nothing opens them (an open would block its worker
// for good), a later download still arrives, and SIGTERM still ends the program promptly.
TEST_F(ProgramLoadTest, PipesInDownloadsBlockNeitherLaterDownloadsNorQuit) {
    const std::optional<qint64> startMs = timedStart(program, port);
    ASSERT_TRUE(startMs.has_value());

    QStringList pipes{"stream.mp3", "stream2.mp4"};
    for (int i = 3; i <= 10; ++i) pipes.append(QStringLiteral("stream%1.%2").arg(i).arg(i % 2 ? "wav" : "mov"));
    for (const QString& name : pipes)
        ASSERT_EQ(::mkfifo(QFile::encodeName(home.downloads() + "/" + name).constData(), 0644), 0) << name.toStdString();

    const QString staged = writeFile(home.path() + "/staging/song.wav", QByteArray(64 * 1024, '\x01'));
    ASSERT_EQ(ExtendedAttributes::write(staged, ExtendedAttributes::kOriginUrl, "https://www.soundstripe.com/songs/1"), 0);
    ASSERT_TRUE(QFile::rename(staged, home.downloads() + "/song.wav"));
    EXPECT_TRUE(waitFor([&] { return analyticsSaw("download_detected"); }, kProgramStartMs)) << "the download after the pipes";
    ASSERT_EQ(program.state(), QProcess::Running);

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(pid_t(program.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(program, onThisMachine(kQuitBoundMs, *startMs))) << "a worker blocked on a pipe held the program";
    EXPECT_LE(sinceSignal.elapsed(), onThisMachine(kQuitBoundMs, *startMs));
    for (const QString& name : pipes)
        EXPECT_TRUE(QFileInfo(home.downloads() + "/" + name).exists()) << "left where it was: " << name.toStdString();
}

// Heartbeats with ever new project paths, as fast as four clients can send them, for 10 s, then
// one of a real project: only its folder becomes a root.
TEST_F(ProgramLoadTest, HeartbeatFloodKeepsMemoryBoundedAndQuitWorks) {
    const QString realProject = writeFile(home.path() + "/Work/Show/Show.prproj", "project");
    const std::optional<qint64> startMs = timedStart(program, port);
    ASSERT_TRUE(startMs.has_value());

    std::atomic<bool> flooding{true};
    std::atomic<long> sent{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            const int fd = connectToProgram(port);
            if (fd < 0) return;
            std::thread drain([fd] {
                char buffer[65536];
                while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
                }
            });
            for (long n = 0; flooding; ++n) {
                std::string batch;
                for (int i = 0; i < 50; ++i) {
                    const std::string body = R"({"projectPath":"/flood/c)" + std::to_string(c) + "/" +
                                             std::to_string(n * 50 + i) + R"(/Cut/P.prproj"})";
                    batch += "POST /active-project HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
                }
                if (::send(fd, batch.data(), batch.size(), MSG_NOSIGNAL) != ssize_t(batch.size())) break;
                sent += 50;
            }
            ::shutdown(fd, SHUT_RDWR);
            drain.join();
            ::close(fd);
        });
    }
    long peakKiB = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        waitFor([] { return false; }, 250);
        peakKiB = std::max(peakKiB, residentKiB(program.processId()).value_or(0));
    }
    flooding = false;
    for (auto& client : clients) client.join();
    EXPECT_GT(sent.load(), 10000) << "the flood did not get through";
    // AddressSanitizer's shadow memory and quarantine alone take hundreds of MB.
    if (!kSanitizedBuild) EXPECT_LT(peakKiB, 80 * 1024) << "resident memory under the flood";
    const auto savedRoots = [&] {
        const auto stored = decodeConfig(readFile(home.appSupport() + "/config.json"));
        return stored.ok() ? stored.value().projectRoots : QStringList();
    };
    // Heartbeats of the flood still in the socket buffers may be handled after the real one, so
    // the real one repeats, every second, as an editor's panel does.
    const std::string body = R"({"projectPath":")" + realProject.toStdString() + R"("})";
    const std::string heartbeat = "POST /active-project HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                  "application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    QElapsedTimer sinceBeat;
    const bool rooted = waitFor([&] {
        if (!sinceBeat.isValid() || sinceBeat.elapsed() >= 1000) {
            sinceBeat.start();
            const int fd = connectToProgram(port);
            if (fd >= 0) {
                (void)::send(fd, heartbeat.data(), heartbeat.size(), MSG_NOSIGNAL);
                ::close(fd);
            }
        }
        return savedRoots().contains(home.path() + "/Work");
    }, kSanitizedBuild ? 40000 : 10000);
    EXPECT_TRUE(rooted);

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(pid_t(program.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(program, onThisMachine(kQuitBoundMs, *startMs)));
    EXPECT_LE(sinceSignal.elapsed(), onThisMachine(kQuitBoundMs, *startMs));
    EXPECT_EQ(savedRoots(), QStringList{home.path() + "/Work"}) << "made-up paths add no root";
}

}  // namespace
}  // namespace kestrune::test
