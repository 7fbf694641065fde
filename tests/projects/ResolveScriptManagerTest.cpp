/*
 * Checks when ResolveScriptManager starts, restarts and stops its bridge process, using real
 * processes with short intervals. The editor is a NamedProcess called "resolve", and the bridge is
 * a small Python script that logs its start and the signals it gets. Tests choose the script's
 * behaviour with setMode(), start or stop the editor, and then read the log and the process table
 * to see what the manager did. The script reads its mode once at start, so the mode has to be set
 * before the manager launches it. The last two tests work as a pair, one running the other in a
 * child process.
 */
#include "ProcessFixture.h"
#include "projects/NLEChecker.h"
#include "projects/ResolveScriptManager.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <csignal>

using namespace kestrune;
using namespace kestrune::test;
using namespace std::chrono_literals;

namespace {

// A stand-in for the bridge: logs each start with its environment, then does what the "mode"
// file beside it says.
constexpr char kFakeBridge[] = R"(import os, signal, sys, time
here = os.path.dirname(os.path.abspath(__file__))
log = os.path.join(here, "log")
def note(text):
    with open(log, "a") as f:
        f.write("%.3f %s\n" % (time.time(), text))
mode = open(os.path.join(here, "mode")).read().strip()
if mode == "stubborn":
    signal.signal(signal.SIGTERM, lambda *a: note("TERM"))
    signal.signal(signal.SIGINT, lambda *a: note("INT"))
note("start %d %s|%s|%s" % (os.getpid(), os.environ.get("PYTHONPATH"),
     os.environ.get("RESOLVE_SCRIPT_API"), os.environ.get("RESOLVE_SCRIPT_LIB")))
if mode == "exit0": sys.exit(0)
if mode == "exit1": sys.exit(1)
while True: time.sleep(0.05)
)";

// True when the process has no /proc entry or is a zombie. In "1234 (python3) Z 1" the last ')' is
// at index 13, so the state letter is read at 15. The last one is searched for because the name in
// brackets may itself contain ')'. A read without any bracket counts as still there, and the
// caller's next poll decides.
bool processGone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "Z";  // a zombie nobody reaped yet
}

class BridgeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = m_home.path() + "/bridge";
        writeFile(m_folder + "/kestrune_resolve_bridge.py", kFakeBridge);
        // The manager launches nothing while this folder is missing, so it is part of every test's
        // starting state.
        QDir().mkpath(scripting() + "/Modules");
        setMode("run");
    }

    QString scripting() const { return m_home.path() + "/Scripting"; }
    void setMode(const QByteArray& mode) { writeFile(m_folder + "/mode", mode); }

    // Intervals of a few hundred milliseconds keep the tests short. A test that needs another
    // interval, script or check changes the returned copy before it builds the manager. The check
    // installed here uses this fixture's m_checker, so the fixture has to outlive the manager.
    ResolveBridgeSettings settings() {
        ResolveBridgeSettings s;
        s.checkInterval = 200ms;
        s.quickRestartDelay = 150ms;
        s.interruptAfter = 300ms;
        s.killAfter = 300ms;
        s.scriptingApiFolder = scripting();
        s.scriptingModulesFolder = scripting() + "/Modules";
        s.scriptingLibrary = "/opt/fake/fusionscript.so";
        s.bridgeScript = m_folder + "/kestrune_resolve_bridge.py";
        s.isResolveRunning = [this] { return m_checker.isRunning(NLEType::resolve); };
        return s;
    }

    void startEditor() { m_editor.emplace("resolve"); }
    // Destroying the process object kills it and waits for its end, so the editor is gone once
    // this returns.
    void stopEditor() { m_editor.reset(); }

    QStringList log() const {
        return QString::fromUtf8(readFile(m_folder + "/log")).split('\n', Qt::SkipEmptyParts);
    }
    QStringList startLines() const { return log().filter(" start "); }
    qint64 lastBridgePid() const {
        const QStringList starts = startLines();
        // In "1700000000.123 start 4242 a|b|c" the fields split at spaces are time, word and pid,
        // so field 2 gives 4242. With no start logged the result is 0.
        return starts.isEmpty() ? 0 : starts.last().section(' ', 2, 2).toLongLong();
    }
    // Gives the time of the first line with this word, or -1 if it was never logged, so callers
    // check for a value above 0 before comparing times.
    double timeOf(const QString& word) const {
        for (const QString& line : log()) {
            if (line.section(' ', 1, 1) == word) return line.section(' ', 0, 0).toDouble();
        }
        return -1;
    }

    TempHome m_home;
    QString m_folder;
    std::optional<NamedProcess> m_editor;
    // The list is built afresh on each check, so starting or stopping m_editor takes effect at
    // once. Only this test's own process can be in it, which keeps a real Resolve on the same
    // machine from changing the results.
    NLEChecker m_checker{[this] {
        QList<const NamedProcess*> mine;
        if (m_editor) mine.append(&*m_editor);
        return runningAmong(mine);
    }};
};

}  // namespace

