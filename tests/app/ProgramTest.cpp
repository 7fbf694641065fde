#include "ProgramFixture.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace kestrune::test {
namespace {

// The program as a user runs it, headless, in a temporary home with analytics sent to a loopback
// backend; it must end cleanly on SIGTERM, SIGINT and SIGHUP (its terminal closed).
class ProgramTest : public ::testing::TestWithParam<int> {};

TEST_P(ProgramTest, RunsHeadlessAndEndsCleanlyOnSignal) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first: " << programPath().toStdString();
    TempHome home;
    LoopbackHttpServer backend;
    sendAnalyticsTo(backend, home.dataHome());

    const quint16 port = freePort();
    QProcess program;
    program.setProcessEnvironment(programEnvironment(port));
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(programPath(), {});
    ASSERT_TRUE(program.waitForStarted());

    // The session has begun once its first events are queued.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(home.appSupport() + "/analytics_queue.json"); }, kProgramStartMs));
    ASSERT_TRUE(answersHealth(port, kProgramStartMs));
    EXPECT_TRUE(QFileInfo::exists(home.appSupport() + "/deploy_config.json"));

    ::kill(static_cast<pid_t>(program.processId()), GetParam());
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    bool summarySent = false;
    for (const RecordedRequest& request : backend.requests()) summarySent |= request.body.contains("session_summary");
    EXPECT_TRUE(summarySent);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

}  // namespace
}  // namespace kestrune::test
