#include "DisplayFixture.h"
#include "ProgramFixture.h"
#include "SessionManagerFixture.h"

#include "app/TerminationSignals.h"
#include "cardkeep/CardkeepCopyEngine.h"
#include "platform/UserDefaults.h"
#include "projects/SetupManager.h"

#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <csignal>

namespace kestrune::test {
namespace {

// How a desktop session ends a program that runs in it.
enum class SessionEnd {
    displayGone,          // the X server ended
    hangUp,               // SIGHUP: the terminal closed, or the session's processes are ended
    sessionManagerDie,    // the session manager's logout: save yourself, then die
    sessionManagerGone,   // the session manager ended without a word
    sessionBusGone,       // the session bus went away
};

// The program on a display of its own, offloading a card from a slow reader into a project, when
// its session ends. Each way the session ends is the program's one orderly quit: within the quit's
// bound, no sanitizer report, the offload stopped through its cancel with its report written, no
// clip half written under a clip's name, and the one status of a quit that stopped work.
class ProgramSessionEndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first"; }

    void endDuringOffload(SessionEnd end) {
        RealDisplay display;
        QString problem;
        ASSERT_TRUE(display.start(&problem)) << problem.toStdString();
        SessionManager sessionManager;
        ASSERT_TRUE(sessionManager.start(&problem)) << problem.toStdString();
        SessionBus bus;
        if (end == SessionEnd::sessionBusGone) ASSERT_TRUE(bus.start()) << "dbus-daemon did not start";

        TempHome home;
        UserDefaults::standard().set(SetupManager::kHasCompletedOnboardingKey, true);
        UserDefaults::standard().set(SetupManager::kLastOnboardingSchemaVersionKey, "1");
        const QString card = home.path() + "/EOS_DIGITAL/PRIVATE/M4ROOT/CLIP";
        QMap<QString, QByteArray> clips;
        for (int i = 1; i <= 3; ++i) {
            QByteArray bytes(12 << 20, char('a' + i));
            for (qsizetype at = 0; at < bytes.size(); at += 4096) bytes[at] = char(at / 4096 + i);
            const QString name = QStringLiteral("C%1.MP4").arg(i, 4, 10, QLatin1Char('0'));
            writeFile(card + "/" + name, bytes);
            clips.insert(name, bytes);
        }
        const QString project = home.path() + "/Projects/Harbour";
        ASSERT_TRUE(QDir().mkpath(project));
        const QString events = home.path() + "/events.log";

        const quint16 port = freePort();
        QProcessEnvironment environment = programEnvironment(port);
        environment.insert("DISPLAY", display.name());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("SESSION_MANAGER", sessionManager.address());
        // No bus but the test's own: libdbus would otherwise start one tied to the display.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", end == SessionEnd::sessionBusGone ? bus.address() : "disabled:");
        environment.insert("KESTRUNE_TEST_SLOW_OFFLOAD", card + "|" + project);
        environment.insert("KESTRUNE_TEST_EVENT_LOG", events);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setStandardOutputFile(QProcess::nullDevice());
        const auto stop = qScopeGuard([&] { endsWithin(program, 0); });
        const std::optional<qint64> startMs = timedStart(program, port);
        ASSERT_TRUE(startMs.has_value());
        ASSERT_TRUE(sessionManager.hasClient()) << "the program did not join the session";
        ASSERT_TRUE(waitFor([&] { return readFile(events).contains("card-copy-verifying"); }, kProgramStartMs))
            << "the offload did not start";

        switch (end) {
        case SessionEnd::displayGone: display.endServer(); break;
        case SessionEnd::hangUp: ::kill(pid_t(program.processId()), SIGHUP); break;
        case SessionEnd::sessionManagerDie: sessionManager.endSession(); break;
        case SessionEnd::sessionManagerGone: sessionManager.goAway(); break;
        case SessionEnd::sessionBusGone: bus.end(); break;
        }
        EXPECT_TRUE(endsWithin(program, onThisMachine(kQuitBoundMs, *startMs))) << "still running after the quit's bound";
        if (end == SessionEnd::sessionManagerDie) EXPECT_TRUE(sessionManager.toldToDie());
        const QByteArray standardError = program.readAllStandardError();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), TerminationSignals::kWorkStoppedStatus)
            << "the offload it stopped was not done\n" << standardError.right(4000).toStdString();
        const QStringList reports = endReports(standardError);
        EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString() << "\n" << standardError.right(6000).toStdString();

        // The cancelled offload wrote its report; every clip under its name is whole, and nothing
        // else of the copy is left.
        EXPECT_TRUE(QFileInfo::exists(project + "/" + CardkeepCopyEngine::latestReportFileName("Harbour", FileSystemKind::posix)))
            << "no report of the offload";
        QStringList strays;
        for (QDirIterator it(project, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QFileInfo file(it.next());
            const QString name = file.fileName();
            if (clips.contains(name)) EXPECT_EQ(readFile(file.filePath()), clips.value(name)) << name.toStdString() << " is not whole";
            else if (!name.startsWith("Cardkeep_Report_") && !name.startsWith(".cardkeep-log") && name != ".cardkeep-project.json")
                strays << name;
        }
        EXPECT_TRUE(strays.isEmpty()) << strays.join(", ").toStdString();
    }
};