TEST_F(BridgeFixture, StartsWithinOnePeriodOfResolveAndStopsWhenItQuits) {
    // Set before the manager starts the bridge, to show that the Modules folder is put in front of
    // an inherited path instead of replacing it.
    qputenv("PYTHONPATH", "/inherited/site");
    // Within one period: the first check that finds the editor starts the bridge.
    ResolveBridgeSettings s = settings();
    int checksFindingTheEditor = 0;
    s.isResolveRunning = [&] {
        const bool running = m_checker.isRunning(NLEType::resolve);
        // Adds 1 when the editor was found and 0 otherwise, so the count does not grow while the
        // manager checks without an editor.
        checksFindingTheEditor += running;
        return running;
    };
    ResolveScriptManager manager(s);
    int changes = 0;
    std::optional<int> startedAfterChecks;
    QObject::connect(&manager, &ResolveScriptManager::runningChanged, [&](bool running) {
        ++changes;
        // Keeps the count as it stood at the first start only. A value of 1 means that the very
        // first check to find the editor launched the bridge.
        if (running && !startedAfterChecks) startedAfterChecks = checksFindingTheEditor;
    });
    manager.startMonitoring();
    // Called twice on purpose: a second call must not lead to a second bridge, which the single
    // start line below confirms.
    manager.startMonitoring();
    waitFor([] { return false; }, 500);  // two periods without the editor
    EXPECT_FALSE(manager.isRunning());
    EXPECT_TRUE(startLines().isEmpty());

    startEditor();
    ASSERT_TRUE(waitFor([&] { return startLines().size() == 1; }));
    EXPECT_EQ(startedAfterChecks, 1);
    EXPECT_TRUE(manager.isRunning());
    EXPECT_TRUE(startLines().first().endsWith(
        QString(" %1/Modules:/inherited/site|%1|/opt/fake/fusionscript.so").arg(scripting())));
    const qint64 bridge = lastBridgePid();

    stopEditor();
    ASSERT_TRUE(waitFor([&] { return processGone(bridge); }));
    EXPECT_FALSE(manager.isRunning());
    // One change to running and one back; an extra signal would mean a restart or a repeated
    // report.
    EXPECT_EQ(changes, 2);
    waitFor([] { return false; }, 500);
    EXPECT_EQ(startLines().size(), 1);  // no restart of a bridge stopped on purpose
    qunsetenv("PYTHONPATH");
}

TEST_F(BridgeFixture, FailingBridgeIsRestartedQuicklyAndTheCounterResetsOnEachLaunch) {
    setMode("exit1");
    startEditor();
    ResolveBridgeSettings s = settings();
    // With an hour between checks, the first launch has to come from a check made right when
    // monitoring starts.
    s.checkInterval = 1h;  // only quick restarts start it again
    ResolveScriptManager manager(s);
    manager.startMonitoring();
    // More launches than maxRestarts: every successful launch resets the counter.
    ASSERT_TRUE(waitFor([&] { return startLines().size() >= s.maxRestarts + 2; }, std::max(10000, kDefaultWaitMs)));
    // Either 0 just after a launch, or 1 while a restart is pending; without the reset it would
    // have climbed with the number of launches.
    EXPECT_LE(manager.restartCount(), 1);
    const QStringList starts = startLines();
    for (int i = 1; i < starts.size(); ++i) {
        const double gap = starts[i].section(' ', 0, 0).toDouble() - starts[i - 1].section(' ', 0, 0).toDouble();
        // The restart delay is 150 ms; the 10 ms below it allow for rounding and timer inaccuracy.
        EXPECT_GE(gap, 0.14) << "launch " << i;
    }

    // Resolve gone: the next failure is not restarted.
    stopEditor();
    const int launched = startLines().size();
    waitFor([] { return false; }, 800);
    EXPECT_LE(startLines().size(), launched + 1);  // at most one already under way
    EXPECT_FALSE(manager.isRunning());
}

// Told apart by what started the bridge again rather than by when: a start that follows a check of
// the editor is the periodic check's, one without is a restart. A busy machine delays both alike.
TEST_F(BridgeFixture, CleanExitWaitsForTheNextCheck) {
    setMode("exit0");
    startEditor();
    ResolveBridgeSettings s = settings();
    // Ten times the quick restart delay of 150 ms, so a mistaken quick restart would come well
    // before the next check and be recorded as false.
    s.checkInterval = 1500ms;
    bool checkedSinceEnd = false;
    s.isResolveRunning = [this, &checkedSinceEnd] {
        checkedSinceEnd = true;
        return m_checker.isRunning(NLEType::resolve);
    };
    ResolveScriptManager manager(s);
    QList<bool> startsAfterACheck;
    QObject::connect(&manager, &ResolveScriptManager::runningChanged, &manager, [&](bool running) {
        if (running) {
            // Notes for each start whether the editor was checked since the bridge last ended; the
            // first start is preceded by a check as well.
            startsAfterACheck.append(checkedSinceEnd);
            return;
        }
        // Once the end has been handled (a restart would be decided there), a new start needs a new check.
        QTimer::singleShot(0, &manager, [&] { checkedSinceEnd = false; });
    });
    manager.startMonitoring();
    ASSERT_TRUE(waitFor([&] { return startLines().size() == 2; }));
    ASSERT_GE(startsAfterACheck.size(), 2);
    EXPECT_FALSE(startsAfterACheck.contains(false)) << "a clean exit was restarted without waiting for the check";
    // A clean exit is not counted as a failure.
    EXPECT_EQ(manager.restartCount(), 0);
}

