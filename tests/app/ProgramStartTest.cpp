#include "ProgramFixture.h"

#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "platform/UserDefaults.h"
#include "projects/SetupManager.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>

namespace kestrune::test {
namespace {

// The program as a user starts it, without a display or tray, in a temporary home: its start-up
// window, its version bookkeeping, and one instance per home.
class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first";
        sendAnalyticsTo(backend, home.dataHome());
        environment = programEnvironment(port);
        environment.insert("KESTRUNE_TEST_EVENT_LOG", eventLog());
        // A user who went through the wizard: these tests watch the popover (the wizard has its own).
        UserDefaults::standard().set(SetupManager::kHasCompletedOnboardingKey, true);
        UserDefaults::standard().set(SetupManager::kLastOnboardingSchemaVersionKey, "1");
    }

    void TearDown() override {
        if (first.state() == QProcess::NotRunning) return;
        ::kill(pid_t(first.processId()), SIGTERM);
        if (!first.waitForFinished(20000)) first.kill();
    }

    QString eventLog() const { return home.path() + "/events.log"; }
    // What the windows did; the notes of who owns the user's folders left out.
    QStringList events() const {
        QStringList shown = QString::fromUtf8(readFile(eventLog())).split('\n', Qt::SkipEmptyParts);
        shown.removeIf([](const QString& event) { return event.startsWith("owns-folders ") || event.startsWith("waiting-for-folders "); });
        return shown;
    }
    QString analyticsQueue() const { return QString::fromUtf8(readFile(home.appSupport() + "/analytics_queue.json")); }
    // What the program tracked so far: its queue and what it sent to the backend.
    QString analytics() const {
        QString all = analyticsQueue();
        for (const RecordedRequest& request : backend.requests()) all += QString::fromUtf8(request.body);
        return all;
    }

    void startFirst(bool closeWindowAtStart) {
        QProcessEnvironment firstEnvironment = environment;
        if (closeWindowAtStart) firstEnvironment.insert("KESTRUNE_TEST_CLOSE_POPOVER_AT_START", "1");
        first.setProcessEnvironment(firstEnvironment);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startClock.start();
        first.start(programPath(), {});
        ASSERT_TRUE(first.waitForStarted());
        ASSERT_TRUE(waitFor([&] { return analytics().contains("app_launched"); }, kProgramStartMs)) << "the start-up never ran";
        startMs = startClock.elapsed();
    }

    TempHome home;
    LoopbackHttpServer backend;
    quint16 port = freePort();
    QProcessEnvironment environment;
    QProcess first;
    QElapsedTimer startClock;
    qint64 startMs = 0;  // from its start until its start-up had run
};

TEST_F(ProgramStart, RecordsItsVersionAndReportsAnUpdate) {
    UserDefaults::standard().set(AppDelegate::kLastAppVersionKey, "0.9.0");
    startFirst(false);
    EXPECT_TRUE(waitFor([&] { return analytics().contains("app_updated"); }, kProgramStartMs));
    const QString queue = analytics();
    EXPECT_TRUE(queue.contains(R"("from_version":"0.9.0")")) << queue.toStdString();
    EXPECT_TRUE(queue.contains(R"("to_version":"1.0.0")")) << queue.toStdString();
    EXPECT_TRUE(waitFor([] { return UserDefaults::standard().stringValue(AppDelegate::kLastAppVersionKey) == "1.0.0"; },
                        kProgramStartMs));
    EXPECT_EQ(events(), QStringList{"popover-shown"}) << "without a tray the popover opens as a window at start";
}

TEST_F(ProgramStart, AFreshHomeOpensTheWizard) {
    UserDefaults::standard().remove(SetupManager::kHasCompletedOnboardingKey);
    UserDefaults::standard().remove(SetupManager::kLastOnboardingSchemaVersionKey);
    startFirst(false);
    EXPECT_TRUE(waitFor([&] { return events().contains("onboarding-shown"); }, kProgramStartMs)) << events().join(',').toStdString();
    EXPECT_FALSE(events().contains("onboarding-completed")) << "only the wizard's final button completes it";
    EXPECT_FALSE(UserDefaults::standard().boolValue(SetupManager::kHasCompletedOnboardingKey));
}

