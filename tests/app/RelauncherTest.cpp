#include "ProgramFixture.h"

#include "app/Relauncher.h"
#include "core/ConfigManager.h"

#include "support/Sanitizers.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrune::test {

TEST(Relauncher, StartsTheProgramWithItsPidThenQuitsOnce) {
    QStringList started;
    int quits = 0;
    bool startWorks = true;
    Relauncher::Options options;
    options.program = "/tmp/T/my apps/kestrune";
    options.start = [&](const QString& program, const QStringList& arguments) {
        started = QStringList{program} + arguments;
        return startWorks;
    };
    options.quit = [&] { ++quits; };
    Relauncher relauncher(options);
    EXPECT_TRUE(relauncher.relaunch());
    EXPECT_EQ(started, (QStringList{"/tmp/T/my apps/kestrune", "--relaunch-after",
                                    QString::number(QCoreApplication::applicationPid())}));
    EXPECT_EQ(quits, 1);
    relauncher.relaunch();
    EXPECT_EQ(quits, 1) << "one quit only";

    startWorks = false;
    Relauncher failing(options);
    EXPECT_FALSE(failing.relaunch());
    EXPECT_EQ(quits, 1);
}

TEST(Relauncher, ThePidArgumentMustBeAnotherPositiveNumber) {
    const QString own = QString::number(::getpid());
    struct Case {
        QStringList arguments;
        std::optional<pid_t> pid;
    };
    const Case cases[] = {
        {{"kestrune", "--relaunch-after", "4242"}, 4242},
        {{"kestrune", "--relaunch-after", "abc"}, std::nullopt},
        {{"kestrune", "--relaunch-after", "0"}, std::nullopt},
        {{"kestrune", "--relaunch-after", "-5"}, std::nullopt},
        {{"kestrune", "--relaunch-after", own}, std::nullopt},
        {{"kestrune", "--relaunch-after"}, std::nullopt},
        {{"kestrune"}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Relauncher::relaunchPid(c.arguments), c.pid) << c.arguments.join(' ').toStdString();
}

TEST(Relauncher, WaitsWhileTheProcessLivesAndNoLonger) {
    QProcess sleeper;
    sleeper.start("sleep", {"0.5"});
    ASSERT_TRUE(sleeper.waitForStarted());
    // Back at the end, not at the limit: the limits are far from the ends, so that a busy machine
    // cannot blur the two.
    constexpr int kLimitMs = 20000;
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(Relauncher::waitForProcessEnd(static_cast<pid_t>(sleeper.processId()), kLimitMs));
    EXPECT_GE(timer.elapsed(), 350);
    EXPECT_LT(timer.elapsed(), kLimitMs / 2) << "back soon after the end";
    sleeper.waitForFinished();

    // Ended but not reaped: gone at once.
    const pid_t zombie = ::fork();
    if (zombie == 0) ::_exit(0);
    QThread::msleep(50);
    timer.restart();
    EXPECT_TRUE(Relauncher::waitForProcessEnd(zombie, kLimitMs));
    EXPECT_LT(timer.elapsed(), kLimitMs / 2) << "not the whole wait";
    ::waitpid(zombie, nullptr, 0);

    // Still running: back at the limit.
    QProcess lasting;
    lasting.start("sleep", {"30"});
    ASSERT_TRUE(lasting.waitForStarted());
    timer.restart();
    EXPECT_FALSE(Relauncher::waitForProcessEnd(static_cast<pid_t>(lasting.processId()), 300));
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_LT(timer.elapsed(), 15000) << "not the process's whole life";
    EXPECT_FALSE(Relauncher::isSameProgram(static_cast<pid_t>(lasting.processId())));
    EXPECT_TRUE(Relauncher::isSameProgram(::getpid()));
    lasting.kill();
    lasting.waitForFinished();
}

// The relaunched program waits for the old one to end before it claims the single instance, and
// waits for nothing that is not this program.
TEST(Relauncher, TheNewProgramWaitsForTheOldOne) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first";
    TempHome home;
    ConfigManager(home.dataHome()).save(Config::defaultValue());
    const quint16 port = freePort();
    const QProcessEnvironment environment = programEnvironment(port);
    const auto launch = [&](QProcess& process, const QStringList& arguments) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(programPath(), arguments);
        return process.waitForStarted();
    };

    QProcess old;
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(launch(old, {}));
    ASSERT_TRUE(waitFor([&] { return healthStatus(port, 2000) == 200; }, kProgramStartMs));
    // A program that waited out its whole limit rather than for the old one's end is up no sooner
    // than the limit after its launch; one that followed the end is up well before it, however busy
    // the machine is. Starts and quits are bounded by a start here.
    const qint64 startBound = std::max<qint64>(2 * timer.elapsed() + 2000, 10000);
    SCOPED_TRACE("a start takes " + std::to_string(timer.elapsed()) + " ms here");

    QProcess fresh;
    timer.restart();
    ASSERT_TRUE(launch(fresh, {"--relaunch-after", QString::number(old.processId())}));
    EXPECT_FALSE(fresh.waitForFinished(2000)) << "it did not step aside for the old one";
    ::kill(static_cast<pid_t>(old.processId()), SIGTERM);
    ASSERT_TRUE(endsWithin(old, onThisMachine(kQuitBoundMs, startBound)));
    ASSERT_TRUE(waitFor([&] { return healthStatus(port, 2000) == 200; }, kProgramStartMs));
    EXPECT_LT(timer.elapsed(), Relauncher::kWaitLimitMs) << "it waited out its limit, not the old one";
    EXPECT_EQ(fresh.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(fresh.processId()), SIGTERM);
    ASSERT_TRUE(endsWithin(fresh, onThisMachine(kQuitBoundMs, startBound)));

    // Another program's pid is not waited for.
    QProcess sleeper;
    sleeper.start("sleep", {"300"});
    ASSERT_TRUE(sleeper.waitForStarted());
    QProcess third;
    timer.restart();
    ASSERT_TRUE(launch(third, {"--relaunch-after", QString::number(sleeper.processId())}));
    ASSERT_TRUE(waitFor([&] { return healthStatus(port, 2000) == 200; }, kProgramStartMs));
    EXPECT_LT(timer.elapsed(), Relauncher::kWaitLimitMs) << "it waited for a process not this program";
    ::kill(static_cast<pid_t>(third.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(third, onThisMachine(kQuitBoundMs, startBound)));
    sleeper.kill();
    sleeper.waitForFinished();
}

