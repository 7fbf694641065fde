#include "ProgramFixture.h"

#include "app/TerminationSignals.h"
#include "core/Config.h"
#include "core/ConfigManager.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <random>
#include <vector>

namespace kestrune::test {
namespace {

// Settings the first start rewrites (their folder-sync hashes are reset once), so that some
// terminations land while config.json is being written.
QByteArray configWithSyncedHashes() {
    Config config = Config::defaultValue();
    FolderSync sync;
    sync.id = newUuid();
    sync.folderPath = QStringLiteral("/srv/sync");
    sync.projectPath = QStringLiteral("/p/P.prproj");
    for (int i = 0; i < 2000; ++i) sync.syncedFileHashes.insert(QString::number(i).repeated(8));
    config.folderSyncs.append(sync);
    return encodeConfig(config);
}

void expectConfigDecodes(const QString& dataHome) {
    const QString file = dataHome + "/Kestrune/config.json";
    if (!QFileInfo::exists(file)) return;
    EXPECT_TRUE(decodeConfig(readFile(file)).ok()) << file.toStdString();
}

// SIGTERM at any moment of the first seconds, start-up included, ends the program within the bound.
TEST(ProgramQuit, TerminationAtAnyMomentEndsWithinTheBound) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first";
    constexpr int kStarts = 50;
    constexpr int kSideBySide = 10;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 3000);
    const QByteArray config = configWithSyncedHashes();

    // As many programs starting side by side as below, each asked to quit once it answers: how
    // long a start takes on this machine now, from which the quit's bound is derived.
    qint64 sideBySideStartMs = 0;
    {
        struct Reference {
            QTemporaryDir home;
            QProcess process;
            quint16 port = freePort();
        };
        std::vector<std::unique_ptr<Reference>> references;
        for (int i = 0; i < kSideBySide; ++i) {
            auto reference = std::make_unique<Reference>();
            reference->process.setProcessEnvironment(programEnvironment(reference->port, reference->home.path()));
            reference->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            references.push_back(std::move(reference));
        }
        QElapsedTimer clock;
        clock.start();
        for (auto& reference : references) reference->process.start(programPath(), {});
        for (auto& reference : references)
            ASSERT_TRUE(waitFor([&] { return healthStatus(reference->port, 500) == 200; }, kProgramStartMs));
        sideBySideStartMs = clock.elapsed();
        for (auto& reference : references) ::kill(pid_t(reference->process.processId()), SIGTERM);
        for (auto& reference : references) endsWithin(reference->process, onThisMachine(kQuitBoundMs, sideBySideStartMs));
    }
    const qint64 quitBoundMs = onThisMachine(kQuitBoundMs, sideBySideStartMs);
    SCOPED_TRACE("quit bound " + std::to_string(quitBoundMs) + " ms");

    struct Run {
        QTemporaryDir home;
        QProcess process;
        int signalAtMs = 0;
        QElapsedTimer sinceSignal;
        qint64 endedAfterMs = -1;
    };
    for (int first = 0; first < kStarts; first += kSideBySide) {
        std::vector<std::unique_ptr<Run>> runs;
        for (int i = 0; i < kSideBySide; ++i) {
            auto run = std::make_unique<Run>();
            writeFile(run->home.path() + "/.local/share/Kestrune/config.json", config);
            run->process.setProcessEnvironment(programEnvironment(0, run->home.path()));
            run->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            run->signalAtMs = moment(random);
            runs.push_back(std::move(run));
        }
        QElapsedTimer clock;
        clock.start();
        for (auto& run : runs) run->process.start(programPath(), {});
        waitFor(
            [&] {
                bool allEnded = true;
                for (auto& run : runs) {
                    if (!run->sinceSignal.isValid() && clock.elapsed() >= run->signalAtMs) {
                        ::kill(pid_t(run->process.processId()), SIGTERM);
                        run->sinceSignal.start();
                    }
                    if (run->sinceSignal.isValid() && run->endedAfterMs < 0 &&
                        run->process.state() == QProcess::NotRunning)
                        run->endedAfterMs = run->sinceSignal.elapsed();
                    allEnded &= run->endedAfterMs >= 0;
                }
                return allEnded;
            },
            3000 + quitBoundMs + 2000);
        for (auto& run : runs) {
            SCOPED_TRACE("SIGTERM " + std::to_string(run->signalAtMs) + " ms after the start");
            EXPECT_GE(run->endedAfterMs, 0) << "still running";
            EXPECT_LE(run->endedAfterMs, quitBoundMs);
            endsWithin(run->process, 0);
            expectConfigDecodes(run->home.path() + "/.local/share");
        }
    }
}