TEST_F(ProgramStart, SameVersionAgainReportsNoUpdate) {
    UserDefaults::standard().set(AppDelegate::kLastAppVersionKey, "1.0.0");
    startFirst(false);
    // Everything the session tracked is written or sent once it has ended, its summary last.
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(endsWithin(first, onThisMachine(kQuitBoundMs, startMs)));
    ASSERT_TRUE(analytics().contains("session_summary")) << analytics().toStdString();
    EXPECT_FALSE(analytics().contains("app_updated"));
    EXPECT_EQ(UserDefaults::standard().stringValue(AppDelegate::kLastAppVersionKey), "1.0.0");
}

TEST_F(ProgramStart, RunsOnWithItsWindowClosedAndASecondLaunchShowsIt) {
    startFirst(true);
    ASSERT_TRUE(waitFor([&] { return events() == QStringList{"popover-shown", "popover-closed"}; }, kProgramStartMs));
    // Still serving after its last window closed; the second launch below finds it running.
    EXPECT_TRUE(answersHealth(port, kProgramStartMs));

    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(programPath(), {});
    ASSERT_TRUE(second.waitForFinished(kProgramStartMs)) << "a second launch must end by itself";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return events().size() == 3; }, kProgramStartMs));
    EXPECT_EQ(events().value(2), "popover-shown") << "the first instance shows its popover";
    EXPECT_EQ(first.state(), QProcess::Running) << "closing the last window does not end the program";
}

TEST_F(ProgramStart, JobServerListensWithinSixSecondsOnceItsTakenPortIsFree) {
    auto occupant = std::make_unique<QTcpServer>();
    ASSERT_TRUE(occupant->listen(QHostAddress::LocalHost, port));
    startFirst(false);
    EXPECT_EQ(healthStatus(port, 300), 0);
    occupant.reset();
    QElapsedTimer clock;
    clock.start();
    // A taken port is tried again on an interval: the next try after it is freed takes it.
    const qint64 bound = onThisMachine(AppState::kJobServerRetryMs + 1000, startMs);
    ASSERT_TRUE(answersHealth(port, int(bound + 2000)));
    EXPECT_LT(clock.elapsed(), bound);
}

// The media decoders are opened when a file first needs them: a start maps none of them.
TEST_F(ProgramStart, StartsWithoutMappingTheMediaLibraries) {
    startFirst(false);
    ASSERT_TRUE(answersHealth(port, kProgramStartMs));
    const QString maps = QString::fromUtf8(readFile(QStringLiteral("/proc/%1/maps").arg(first.processId())));
    ASSERT_FALSE(maps.isEmpty());
    for (const char* library : {"libavcodec", "libavformat", "libavutil", "libswscale", "libheif", "libraw", "librsvg"})
        EXPECT_FALSE(maps.contains(QLatin1String(library))) << library << " is mapped at start";
}

// Started with its standard streams closed (as some launchers do), the program puts /dev/null on
// descriptors 0-2 before it opens anything, so none of its files or sockets takes those numbers
// and a library's write to standard error lands nowhere of its own.
TEST_F(ProgramStart, ClosedStandardStreamsAreOpenedOnDevNull) {
    const struct {
        const char* closing;
        QList<int> closed;
    } cases[] = {{"0<&- 1>&- 2>&-", {0, 1, 2}}, {"1>&-", {1}}, {"0<&- 2>&-", {0, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closing);
        QProcess shell;
        shell.setProcessEnvironment(environment);
        shell.start("sh", {"-c", QStringLiteral("exec \"$0\" %1").arg(QLatin1String(c.closing)), programPath()});
        ASSERT_TRUE(shell.waitForStarted());
        const auto end = qScopeGuard([&] {
            ::kill(pid_t(shell.processId()), SIGTERM);
            if (!shell.waitForFinished(20000)) shell.kill();
        });
        ASSERT_TRUE(answersHealth(port, kProgramStartMs));
        for (int fd : c.closed) {
            const QString target = QFileInfo(QStringLiteral("/proc/%1/fd/%2").arg(shell.processId()).arg(fd)).symLinkTarget();
            EXPECT_EQ(target, "/dev/null") << "descriptor " << fd;
        }
    }
}

}  // namespace
}  // namespace kestrune::test