// What the old program had open without close-on-exec (a library's file) stays with it.
TEST(Relauncher, TheNewProgramKeepsNoDescriptorOfTheOldOne) {
    TempHome home;
    ConfigManager(home.dataHome()).save(Config::defaultValue());
    const quint16 port = freePort();
    const QString held = home.path() + "/IMG_0001.CR3";
    QFile(held).open(QIODevice::WriteOnly);
    QProcess sleeper;
    sleeper.start("sleep", {"30"});
    ASSERT_TRUE(sleeper.waitForStarted());

    // The shell opens descriptor 7 without close-on-exec, then becomes the program.
    QProcess fresh;
    fresh.setProcessEnvironment(programEnvironment(port));
    fresh.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fresh.start("sh", {"-c", "exec 7<\"$1\"; exec \"$2\" --relaunch-after \"$3\"", "sh", held, programPath(),
                       QString::number(sleeper.processId())});
    QElapsedTimer starting;
    starting.start();
    ASSERT_TRUE(fresh.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return healthStatus(port, 2000) == 200; }, kProgramStartMs));
    const qint64 startMs = starting.elapsed();
    QStringList open;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/%1/fd").arg(fresh.processId())).entryInfoList(QDir::System))
        open << fd.symLinkTarget();
    EXPECT_FALSE(open.contains(held)) << open.join(' ').toStdString();
    ::kill(static_cast<pid_t>(fresh.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(fresh, onThisMachine(kQuitBoundMs, startMs)));
    sleeper.kill();
    sleeper.waitForFinished();
}

}  // namespace kestrune::test
