#include "DisplayFixture.h"
#include "ProgramFixture.h"

#include "core/JobRequest.h"
#include "core/JsonValues.h"
#include "platform/ExtendedAttributes.h"
#include "platform/UserDefaults.h"
#include "projects/SetupManager.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace kestrune::test {
namespace {

// The program on a display of its own, used as a user would for a while and then quit from its
// menu: an editor's heartbeat, four downloads filed and their import jobs taken by the editor, the
// history opened. Every worker and I/O thread has ended before the program's static objects are
// destroyed, so a sanitized program ends with nothing to report. A race at the end shows in some
// runs only: the session is run three times, each a case of its own (the parameter numbers it), so
// that each ends well within a case's time on a busy machine.
class ProgramBusyQuitTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first";
        QString problem;
        ASSERT_TRUE(display.start(&problem)) << problem.toStdString();
    }

    // One session from its start to its quit.
    void runSession(int session) {
        SCOPED_TRACE("session " + std::to_string(session));
        TempHome home;
        LoopbackHttpServer backend;
        sendAnalyticsTo(backend, home.dataHome());
        UserDefaults::standard().set(SetupManager::kHasCompletedOnboardingKey, true);
        UserDefaults::standard().set(SetupManager::kLastOnboardingSchemaVersionKey, "1");
        const quint16 port = freePort();
        const QString widgetMap = home.path() + "/widgets.map";
        const auto map = [&] { return readWidgetMap(widgetMap); };
        QProcessEnvironment environment = programEnvironment(port);
        environment.insert("DISPLAY", display.name());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("KESTRUNE_TEST_WIDGET_MAP", widgetMap);
        environment.insert("KESTRUNE_TEST_APPROVE_QUEUED", "1");
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setStandardOutputFile(QProcess::nullDevice());
        const auto stop = qScopeGuard([&] {
            if (program.state() != QProcess::NotRunning) ::kill(pid_t(program.processId()), SIGKILL);
            program.waitForFinished(5000);
        });
        program.start(programPath(), {});
        ASSERT_TRUE(answersHealth(port, kProgramStartMs));

        const QString projectFolder = home.path() + "/Projects/Harbour";
        const QString project = writeFile(projectFolder + "/Harbour.prproj", "premiere");
        const int editor = connectToProgram(port);
        ASSERT_GE(editor, 0);
        const auto closeEditor = qScopeGuard([&] { ::close(editor); });
        const auto beat = exchange(editor, "POST", "/active-project", R"({"projectPath":")" + project.toStdString() + "\"}");
        ASSERT_TRUE(beat && beat->status == 200);

        const QStringList names{"take01.wav", "take02.wav", "theme.mp3", "room-tone.wav"};
        for (const QString& name : names) {
            const QString staged = writeFile(home.path() + "/staging/" + name, QByteArray(48 * 1024, char(name.size())));
            ASSERT_EQ(ExtendedAttributes::write(staged, ExtendedAttributes::kOriginUrl, "https://www.soundstripe.com/songs/1"), 0);
            ASSERT_TRUE(QFile::rename(staged, home.downloads() + "/" + name));
        }
        const auto filed = [&] {
            QStringList inProject;
            for (QDirIterator it(projectFolder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
                inProject << QFileInfo(it.next()).fileName();
            return std::count_if(names.begin(), names.end(), [&](const QString& name) {
                return !inProject.filter(QFileInfo(name).completeBaseName()).isEmpty();
            });
        };
        ASSERT_TRUE(waitFor([&] { return filed() == names.size(); }, kProgramStartMs)) << filed() << " filed";

        // The editor takes every import job there is (one per download while an editor runs on
        // this machine) and reports each done, until none is left.
        ASSERT_TRUE(waitFor([&] {
            const auto next = exchange(editor, "GET", "/jobs/next");
            if (!next || next->status != 200) return false;
            const auto job = jobRequestFromJsonBytes(QByteArray::fromStdString(next->body));
            if (!job) return true;
            const std::string id = uuidToString(job->id).toStdString();
            (void)exchange(editor, "POST", "/jobs/" + id + "/result", R"({"jobId":")" + id + R"(","success":true})");
            return false;
        }, kProgramStartMs)) << "the job server stopped answering the editor";

        // Approving closed the popover; opening the program again shows it, as it does for a user.
        QProcess again;
        again.setProcessEnvironment(environment);
        again.start(programPath(), {});
        ASSERT_TRUE(again.waitForFinished(kProgramStartMs)) << "a second launch must end by itself";
        ASSERT_TRUE(waitFor([&] { return map().named("historyButton").has_value(); }, kProgramStartMs))
            << "the history button is not on screen:\n" << readFile(widgetMap).toStdString();
        const qsizetype windows = map().windows.size();
        ASSERT_TRUE(display.press([&] { return map().named("historyButton"); }, kProgramStartMs))
            << "the history button never took a click";
        ASSERT_TRUE(waitFor([&] { return map().windows.size() > windows; }, kProgramStartMs)) << "the history did not open";

        // Quit from the menu; the history popup takes the first click away, as it does for a user.
        // The editor's panel keeps polling while the program ends, as it does every second.
        EXPECT_TRUE(waitFor([&] {
            if (program.state() == QProcess::NotRunning) return true;
            if (const auto quit = map().named("quitButton")) display.click(quit->rect.center());
            for (int poll = 0; poll < 10 && program.state() != QProcess::NotRunning; ++poll) {
                if (const int panel = connectToProgram(port); panel >= 0) {
                    (void)exchange(panel, "GET", "/jobs/next", {}, 20);
                    ::close(panel);
                }
            }
            return program.waitForFinished(100);
        }, kProgramStartMs)) << "the program did not quit";
        const QByteArray standardError = program.readAllStandardError();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        const QStringList reports = endReports(standardError);
        EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString() << "\n" << standardError.right(6000).toStdString();
    }

    RealDisplay display;
};

TEST_P(ProgramBusyQuitTest, ABusySessionQuitFromTheMenuEndsWithNothingToReport) { runSession(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Sessions, ProgramBusyQuitTest, ::testing::Values(1, 2, 3));

}  // namespace
}  // namespace kestrune::test
