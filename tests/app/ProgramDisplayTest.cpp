#include "DisplayFixture.h"
#include "ProgramFixture.h"

#include "platform/UserDefaults.h"
#include "projects/SetupManager.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRect>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace kestrune::test {
namespace {

// The program on a real X display with a window manager and no tray, as a user without a tray
// meets it: every tab opened and its main buttons pressed with the pointer while an editor's
// heartbeats arrive, each with another project (the project refresh the views follow).
class ProgramDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first";
        sendAnalyticsTo(backend, home.dataHome());
        // A user who went through the wizard.
        UserDefaults::standard().set(SetupManager::kHasCompletedOnboardingKey, true);
        UserDefaults::standard().set(SetupManager::kLastOnboardingSchemaVersionKey, "1");
        QDir().mkpath(screensFolder());
    }

    // The display of the given size, with a tray when asked, and the program's environment on it.
    void startDisplay(QSize screen = QSize(1280, 800), bool withTray = false) {
        QString problem;
        ASSERT_TRUE(display.start(&problem, screen)) << problem.toStdString();
        if (withTray) ASSERT_TRUE(display.startTray(&problem)) << problem.toStdString();
        QProcessEnvironment environment = programEnvironment(port);
        environment.insert("DISPLAY", display.name());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("KESTRUNE_TEST_WIDGET_MAP", mapFile());
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) ::kill(pid_t(program.processId()), SIGTERM);
        endsWithin(program, 20000);
    }

    QString mapFile() const { return home.path() + "/widgets.map"; }
    WidgetMap map() const { return readWidgetMap(mapFile()); }

    // A heartbeat naming a project the program has not seen yet.
    void heartbeat() {
        const int fd = connectToProgram(port);
        ASSERT_GE(fd, 0) << "the job server refused the heartbeat";
        const std::string project = "/media/editor/Projects/Cut" + std::to_string(++beats) + ".prproj";
        const auto answer = exchange(fd, "POST", "/active-project", R"({"projectPath":")" + project + "\"}");
        ::close(fd);
        ASSERT_TRUE(answer.has_value()) << "heartbeat " << beats << " unanswered";
        EXPECT_EQ(answer->status, 200);
    }

    void press(const MappedWidget& widget) {
        const auto same = [&] {
            return map().find([&](const MappedWidget& w) {
                return w.window == widget.window && w.className == widget.className && w.name == widget.name &&
                       w.text == widget.text;
            });
        };
        ASSERT_TRUE(display.press(same, 30000)) << widget.name.toStdString() << " never took a click";
    }

    std::optional<MappedWidget> popoverWindow() const {
        for (const MappedWidget& window : map().windows)
            if (window.className == "kestrune::PopoverWindow") return window;
        return std::nullopt;
    }

    void save(const QString& name, quint64 window) {
        const QImage image = display.captureDrawn(window, kProgramStartMs);
        ASSERT_FALSE(image.isNull()) << "no picture of " << name.toStdString();
        EXPECT_TRUE(image.save(screensFolder() + "/" + name)) << name.toStdString();
    }

    // Leaves what a button opened: its form's Cancel or back button, else Escape.
    void dismiss() {
        const WidgetMap now = map();
        if (const auto back = now.find([](const MappedWidget& w) { return w.text == "Cancel" || w.name == "backButton"; }))
            press(*back);
        else
            display.click(QPoint(5, 5));  // outside the window: a popup closes
    }

    // In tray mode on a screen of this size: the popover opened from the tray with its settings
    // shown, which make it larger, is wholly on the screen, below the tray's panel.
    void settingsInTrayPopover(QSize screen) {
        ASSERT_NO_FATAL_FAILURE(startDisplay(screen, true));
        program.start(programPath(), {});
        ASSERT_TRUE(answersHealth(port, 60000));
        // A second start opens the first one's popover, below its tray item.
        QProcess second;
        second.setProcessEnvironment(program.processEnvironment());
        second.start(programPath(), {});
        ASSERT_TRUE(endsWithin(second, kProgramStartMs));
        ASSERT_TRUE(waitFor([&] { return map().named("settingsButton").has_value(); }, kProgramStartMs)) << "the popover did not open";
        ASSERT_TRUE(popoverWindow().has_value());
        const QRect small = popoverWindow()->rect;
        press(*map().named("settingsButton"));
        ASSERT_TRUE(waitFor([&] { return map().named("dismissButton").has_value(); }, kProgramStartMs)) << "the settings did not open";
        ASSERT_TRUE(waitFor([&] { return popoverWindow() && popoverWindow()->rect.width() > small.width(); }, kProgramStartMs));
        // Until the window manager has moved it there, within a bound a busy machine does not reach.
        const QRect area(QPoint(0, 0), screen);
        waitFor([&] { return popoverWindow() && area.contains(popoverWindow()->rect) && popoverWindow()->rect.top() >= 24; },
                kProgramStartMs);
        ASSERT_TRUE(popoverWindow().has_value());
        const QRect placed = popoverWindow()->rect;
        EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                           << placed.height() << " on " << screen.width() << "x" << screen.height();
        EXPECT_GE(placed.top(), 24) << "over the tray's panel";
        for (const char* name : {"dismissButton", "closeButton", "quitButton"}) {
            const auto button = map().named(name);
            if (button) EXPECT_TRUE(area.contains(button->rect)) << name;
        }
        const QString name = QStringLiteral("display-tray-settings-%1x%2.png").arg(screen.width()).arg(screen.height());
        // The whole screen, else the popover alone.
        if (QImage whole = display.capture(0); !whole.isNull()) EXPECT_TRUE(whole.save(screensFolder() + "/" + name));
        else save(name, popoverWindow()->window);
    }

    TempHome home;
    LoopbackHttpServer backend;
    RealDisplay display;
    quint16 port = freePort();
    QProcess program;
    int beats = 0;
};