TEST(ProgramQuit, StuckWorkerIsAbandonedNotWaitedFor) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first";
    TempHome home;
    writeFile(home.appSupport() + "/config.json", configWithSyncedHashes());
    const quint16 port = freePort();
    QProcessEnvironment environment = programEnvironment(port);
    environment.insert(QStringLiteral("KESTRUNE_TEST_HANG_WORKER"), QStringLiteral("1"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const std::optional<qint64> startMs = timedStart(program, port);
    ASSERT_TRUE(startMs.has_value());

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(pid_t(program.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(program, onThisMachine(kQuitBoundMs, *startMs))) << "the hung worker held the program";
    EXPECT_LE(sinceSignal.elapsed(), onThisMachine(kQuitBoundMs, *startMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), TerminationSignals::kWorkStoppedStatus) << "a quit that gave up on work is no success";
    expectConfigDecodes(home.dataHome());
    EXPECT_EQ(healthStatus(port, 500), 0) << "the port is free for the next start";
}

// A card copy stuck in a write or an fsync that never returns (a failing disk, a lost share) is
// abandoned at the quit's bound: the program ends in time, by itself, before anything is torn
// down under the copy, having removed the copy's temporary file and kept its settings, and it does
// not report success.
TEST(ProgramQuit, ACardCopyHungInTheKernelIsAbandonedWithoutSuccess) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first";
    for (const char* call : {"write", "fsync"}) {
        SCOPED_TRACE(call);
        TempHome home;
        writeFile(home.appSupport() + "/config.json", configWithSyncedHashes());
        const QString card = writeFile(home.path() + "/EOS_DIGITAL/PRIVATE/C0001.MP4", QByteArray(3 << 20, 'v'));
        const QString project = home.path() + "/Projects/Harbour";
        ASSERT_TRUE(QDir().mkpath(project));
        const QString events = home.path() + "/events.log";
        const quint16 port = freePort();
        QProcessEnvironment environment = programEnvironment(port);
        environment.insert("KESTRUNE_TEST_HUNG_OFFLOAD", QString(call) + "|" + card + "|" + project);
        environment.insert("KESTRUNE_TEST_EVENT_LOG", events);
        QProcess program;
        program.setProcessEnvironment(environment);
        const std::optional<qint64> startMs = timedStart(program, port);
        ASSERT_TRUE(startMs.has_value());
        ASSERT_TRUE(waitFor([&] { return readFile(events).contains("card-copy-hung"); }, kProgramStartMs));

        ::kill(pid_t(program.processId()), SIGTERM);
        EXPECT_TRUE(endsWithin(program, onThisMachine(kQuitBoundMs, *startMs))) << "the hung copy held the program";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), TerminationSignals::kWorkStoppedStatus) << "a quit that gave up on a copy is no success";
        const QString standardError = QString::fromUtf8(program.readAllStandardError());
        for (const char* mark : {"runtime error:", "Sanitizer", "quitting took too long"})
            EXPECT_FALSE(standardError.contains(QLatin1String(mark))) << standardError.right(4000).toStdString();
        EXPECT_TRUE(QDir(project).entryList(QDir::Files | QDir::Hidden).filter(".cardkeep-tmp").isEmpty())
            << QDir(project).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
        expectConfigDecodes(home.dataHome());
    }
}

// The process among `candidates` that holds the program's side of the connection `fd` to `port`
// (the socket whose peer is this one), as the kernel lists it in /proc.
std::optional<qint64> serverOf(int fd, quint16 port, const QList<qint64>& candidates) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return std::nullopt;
    const auto portOf = [](const QString& address) { return address.section(u':', 1).toUInt(nullptr, 16); };
    QString inode;
    for (const QString& line : QString::fromLatin1(readFile("/proc/net/tcp")).split(u'\n').mid(1)) {
        const QStringList fields = line.simplified().split(u' ');
        if (fields.size() > 9 && portOf(fields[1]) == port && portOf(fields[2]) == ntohs(local.sin_port)) inode = fields[9];
    }
    if (inode.isEmpty()) return std::nullopt;
    for (const qint64 pid : candidates) {
        const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString& entry : QDir(folder).entryList(QDir::System | QDir::NoDotAndDotDot))
            if (QFile::symLinkTarget(folder + "/" + entry).endsWith("socket:[" + inode + "]")) return pid;
    }
    return std::nullopt;
}

