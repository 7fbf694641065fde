#include "ProgramFixture.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFileInfo>
#include <QMultiHash>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace kestrune::test {
namespace {

// Whether the process runs (a zombie nobody reaped has ended).
bool running(pid_t pid) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() && stat.at(close + 2) != 'Z' && stat.at(close + 2) != 'X';
}

// The socket inode listening on 127.0.0.1:port, from the kernel's table; empty when none.
QString listenerInode(quint16 port) {
    const QString local = QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray& line : readFile(QStringLiteral("/proc/net/tcp")).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 9 && fields[1] == local.toLatin1() && fields[3] == "0A") return QString::fromLatin1(fields[9]);
    }
    return {};
}

// What /proc/<pid>/fd/<n> points at, read as the link itself ("socket:[123]", "pipe:[9]", a path).
QStringList linkTargets(pid_t pid) {
    QStringList targets;
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[512];
        const ssize_t length = ::readlink(QFile::encodeName(folder + "/" + name).constData(), target, sizeof target - 1);
        if (length > 0) targets << QString::fromLocal8Bit(target, length);
    }
    return targets;
}

// A language change restarts the program through Relauncher: the new process inherits none of the
// old one's descriptors (its listening socket above all), so it serves the editors on the same port.
class ProgramRelaunchTest : public ::testing::Test {
protected:
    static constexpr char kTriggerProject[] = "/media/editor/Projects/Relaunch.prproj";

    void SetUp() override {
        ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first";
        sendAnalyticsTo(backend, home.dataHome());
        QProcessEnvironment environment = programEnvironment(port);
        environment.insert("KESTRUNE_TEST_RELAUNCH_ON_PROJECT", kTriggerProject);
        environment.insert("KESTRUNE_TEST_INHERITED_FDS_LOG", inheritedLog());
        program.setProcessEnvironment(environment);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    void TearDown() override {
        if (relaunched > 0 && running(relaunched)) {
            ::kill(relaunched, SIGTERM);
            if (!waitFor([&] { return !running(relaunched); }, 20000)) ::kill(relaunched, SIGKILL);
        }
        endsWithin(program, 0);
    }

    QString inheritedLog() const { return home.path() + "/inherited-fds.log"; }
    // The targets each process of the log held at its start, by pid.
    QMultiHash<pid_t, QString> inherited() const {
        QMultiHash<pid_t, QString> byPid;
        for (const QString& line : QString::fromUtf8(readFile(inheritedLog())).split('\n', Qt::SkipEmptyParts))
            byPid.insert(pid_t(line.section(' ', 0, 0).toLong()), line.section(' ', 2));
        return byPid;
    }

    TempHome home;
    LoopbackHttpServer backend;
    quint16 port = freePort();
    QProcess program;
    pid_t relaunched = 0;
};

TEST_F(ProgramRelaunchTest, TheRelaunchedProgramServesTheEditorsOnTheSamePort) {
    program.start(programPath(), {});
    ASSERT_TRUE(answersHealth(port, 60000));
    const auto first = pid_t(program.processId());

    // An editor's panel keeps its connection open: the old program holds an accepted socket too.
    const int panel = connectToProgram(port);
    ASSERT_GE(panel, 0);
    const auto beat = exchange(panel, "POST", "/active-project", R"({"projectPath":"/media/editor/Projects/Cut.prproj"})");
    ASSERT_TRUE(beat && beat->status == 200);
    const auto trigger = exchange(panel, "POST", "/active-project", std::string(R"({"projectPath":")") + kTriggerProject + "\"}");
    ASSERT_TRUE(trigger && trigger->status == 200);

    ASSERT_TRUE(waitFor([&] {
        for (pid_t pid : inherited().uniqueKeys())
            if (pid != first) relaunched = pid;
        return relaunched > 0;
    }, 60000)) << "no new program started";
    ASSERT_TRUE(endsWithin(program, 60000)) << "the old program did not end";
    EXPECT_EQ(program.exitCode(), 0);
    ::close(panel);

    // The new program answers health, heartbeat and poll within its start time, from its own socket.
    EXPECT_TRUE(answersHealth(port, 60000)) << "the job server did not come back";
    ASSERT_TRUE(running(relaunched));
    const QString listener = listenerInode(port);
    ASSERT_FALSE(listener.isEmpty());
    EXPECT_TRUE(linkTargets(relaunched).contains("socket:[" + listener + "]")) << "the listener is not the new program's";
    const int editor = connectToProgram(port);
    ASSERT_GE(editor, 0);
    const auto heartbeat = exchange(editor, "POST", "/active-project", R"({"projectPath":"/media/editor/Projects/Cut.prproj"})");
    ASSERT_TRUE(heartbeat.has_value()) << "heartbeat unanswered";
    EXPECT_EQ(heartbeat->status, 200);
    const auto poll = exchange(editor, "GET", "/jobs/next");
    ASSERT_TRUE(poll.has_value()) << "poll unanswered";
    EXPECT_EQ(poll->status, 200);
    ::close(editor);

    // Nothing of the old program reached the new one: whatever it held at its start, the old one
    // had inherited in turn (from this test).
    const QMultiHash<pid_t, QString> held = inherited();
    const QStringList before = held.values(first);
    for (const QString& target : held.values(relaunched))
        EXPECT_TRUE(before.contains(target)) << "inherited from the old program: " << target.toStdString();
}

}  // namespace
}  // namespace kestrune::test