TEST_F(ProgramDisplayTest, EveryTabAndItsMainButtonsWithEditorsReporting) {
    ASSERT_NO_FATAL_FAILURE(startDisplay());
    program.start(programPath(), {});
    ASSERT_TRUE(answersHealth(port, 60000));
    ASSERT_TRUE(waitFor([&] { return map().tabs().size() >= 2; }, kProgramStartMs)) << "the window never showed its tabs";
    const QList<MappedWidget> tabs = map().tabs();
    const quint64 window = tabs.first().window;

    // The buttons that start each tab's work; the empty views' buttons among them.
    const QStringList mainButtons{"emptyAddButton", "addButton", "historyButton"};
    for (const MappedWidget& tab : tabs) {
        SCOPED_TRACE(tab.text.toStdString());
        const QString title = tab.text;
        const auto current = [&] { return map().find([&](const MappedWidget& w) { return w.text == title && w.selected; }); };
        for (int attempt = 0; attempt < 3 && !current(); ++attempt) {
            if (const auto now = map().find([&](const MappedWidget& w) { return w.className == tab.className && w.text == title; }))
                press(*now);
            waitFor([&] { return current().has_value(); }, kDefaultWaitMs);
        }
        ASSERT_TRUE(current().has_value()) << "the tab did not open";
        heartbeat();
        waitFor([] { return false; }, 300);  // the views follow the new project
        save("display-" + title + ".png", window);

        for (const QString& name : mainButtons) {
            const auto button = map().named(name);
            if (!button || button->window != window) continue;
            press(*button);
            ASSERT_TRUE(waitFor([&] { return !map().named(name) || map().named(name)->rect != button->rect; }, kDefaultWaitMs) ||
                        name == "addButton")
                << name.toStdString() << " did nothing";
            heartbeat();
            waitFor([] { return false; }, 300);
            if (title == "FolderSync" && name == "emptyAddButton") save("display-FolderSync-after-empty-button.png", window);
            else save("display-" + title + "-" + name + ".png", window);
            dismiss();
            heartbeat();
            ASSERT_EQ(program.state(), QProcess::Running) << "after " << name.toStdString();
        }
    }
    // The folder-sync tab once more: its empty view back after a form and refreshes.
    if (const auto folderSync = map().find([](const MappedWidget& w) { return w.text == "FolderSync"; })) {
        press(*folderSync);
        for (int n = 0; n < 3; ++n) heartbeat();
        EXPECT_TRUE(waitFor([&] { return map().named("emptyAddButton").has_value(); }, kDefaultWaitMs));
    }

    ASSERT_EQ(program.state(), QProcess::Running);
    EXPECT_TRUE(answersHealth(port));
    ::kill(pid_t(program.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(program, 20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
}

// Without a tray the popover is a window the user may minimise: a second start brings it back, as
// it opens one that was closed.
TEST_F(ProgramDisplayTest, ASecondStartBringsBackAMinimisedWindow) {
    ASSERT_NO_FATAL_FAILURE(startDisplay());
    program.start(programPath(), {});
    ASSERT_TRUE(answersHealth(port, 60000));
    ASSERT_TRUE(waitFor([&] { return popoverWindow().has_value(); }, kProgramStartMs)) << "the window never showed";
    const quint64 window = popoverWindow()->window;
    ASSERT_TRUE(waitFor([&] { return display.minimize(window) && display.isMinimized(window); }, kProgramStartMs));
    // The program itself has seen its window go down (on a busy machine that comes later than the
    // window manager's word): only then is there something for a second start to bring back.
    ASSERT_TRUE(waitFor([&] { return popoverWindow() && popoverWindow()->minimized; }, kProgramStartMs))
        << "the program never saw its window minimised";

    QProcess second;
    second.setProcessEnvironment(program.processEnvironment());
    second.start(programPath(), {});
    ASSERT_TRUE(endsWithin(second, kProgramStartMs));
    EXPECT_TRUE(waitFor([&] { return !display.isMinimized(window); }, kProgramStartMs)) << "the window stayed minimised";
    save("display-window-back-after-second-start.png", window);
}

TEST_F(ProgramDisplayTest, TheTraySettingsStayOnAScreenOf1280x720) { settingsInTrayPopover(QSize(1280, 720)); }

TEST_F(ProgramDisplayTest, TheTraySettingsStayOnAScreenOf2560x1440) { settingsInTrayPopover(QSize(2560, 1440)); }

}  // namespace
}  // namespace kestrune::test