// The program sending its analytics to a backend that takes its time with the session's summary,
// the last thing a quit sends (as a slow network does): the quit is under way, and the program
// still running, while that answer is awaited.
class ProgramEndingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first";
        backend.setHandler([this](const RecordedRequest& request) {
            if (!request.body.contains("duration_minutes")) return ScriptedResponse::withStatus(201);
            summarySent = true;
            ScriptedResponse slow = ScriptedResponse::withStatus(201);
            slow.delayMs = kSummaryAnswerMs;
            return slow;
        });
        sendAnalyticsTo(backend, home.dataHome());
        ending.setProcessEnvironment(programEnvironment(port));
        ending.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    // Within the analytics' own bound at the quit, and well within the quit's.
    static constexpr int kSummaryAnswerMs = 1500;
    TempHome home;
    std::atomic<bool> summarySent{false};
    LoopbackHttpServer backend;
    quint16 port = freePort();
    QProcess ending;
};

// From the first moment of a quit the job server takes no connection: an editor's panel is
// refused at once instead of being answered by a program about to end.
TEST_F(ProgramEndingTest, TheJobServerRefusesConnectionsFromTheFirstMomentOfAQuit) {
    const std::optional<qint64> startMs = timedStart(ending, port);
    ASSERT_TRUE(startMs.has_value());
    ::kill(pid_t(ending.processId()), SIGTERM);
    ASSERT_TRUE(waitFor([&] { return summarySent.load(); }, kProgramStartMs)) << "the quit sent no summary";
    const int panel = connectToProgram(port);
    EXPECT_LT(panel, 0) << "a program that is ending took a connection";
    if (panel >= 0) ::close(panel);
    EXPECT_TRUE(endsWithin(ending, onThisMachine(kQuitBoundMs, *startMs)));
    EXPECT_EQ(ending.exitCode(), 0);
}

// A start right after a SIGTERM (a restart) serves the editors itself: it does not step aside for
// the program that is ending, which answers nobody once its quit has begun.
TEST_F(ProgramEndingTest, ANewStartRightAfterATerminationServesTheEditorsItself) {
    const std::optional<qint64> startMs = timedStart(ending, port);
    ASSERT_TRUE(startMs.has_value());
    QProcess next;
    next.setProcessEnvironment(ending.processEnvironment());
    next.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ::kill(pid_t(ending.processId()), SIGTERM);
    next.start(programPath(), {});
    ASSERT_TRUE(next.waitForStarted());
    // Before its quit began (the signal is on its way) the ending program may still answer.
    int answersAfterItsQuitBegan = 0;
    const bool nextAnswered = waitFor([&] {
        const bool quitBegan = summarySent;
        const int editor = connectToProgram(port);
        if (editor < 0) return false;
        std::optional<qint64> server;
        if (const auto health = exchange(editor, "GET", "/health", {}, 2000); health && health->status == 200)
            server = serverOf(editor, port, {ending.processId(), next.processId()});
        ::close(editor);
        if (quitBegan && server == ending.processId()) ++answersAfterItsQuitBegan;
        return server == next.processId();
    }, onThisMachine(kQuitBoundMs, *startMs) + kProgramStartMs);
    EXPECT_EQ(answersAfterItsQuitBegan, 0) << "the ending program answered after its quit began";
    EXPECT_TRUE(nextAnswered) << "the new start never served";
    EXPECT_EQ(next.state(), QProcess::Running) << "the new start stepped aside";
    EXPECT_TRUE(endsWithin(ending, onThisMachine(kQuitBoundMs, *startMs)));
    ::kill(pid_t(next.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(next, onThisMachine(kQuitBoundMs, *startMs)));
}

TEST(ProgramStartCleanup, TemporariesOfCutOffWritesAreRemovedAtStart) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first";
    TempHome home;
    const QStringList leftovers{".config.json.tmp-Ab12Cd", ".analytics_queue.json.tmp-x9Y8z7",
                                ".processing_history.json.tmp-000000"};
    for (const QString& name : leftovers) writeFile(home.appSupport() + "/" + name, QByteArray(4096, 'x'));
    writeFile(home.appSupport() + "/notes.txt", "kept");
    const quint16 port = freePort();
    QProcess program;
    program.setProcessEnvironment(programEnvironment(port));
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const std::optional<qint64> startMs = timedStart(program, port);
    ASSERT_TRUE(startMs.has_value());
    for (const QString& name : leftovers) EXPECT_FALSE(QFileInfo::exists(home.appSupport() + "/" + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.appSupport() + "/notes.txt"));
    ::kill(pid_t(program.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(program, onThisMachine(kQuitBoundMs, *startMs)));
}

}  // namespace
}  // namespace kestrune::test