TEST_F(BridgeFixture, EscalatesWhenTheBridgeIgnoresTermAndInt) {
    setMode("stubborn");
    startEditor();
    ResolveScriptManager manager(settings());
    manager.startMonitoring();
    // The script installs its signal handlers before it logs the start, so once this line is
    // there, both signals are sure to be caught and logged.
    ASSERT_TRUE(waitFor([&] { return startLines().size() == 1; }));
    const qint64 bridge = lastBridgePid();

    stopEditor();
    // In this mode the script only logs SIGTERM and SIGINT and carries on. That it ends at all
    // shows that the manager went on to SIGKILL, which a process cannot catch.
    ASSERT_TRUE(waitFor([&] { return processGone(bridge); }));
    const double term = timeOf("TERM"), interrupt = timeOf("INT");
    ASSERT_GT(term, 0);
    ASSERT_GT(interrupt, 0);
    // SIGINT should follow SIGTERM after 300 ms; 50 ms of slack allow for delays in delivering and
    // logging the signals.
    EXPECT_GE(interrupt - term, 0.25);
    EXPECT_FALSE(manager.isRunning());
}

TEST_F(BridgeFixture, MissingPiecesStartNothingUntilTheyAppear) {
    startEditor();
    ResolveBridgeSettings s = settings();
    s.bridgeScript = m_folder + "/absent.py";
    testing::internal::CaptureStderr();
    {
        // The manager lives in its own block, so anything it prints while being destroyed is
        // captured too.
        ResolveScriptManager manager(s);
        manager.startMonitoring();
        waitFor([] { return false; }, 700);
        EXPECT_FALSE(manager.isRunning());
    }
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    // In 700 ms with checks every 200 ms the missing script is met several times, but it must be
    // reported only once.
    EXPECT_EQ(said.count('\n'), 1) << qPrintable(said);
    EXPECT_TRUE(said.contains("absent.py"));

    QDir(scripting()).removeRecursively();
    ResolveScriptManager manager(settings());
    manager.startMonitoring();
    waitFor([] { return false; }, 500);
    EXPECT_TRUE(startLines().isEmpty());
    // The same manager has to notice the folder at a later check, without another
    // startMonitoring() call.
    QDir().mkpath(scripting() + "/Modules");
    EXPECT_TRUE(waitFor([&] { return manager.isRunning(); }));
}

// Run in a child copy of this test program: starts a bridge, then dies without any clean-up.
TEST_F(BridgeFixture, ChildSideOfBridgeEndsWithProgram) {
    const QString folder = qEnvironmentVariable("KESTRUNE_BRIDGE_CHILD_FOLDER");
    if (folder.isEmpty()) GTEST_SKIP() << "runs only as the child of BridgeEndsWithTheProgram";
    ResolveBridgeSettings s = settings();
    // The child has a temporary home of its own, but runs the script in the parent's folder. The
    // script logs beside itself, so the parent can read the pid there.
    s.bridgeScript = folder + "/kestrune_resolve_bridge.py";
    // The child starts no editor process, so the check simply says that Resolve is running.
    s.isResolveRunning = [] { return true; };
    ResolveScriptManager manager(s);
    manager.startMonitoring();
    waitFor([&] { return manager.isRunning(); });
    // The parent takes the bridge's pid from this log line, so the child must not die before it
    // has been written.
    waitFor([&] { return readFile(folder + "/log").contains(" start "); });
    ::_exit(0);
}

TEST_F(BridgeFixture, BridgeEndsWithTheProgram) {
    if (qEnvironmentVariableIsSet("KESTRUNE_BRIDGE_CHILD_FOLDER")) GTEST_SKIP();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KESTRUNE_BRIDGE_CHILD_FOLDER", m_folder);
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=BridgeFixture.ChildSideOfBridgeEndsWithProgram"});
    // The child makes two waits in a row, hence twice the default wait.
    ASSERT_TRUE(program.waitForFinished(std::max(15000, 2 * kDefaultWaitMs)));
    ASSERT_EQ(startLines().size(), 1);
    const qint64 bridge = lastBridgePid();
    const bool gone = waitFor([&] { return processGone(bridge); });
    // The script loops forever in this mode, so a bridge that outlived its program is killed here
    // rather than left behind by a failing test.
    if (!gone) ::kill(static_cast<pid_t>(bridge), SIGKILL);
    EXPECT_TRUE(gone);
}
