#include "core/ConfigManager.h"
#include "core/ServiceSettings.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>

namespace kestrune::test {
namespace {

QString programPath() {
    return qEnvironmentVariable("KESTRUNE_BUILD_DIR") + "/src/app/kestrune";
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

int getStatus(quint16 port, const QString& route) {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(route))));
    waitFor([&] { return reply->isFinished(); }, 5000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

// The program as a user runs it, headless, in a temporary home with analytics sent to a loopback
// backend; it must end cleanly on SIGTERM and SIGINT.
class ProgramTest : public ::testing::TestWithParam<int> {};

TEST_P(ProgramTest, RunsHeadlessAndEndsCleanlyOnSignal) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first: " << programPath().toStdString();
    TempHome home;
    LoopbackHttpServer backend;
    writeFile(home.appSupport() + "/" + ServiceSettings::kFileName,
              QStringLiteral(R"({"analyticsURL":"%1","analyticsKey":"test-key"})").arg(backend.baseUrl()).toUtf8());
    Config config = Config::defaultValue();
    config.analyticsEnabled = true;
    ConfigManager(home.dataHome()).save(config);

    const quint16 port = freePort();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("KESTRUNE_JOB_SERVER_PORT"), QString::number(port));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(programPath(), {});
    ASSERT_TRUE(program.waitForStarted());

    // The session has begun once its first events are queued.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(home.appSupport() + "/analytics_queue.json"); }, 15000));
    ASSERT_TRUE(waitFor([&] { return getStatus(port, "/health") == 200; }, 10000));
    EXPECT_TRUE(QFileInfo::exists(home.appSupport() + "/deploy_config.json"));

    ::kill(static_cast<pid_t>(program.processId()), GetParam());
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    bool summarySent = false;
    for (const RecordedRequest& request : backend.requests()) summarySent |= request.body.contains("session_summary");
    EXPECT_TRUE(summarySent);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramTest, ::testing::Values(SIGTERM, SIGINT));

}  // namespace
}  // namespace kestrune::test