// A cut the program cannot answer (a crash, a power cut: SIGKILL here) during a card offload leaves
// the copy's temporary beside the clips; the program removes it when it is back, and the next
// offload into that project, of another card, leaves none of its own temporaries and only whole clips.
TEST_F(ProgramSessionEndTest, WhatAnOffloadCutOffLeftGoesWhenTheProgramIsBack) {
    TempHome home;
    UserDefaults::standard().set(SetupManager::kHasCompletedOnboardingKey, true);
    UserDefaults::standard().set(SetupManager::kLastOnboardingSchemaVersionKey, "1");
    const QString card = home.path() + "/EOS_DIGITAL/PRIVATE/M4ROOT/CLIP";
    const QString secondCard = home.path() + "/SECOND/PRIVATE/M4ROOT/CLIP";
    QMap<QString, QByteArray> clips;
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("C%1.MP4").arg(i, 4, 10, QLatin1Char('0'));
        clips.insert(name, QByteArray(12 << 20, char('a' + i)));
        writeFile((i < 3 ? card : secondCard) + "/" + name, clips.value(name));
    }
    const QString project = home.path() + "/Projects/Harbour";
    ASSERT_TRUE(QDir().mkpath(project));
    const QString events = home.path() + "/events.log";
    const auto temporaries = [&] {
        QStringList found;
        for (QDirIterator it(project, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            if (const QString name = QFileInfo(it.next()).fileName(); name.endsWith(".cardkeep-tmp") || name.contains(".kestrune-"))
                found << name;
        return found;
    };
    const auto start = [&](QProcess& program, const QString& card) {
        const quint16 port = freePort();
        QProcessEnvironment environment = programEnvironment(port);
        environment.insert("KESTRUNE_TEST_SLOW_OFFLOAD", card + "|" + project);
        environment.insert("KESTRUNE_TEST_EVENT_LOG", events);
        program.setProcessEnvironment(environment);
        program.setStandardOutputFile(QProcess::nullDevice());
        return timedStart(program, port);
    };

    {
        QProcess program;
        const auto stop = qScopeGuard([&] { endsWithin(program, 0); });
        ASSERT_TRUE(start(program, card).has_value());
        ASSERT_TRUE(waitFor([&] { return readFile(events).contains("card-copy-verifying"); }, kProgramStartMs))
            << "the offload did not start";
        ::kill(pid_t(program.processId()), SIGKILL);
        ASSERT_TRUE(endsWithin(program, kProgramStartMs));
    }
    ASSERT_FALSE(temporaries().isEmpty()) << "the cut left nothing to remove";

    QProcess program;
    const auto stop = qScopeGuard([&] { endsWithin(program, 0); });
    const std::optional<qint64> startMs = start(program, secondCard);
    ASSERT_TRUE(startMs.has_value());
    const QString report = project + "/" + CardkeepCopyEngine::latestReportFileName("Harbour", FileSystemKind::posix);
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(report); }, 3 * kProgramStartMs)) << "the next offload did not end";
    ::kill(pid_t(program.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(program, onThisMachine(kQuitBoundMs, *startMs)));
    EXPECT_EQ(program.exitCode(), 0) << "the offload had ended: the quit cut nothing off";
    EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(", ").toStdString();
    for (auto it = clips.cbegin(); it != clips.cend(); ++it)
        for (QDirIterator found(project, {it.key()}, QDir::Files, QDirIterator::Subdirectories); found.hasNext();)
            EXPECT_EQ(readFile(found.next()), it.value()) << it.key().toStdString() << " is not whole";
}

TEST_F(ProgramSessionEndTest, TheDisplayGoingAwayOrAHangUpDuringACardOffloadIsTheOrderlyQuit) {
    for (const auto& [label, end] : {std::pair{"the X server ends", SessionEnd::displayGone},
                                     std::pair{"SIGHUP", SessionEnd::hangUp}}) {
        SCOPED_TRACE(label);
        endDuringOffload(end);
    }
}

TEST_F(ProgramSessionEndTest, TheSessionEndingDuringACardOffloadIsTheOrderlyQuit) {
    for (const auto& [label, end] : {std::pair{"the session manager's logout", SessionEnd::sessionManagerDie},
                                     std::pair{"the session manager gone", SessionEnd::sessionManagerGone},
                                     std::pair{"the session bus gone", SessionEnd::sessionBusGone}}) {
        SCOPED_TRACE(label);
        endDuringOffload(end);
    }
}

}  // namespace
}  // namespace kestrune::test
