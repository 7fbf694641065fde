/*
 * Follows jobs from posting through polling to the result report, for both the Premiere and the
 * Resolve routes. A job waits as pending until a heartbeat names its project; a poll within ten
 * seconds of that heartbeat moves it to the sent jobs, and a result then removes it. Tests mix
 * HTTP requests with direct calls on the server object, since both act on the same state. Others
 * cover the signals raised for heartbeats, the recording of folder sync hashes, and how the server
 * binds its port.
 */
#include "JobServerFixture.h"

#include "core/ConfigManager.h"
#include "core/ConfigManagerSettingsSource.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QSignalSpy>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrune::test {
namespace {

const QString kFilm = QStringLiteral("/Projects/Film/Film.prproj");

class JobServerTest : public JobServerFixture {
protected:
    std::string heartbeat(const QString& path) {
        const nlohmann::json body = {{"projectPath", path.toStdString()}};
        return post("/active-project", body.dump());
    }
};

TEST_F(JobServerTest, PostedJobIsHandedOutOnceToAFreshHeartbeatOfItsProject) {
    const JobRequest job = makeJob(kFilm);
    EXPECT_EQ(send(post("/jobs", jobBody(job))).status, 202);
    EXPECT_EQ(send(get("/jobs/next")).body, "{}");  // no heartbeat yet
    EXPECT_FALSE(server->isActiveProjectFresh());

    send(heartbeat(kFilm));
    EXPECT_TRUE(server->isActiveProjectFresh());
    const RawResponse first = send(get("/jobs/next"));
    EXPECT_EQ(first.status, 200);
    // Comparing parsed values ignores key order, which has a test of its own.
    EXPECT_EQ(nlohmann::json::parse(first.body), nlohmann::json::parse(jobBody(job)));
    EXPECT_EQ(send(get("/jobs/next")).body, "{}");
    EXPECT_TRUE(server->pendingJobs().isEmpty());
    // Handing out moves the job from pending to sent, where it waits for its result.
    EXPECT_TRUE(server->sentJobs().contains(job.id));
}

TEST_F(JobServerTest, PolledJobKeepsTheEditorsKeyOrder) {
    JobRequest job = makeJob(kFilm);
    // These optional fields are filled in so that all ten keys appear in the answer.
    job.syncId = QUuid::createUuid();
    job.pendingHashes = {QStringLiteral("h1")};
    job.assetType = QStringLiteral("music");
    server->addJob(job);
    send(heartbeat(kFilm));
    const RawResponse polled = send(get("/jobs/next"));
    // ordered_json keeps the keys as they stand in the text; plain json would sort them and hide a
    // wrong order.
    const nlohmann::ordered_json body = nlohmann::ordered_json::parse(polled.body);
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    const std::vector<std::string> expected{"id",        "projectPath", "finderTargetDir", "premiereBinPath",
                                            "files",     "createdAt",   "syncId",          "pendingHashes",
                                            "assetType", "nleType"};
    EXPECT_EQ(keys, expected) << polled.body;
}

TEST_F(JobServerTest, OtherProjectsAndStaleHeartbeatsGetNoJob) {
    const JobRequest job = makeJob(kFilm);
    server->addJob(job);

    send(heartbeat(QStringLiteral("/Projects/Other/Other.prproj")));
    EXPECT_EQ(send(get("/jobs/next")).body, "{}");

    send(heartbeat(kFilm));
    // The clock goes from 5000 to 5010. The next heartbeat is stamped 5010, so moving on by 9.9
    // gives an age of 9.9 s, which is still fresh.
    advanceClock(10.0);  // exactly 10 s is stale
    EXPECT_FALSE(server->isActiveProjectFresh());
    EXPECT_EQ(send(get("/jobs/next")).body, "{}");
    EXPECT_TRUE(server->pendingJobs().contains(job.id));

    send(heartbeat(kFilm));
    advanceClock(9.9);
    EXPECT_TRUE(server->isActiveProjectFresh());
    EXPECT_NE(send(get("/jobs/next")).body, "{}");
}

TEST_F(JobServerTest, HeartbeatWithoutPathIsFreshButGetsNoJob) {
    server->addJob(makeJob(kFilm));
    // The body has no projectPath, so the time of the heartbeat is renewed but there is no project
    // to match a job against.
    send(post("/active-project", R"({"other":1})"));
    EXPECT_TRUE(server->isActiveProjectFresh());
    EXPECT_FALSE(server->getNextJob());
}

TEST_F(JobServerTest, PathsMatchAfterStandardising) {
    // One path spells the letter as e plus a combining accent, the other as a single character.
    // They look alike but differ as strings, so matching needs Unicode normalisation.
    const QString decomposedFilm = QStringLiteral("/Projects/Cafe\u0301/Film.prproj");
    const QString composedFilm = QStringLiteral("/Projects/Caf\u00e9/Film.prproj");
    const std::vector<std::pair<QString, QString>> matching = {
        {kFilm, QStringLiteral("/Projects/Film/./Film.prproj")},
        {kFilm, QStringLiteral("/Projects/Film/Cuts/../Film.prproj")},
        {kFilm, QStringLiteral("//Projects/Film/Film.prproj/")},
        {decomposedFilm, composedFilm},
    };
    for (const auto& [jobPath, heartbeatPath] : matching) {
        SCOPED_TRACE(heartbeatPath.toStdString());
        const JobRequest job = makeJob(jobPath);
        server->addJob(job);
        server->updateActiveProject(heartbeatPath);
        // Each round takes its job out again, so nothing is left over that could satisfy the next
        // pair by mistake.
        const auto handed = server->getNextJob();
        ASSERT_TRUE(handed);
        EXPECT_EQ(handed->id, job.id);
    }
    // A relative path is completed with the current folder. In the second case the ".." at the
    // root is dropped and "b/.." cancels out, leaving /a.
    EXPECT_EQ(standardizedProjectPath(QStringLiteral("Film.prproj")), QDir::currentPath() + "/Film.prproj");
    EXPECT_EQ(standardizedProjectPath(QStringLiteral("/../a/b/..")), QStringLiteral("/a"));
}

TEST_F(JobServerTest, EachEditorTakesOnlyItsOwnJobs) {
    const JobRequest resolveJob = makeJob(QStringLiteral("/resolve-project/Film"), NLEType::resolve);
    send(post("/jobs", jobBody(resolveJob)));
    EXPECT_TRUE(server->resolvePendingJobs().contains(resolveJob.id));
    EXPECT_TRUE(server->pendingJobs().isEmpty());

    // The Premiere panel naming the same path gets nothing.
    send(heartbeat(QStringLiteral("/resolve-project/Film")));
    EXPECT_EQ(send(get("/jobs/next")).body, "{}");

    send(post("/resolve/active-project", R"({"projectPath":"/resolve-project/Film","mediaRoot":"/Media"})"));
    const RawResponse handed = send(get("/resolve/jobs/next"));
    EXPECT_EQ(nlohmann::json::parse(handed.body)["nleType"], "resolve");
    EXPECT_TRUE(server->resolveSentJobs().contains(resolveJob.id));

    // A result on the Premiere route does not complete a Resolve job.
    const std::string result =
        R"({"jobId":")" + uuidToString(resolveJob.id).toStdString() + R"(","success":true,"importedFiles":[],"failedFiles":[]})";
    send(post("/jobs/" + uuidToString(resolveJob.id).toStdString() + "/result", result));
    EXPECT_TRUE(server->resolveSentJobs().contains(resolveJob.id));
    // The path segment is not the job's ID, yet the job is completed: the jobId in the body
    // decides.
    send(post("/resolve/jobs/any/result", result));
    EXPECT_TRUE(server->resolveSentJobs().isEmpty());
}

TEST_F(JobServerTest, FolderSyncResultRecordsOnlyTheConfirmedHashes) {
    TempHome home;
    ConfigManager store(home.dataHome());
    FolderSync sync;
    sync.id = QUuid::createUuid();
    sync.folderPath = QStringLiteral("/Footage/Incoming");
    sync.projectPath = kFilm;
    sync.syncedFileHashes = {QStringLiteral("h0")};
    Config config = Config::defaultValue();
    config.folderSyncs = {sync};
    ConfigManagerSettingsSource settings(store, config);
    int saves = 0;
    QObject::connect(&settings, &ConfigManagerSettingsSource::changed, [&] { ++saves; });
    server->setSettingsSource(&settings);

    auto syncJob = [&](const QUuid& syncId) {
        JobRequest job = makeJob(kFilm);
        job.syncId = syncId;
        // Files and hashes are paired by position: a has h1, b has h2 and c has none.
        job.files = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        job.pendingHashes = {QStringLiteral("h1"), QStringLiteral("h2")};
        server->addJob(job);
        return job;
    };
    auto resultFor = [](const JobRequest& job) {
        // The ID is sent in lower case and must still find its job. The result is marked as failed
        // overall, yet the files it lists as imported count.
        return R"({"jobId":")" + uuidToString(job.id).toLower().toStdString() +
               R"(","success":false,"importedFiles":["a"],"failedFiles":["b"],"alreadyImported":["c"]})";
    };

    const JobRequest job = syncJob(sync.id);
    // Still pending: the result removes nothing and the job is handed out later.
    send(post("/jobs/x/result", resultFor(job)));
    // Results are matched against sent jobs only, so a report that arrives before the poll must
    // not lose the job.
    EXPECT_TRUE(server->pendingJobs().contains(job.id));

    send(heartbeat(kFilm));
    ASSERT_NE(send(get("/jobs/next")).body, "{}");
    send(post("/jobs/x/result", resultFor(job)));
    send(post("/jobs/x/result", resultFor(job)));  // a second report finds no sent job
    ASSERT_TRUE(waitFor([&] { return saves > 0; }));
    const FolderSync& recorded = settings.snapshot()->folderSyncs.first();
    // c has no hash (two hashes for three files); b failed.
    EXPECT_EQ(recorded.syncedFileHashes, (QSet<QString>{QStringLiteral("h0"), QStringLiteral("h1")}));
    ASSERT_TRUE(recorded.lastSyncDate);
    EXPECT_NEAR(*recorded.lastSyncDate, now(), 60);
    // Loading the store again shows that the change was written out and not just held in memory.
    EXPECT_EQ(store.load()->folderSyncs.first().syncedFileHashes, recorded.syncedFileHashes);
    EXPECT_TRUE(server->sentJobs().isEmpty());

    // A sync deleted meanwhile: nothing changes and nothing is saved.
    const JobRequest orphan = syncJob(QUuid::createUuid());
    // The earlier heartbeat is still fresh because the test clock has not moved. The job must be
    // handed out first, or the result would be ignored for being pending rather than for its
    // unknown sync.
    ASSERT_TRUE(server->getNextJob());
    send(post("/jobs/x/result", resultFor(orphan)));
    // The extra request and the two event rounds give a late change time to surface before the
    // count is checked. A count of 1 also shows that the repeated report above saved nothing.
    send(get("/health"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(saves, 1);
}

TEST_F(JobServerTest, LatestHeartbeatIsPublishedOnTheMainThreadPathBeforeMediaRoot) {
    QSignalSpy premiere(server.get(), &JobServer::activeProjectPathChanged);
    std::vector<std::string> order;
    QObject::connect(server.get(), &JobServer::resolveActiveProjectPathChanged, server.get(),
            [&](const std::optional<QString>& path) {
                order.push_back("path " + path.value_or("none").toStdString() + " root " +
                                server->resolveMediaRoot().value_or("none").toStdString());
            });
    QObject::connect(server.get(), &JobServer::resolveMediaRootChanged, server.get(),
            [&](const std::optional<QString>& root) { order.push_back("root " + root.value_or("none").toStdString()); });

    // Heartbeats that arrive while the main thread is busy are published once, with the latest value.
    send(heartbeat(kFilm));
    send(heartbeat(QStringLiteral("/Projects/Other/Other.prproj")));
    send(heartbeat(kFilm));
    ASSERT_TRUE(waitFor([&] { return premiere.count() == 1; }));
    EXPECT_EQ(premiere[0][0].value<std::optional<QString>>(), kFilm);
    // The same value again is published again.
    send(heartbeat(kFilm));
    ASSERT_TRUE(waitFor([&] { return premiere.count() == 2; }));
    // A body that is not an object names no project, so the active path is cleared and that is
    // published too.
    send(post("/active-project", "[]"));
    ASSERT_TRUE(waitFor([&] { return premiere.count() == 3; }));
    EXPECT_EQ(premiere[2][0].value<std::optional<QString>>(), std::nullopt);
    EXPECT_EQ(server->activeProjectPath(), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(premiere.count(), 3);

    send(post("/resolve/active-project", R"({"projectPath":"/resolve-project/A","mediaRoot":"/M1"})"));
    ASSERT_TRUE(waitFor([&] { return order.size() == 2; }));
    // Leaving out mediaRoot clears it. The path handler still sees /M1, and only then does the
    // root signal report none, so each heartbeat adds two entries.
    send(post("/resolve/active-project", R"({"projectPath":"/resolve-project/A"})"));
    ASSERT_TRUE(waitFor([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"path /resolve-project/A root none", "root /M1",
                                               "path /resolve-project/A root /M1", "root none"}));
    EXPECT_EQ(server->resolveActiveProjectPath(), QStringLiteral("/resolve-project/A"));
    EXPECT_EQ(server->resolveMediaRoot(), std::nullopt);
}

TEST_F(JobServerTest, AddJobFilesByEditorAndReplacesTheSameId) {
    JobRequest job = makeJob(kFilm);
    server->addJob(job);
    job.premiereBinPath = QStringLiteral("Replaced");
    server->addJob(job);
    ASSERT_EQ(server->pendingJobs().size(), 1);
    EXPECT_EQ(server->pendingJobs().value(job.id).premiereBinPath, QStringLiteral("Replaced"));

    // Moved to another project by the replacement: only that project's poll gets it, once.
    const QString other = QStringLiteral("/Projects/Other/Other.prproj");
    // The replacement must also leave its old project behind; otherwise a poll for the first
    // project could still receive it, or it could be handed out twice.
    job.projectPath = other;
    server->addJob(job);
    // Written with "./", this path still counts as the same project, so both jobs go to one
    // heartbeat.
    const JobRequest second = makeJob(QStringLiteral("/Projects/Other/./Other.prproj"));
    server->addJob(second);
    server->updateActiveProject(kFilm);
    EXPECT_FALSE(server->getNextJob());
    server->updateActiveProject(other);
    const auto first = server->getNextJob();
    const auto next = server->getNextJob();
    ASSERT_TRUE(first && next);
    // Compared as a set, since the order of the two jobs is not part of what is checked.
    EXPECT_EQ(QSet<QUuid>({first->id, next->id}), QSet<QUuid>({job.id, second.id}));
    EXPECT_FALSE(server->getNextJob());
    EXPECT_TRUE(server->pendingJobs().isEmpty());
}

TEST_F(JobServerTest, StartReportsAPortInUseAndStartsOnlyOnce) {
    EXPECT_TRUE(server->isRunning());
    const auto again = server->start(0);
    ASSERT_TRUE(again.ok());
    // Starting a running server again returns the port already bound instead of opening another.
    EXPECT_EQ(*again, port);

    JobServer second(JobServer::Dependencies{[] { return 0.0; }, &cache});
    // The fixture's server holds this port, so binding must fail with the system's own error code,
    // and the first server must go on answering.
    const auto taken = second.start(port);
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error().value(), EADDRINUSE) << taken.error().message();
    EXPECT_FALSE(second.isRunning());
    EXPECT_EQ(send(get("/health")).status, 200);
}

TEST_F(JobServerTest, ListensOnIPv4LoopbackOnly) {
    // The project's client is bypassed here: a plain IPv6 socket tries the same port on ::1, where
    // nothing may be listening.
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    // The port has to be in network byte order, or the attempt would go to a different port and
    // fail for the wrong reason.
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

}  // namespace
}  // namespace kestrune::test
