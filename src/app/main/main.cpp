#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/DisplayLoss.h"
#include "app/Relauncher.h"
#include "app/SingleInstance.h"
#include "app/StatusItem.h"
#include "app/TerminationSignals.h"
#include "cardkeep/CardkeepCopyIO.h"
#include "cardkeep/CardkeepScanner.h"
#include "cardkeep/CardkeepTransferManager.h"
#include "core/AnalyticsService.h"
#include "intake/DownloadsWatcher.h"
#include "intake/FileProcessor.h"
#include "intake/ProcessingHistoryManager.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/ProcessLimits.h"
#include "platform/StandardStreams.h"
#include "ui/PopoverWindow.h"
#include "ui/StatusBarController.h"
#include "ui/TabButton.h"
#include "ui/common/ToolkitTranslations.h"
#include "ui/onboarding/OnboardingWindowController.h"
#include "ui/queue/QueueProcessor.h"
#include "ui/settings/SettingsWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Test hooks only: a file that receives one line per popover event, and a request to close the
// window the program opens at start (as a user would) once it is up.
constexpr char kEventLogVariable[] = "KESTRUNE_TEST_EVENT_LOG";
constexpr char kCloseAtStartVariable[] = "KESTRUNE_TEST_CLOSE_POPOVER_AT_START";
// What the quit keeps of its bound after ending card offloads and workers: the teardown after main.
constexpr int kQuitMarginMs = 500;
// Test hook: a worker of the shared pool that never finishes, as a hung metadata read would.
constexpr char kHangWorkerVariable[] = "KESTRUNE_TEST_HANG_WORKER";
// Test hook: "<write|fsync>|<card file>|<project folder>": a card offload of that file, whose copy
// hangs in that call and never sees its cancel, as a copy stuck in the kernel on a failing disk.
// The event log gets "card-copy-hung" once it hangs.
constexpr char kHungOffloadVariable[] = "KESTRUNE_TEST_HUNG_OFFLOAD";
// Test hook: "<card folder>|<project folder>": a card offload of that folder's files from a slow
// card reader (see SlowCopyIO).
constexpr char kSlowOffloadVariable[] = "KESTRUNE_TEST_SLOW_OFFLOAD";
// Test hook: a file that receives the descriptors this process holds as it starts ("pid fd target"),
// before it opens any of its own: what it inherited from the program that started it.
constexpr char kInheritedLogVariable[] = "KESTRUNE_TEST_INHERITED_FDS_LOG";
// Test hook: the program restarts itself, as a language change does, once a heartbeat names this
// project path; a program that was itself started by a restart does not.
constexpr char kRelaunchOnProjectVariable[] = "KESTRUNE_TEST_RELAUNCH_ON_PROJECT";
// Test hook: "<folder>|<file>": while the file exists, the watch of that watched folder fails as
// an unreadable folder's does (EACCES), which a test run as root cannot make with permissions.
constexpr char kUnreadableFolderVariable[] = "KESTRUNE_TEST_UNREADABLE_FOLDER";
// Test hook: each download is approved as soon as it is ready in the queue, as a user's press would.
// A value starting with "/" names a file: downloads are approved only while it exists (checked
// whenever the queue changes), as a user who comes back to the queue later.
constexpr char kApproveQueuedVariable[] = "KESTRUNE_TEST_APPROVE_QUEUED";
// Test hook: each download filed is re-filed at once into the project of this project file, under
// the same type, as a user's move from the history does. The event log gets "refiling <file name>"
// as it begins.
constexpr char kRefileIntoVariable[] = "KESTRUNE_TEST_REFILE_INTO";
// Test hook: a file rewritten several times a second with the windows on screen and their named
// widgets and buttons, in screen coordinates, so that a test on a real display can press them with
// the pointer: "window <X id> x y w h <class> <minimised>\t<title>" and "widget <X id> x y w h
// <class> <name> <selected>\t<text>".
constexpr char kWidgetMapVariable[] = "KESTRUNE_TEST_WIDGET_MAP";

// Plain POSIX calls only: this runs before anything else of the program.
void logInheritedDescriptors() {
    const char* log = std::getenv(kInheritedLogVariable);
    if (!log || !*log) return;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return;
    std::string lines;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == ::dirfd(folder)) continue;
        char target[512];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length < 0) continue;
        lines += std::to_string(::getpid()) + ' ' + entry->d_name + ' ' + std::string(target, std::size_t(length)) + '\n';
    }
    ::closedir(folder);
    const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::write(fd, lines.data(), lines.size()) < 0) {
    }
    ::close(fd);
}

// A relaunch starts from the old program, which may have had a file open that a library opened
// without close-on-exec (a photo being thumbnailed): the new program keeps none of the old one's
// descriptors, so it never holds a card's file or a socket that is not its own.
void closeInheritedDescriptors(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (kestrune::Relauncher::relaunchPid(arguments)) ::close_range(3, ~0U, 0);
}

// Without a display the program still runs its watcher, job server and timers.
void useOffscreenWithoutDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void installUnreadableFolder() {
    const QStringList parts = qEnvironmentVariable(kUnreadableFolderVariable).split(u'|');
    if (parts.size() != 2) return;
    kestrune::DownloadsWatcher::setSharedWatchFault([folder = parts[0], marker = parts[1]](const QString& watched) {
        return watched == folder && QFileInfo::exists(marker) ? EACCES : 0;
    });
}

// Appends a line to the test event log, when one is asked for.
void noteTestEvent(const char* line) {
    const QString log = qEnvironmentVariable(kEventLogVariable);
    if (log.isEmpty()) return;
    QFile file(log);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(QByteArray(line) + '\n');
}

void installTestHooks(kestrune::StatusBarController& statusBar) {
    QObject::connect(&statusBar, &kestrune::StatusBarController::popoverDidShow, [] { noteTestEvent("popover-shown"); });
    QObject::connect(&statusBar, &kestrune::StatusBarController::popoverDidClose, [] { noteTestEvent("popover-closed"); });
    if (!qEnvironmentVariableIsEmpty(kCloseAtStartVariable))
        QTimer::singleShot(0, &statusBar.popover(), &QWidget::close);
}

// Queue entries as they arrive ("queued <file name>"), the rows whenever they change ("rows
// <path in Downloads>|..."), and approvals when asked for.
void installQueueHooks(kestrune::AppState& state) {
    const bool approve = !qEnvironmentVariableIsEmpty(kApproveQueuedVariable);
    if (qEnvironmentVariableIsEmpty(kEventLogVariable) && !approve) return;
    const QString approveOnceThere = qEnvironmentVariable(kApproveQueuedVariable);
    const auto approving = [approve, approveOnceThere] {
        return approve && (!approveOnceThere.startsWith(u'/') || QFileInfo::exists(approveOnceThere));
    };
    auto seen = std::make_shared<QSet<QUuid>>();
    auto approved = std::make_shared<QSet<QUuid>>();
    auto lastRows = std::make_shared<QString>();
    QObject::connect(&state, &kestrune::AppState::queuedItemsChanged, &state, [&state, seen, approved, approving, lastRows] {
        QStringList paths;
        const QDir downloads(kestrune::Paths::downloads());
        for (const kestrune::DownloadItem& item : state.queuedItems()) paths << downloads.relativeFilePath(item.path);
        if (const QString rows = QStringLiteral("rows ") + paths.join(u'|'); rows != *lastRows) {
            *lastRows = rows;
            noteTestEvent(rows.toUtf8().constData());
        }
        QList<kestrune::DownloadItem> ready;
        for (const kestrune::DownloadItem& item : state.queuedItems()) {
            if (!seen->contains(item.id)) {
                seen->insert(item.id);
                noteTestEvent(("queued " + QFileInfo(item.path).fileName()).toUtf8().constData());
            }
            if (item.status == kestrune::ItemStatus::queued && !approved->contains(item.id) && approving()) {
                approved->insert(item.id);
                ready.append(item);
            }
        }
        if (!ready.isEmpty()) kestrune::QueueProcessor::shared().processItems(ready);
    });
}

// "waiting-for-folders <pid>" while another program owns the user's folders, "owns-folders <pid>"
// once this one does.
void installOwnershipHook(kestrune::AppState& state) {
    const auto note = [&state] {
        const QByteArray line = (state.isWaitingForOwnership() ? "waiting-for-folders " : "owns-folders ") +
                                QByteArray::number(QCoreApplication::applicationPid());
        noteTestEvent(line.constData());
    };
    note();
    QObject::connect(&state, &kestrune::AppState::ownershipChanged, &state, note);
}

void installRefileHook(kestrune::AppState& state) {
    const QString project = qEnvironmentVariable(kRefileIntoVariable);
    if (project.isEmpty()) return;
    auto refiled = std::make_shared<QSet<QUuid>>();
    auto* timer = new QTimer(&state);
    QObject::connect(timer, &QTimer::timeout, &state, [&state, project, refiled] {
        for (const kestrune::HistoryItem& record : state.processingHistory().todayRecords()) {
            if (record.status != kestrune::ItemStatus::completed || !record.destinationPath || refiled->contains(record.id))
                continue;
            refiled->insert(record.id);
            noteTestEvent(("refiling " + record.filename).toUtf8().constData());
            state.fileProcessor().moveExistingFile(record, state.findOrCreateNLEProject(project), record.assetType,
                                                   std::nullopt, std::nullopt, std::nullopt, &state, [](auto) {});
        }
    });
    timer->start(50);
}

void installWidgetMap() {
    const QString path = qEnvironmentVariable(kWidgetMapVariable);
    if (path.isEmpty()) return;
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [path] {
        QString map;
        const auto place = [](const QWidget* widget) {
            const QPoint at = widget->mapToGlobal(QPoint(0, 0));
            return QStringLiteral("%1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(widget->width()).arg(widget->height());
        };
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || !window->windowHandle()) continue;
            const QString id = QString::number(window->winId());
            map += QStringLiteral("window %1 %2 %3 %4\t%5\n")
                       .arg(id, place(window), QString::fromLatin1(window->metaObject()->className()),
                            QString::number(window->isMinimized()), window->windowTitle());
            for (const QWidget* widget : window->findChildren<QWidget*>()) {
                const auto* button = qobject_cast<const QAbstractButton*>(widget);
                if (!widget->isVisible() || (!button && widget->objectName().isEmpty())) continue;
                const auto* tab = qobject_cast<const kestrune::TabButton*>(widget);
                const auto* label = qobject_cast<const QLabel*>(widget);
                const QString text = tab ? tab->title() : button ? button->text() : label ? label->text() : QString();
                map += QStringLiteral("widget %1 %2 %3 %4 %5\t%6\n")
                           .arg(id, place(widget), QString::fromLatin1(widget->metaObject()->className()),
                                widget->objectName().isEmpty() ? QStringLiteral("-") : widget->objectName(),
                                QString::number(tab && tab->isSelected()), QString(text).replace(u'\n', u' '));
            }
        }
        (void)kestrune::AtomicFile::write(path, map.toUtf8());
    });
    timer->start(100);
}

// The copy's file calls, one of them hanging for good.
class HangingCopyIO : public kestrune::CardkeepCopyIO {
public:
    explicit HangingCopyIO(bool inWrite) : m_inWrite(inWrite) {}
    ssize_t write(int fd, const void* buffer, size_t size) override {
        if (m_inWrite) hang();
        return CardkeepCopyIO::write(fd, buffer, size);
    }
    int fsync(int fd) override {
        if (!m_inWrite) hang();
        return CardkeepCopyIO::fsync(fd);
    }

private:
    static void hang() {
        noteTestEvent("card-copy-hung");
        for (;;) ::pause();
    }
    bool m_inWrite;
};

// A card offload of `cardFiles` (one folder of a card) into the project folder, its copy's file
// calls through `io`, which lives as long as the process (a copy may go on using it).
void startTestOffload(const QFileInfoList& cardFiles, const QString& project, kestrune::CardkeepCopyIO* io) {
    QList<kestrune::CardkeepFileMapping> mappings;
    for (const QFileInfo& card : cardFiles) {
        kestrune::CardkeepSourceFile source;
        source.id = QUuid::createUuid();
        source.relativePath = card.filePath();
        source.fileName = card.fileName();
        source.fileExtension = card.suffix();
        source.category = kestrune::CardkeepFileCategory::video;
        source.fileSize = card.size();
        const QString destination = project + u'/' + card.fileName();
        mappings.append(kestrune::CardkeepFileMapping{source, destination, card.dir().dirName(), false, {}, {}});
    }
    if (mappings.isEmpty()) return;
    kestrune::CardkeepTransferManager::shared().startTransfer(mappings, QFileInfo(project).fileName(), "CARD",
                                                               cardFiles.first().path(), project, std::nullopt,
                                                               kestrune::CardkeepProjectConfig::defaultValue(), 0, true, io);
}

// A card in a slow reader: every read of the copy takes a while. The event log gets
// "card-copy-verifying" once the first clip is being verified.
class SlowCopyIO : public kestrune::CardkeepCopyIO {
public:
    ssize_t read(int fd, void* buffer, size_t size) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(kSlowReadMs));
        return CardkeepCopyIO::read(fd, buffer, size);
    }
    void betweenPasses(const QByteArray&, int) override {
        std::call_once(m_verifying, [] { noteTestEvent("card-copy-verifying"); });
    }

private:
    static constexpr int kSlowReadMs = 150;
    std::once_flag m_verifying;
};

void installTestOffloads() {
    if (const QStringList parts = qEnvironmentVariable(kHungOffloadVariable).split(u'|'); parts.size() == 3)
        startTestOffload({QFileInfo(parts[1])}, parts[2], new HangingCopyIO(parts[0] == QLatin1String("write")));
    if (const QStringList parts = qEnvironmentVariable(kSlowOffloadVariable).split(u'|'); parts.size() == 2) {
        static SlowCopyIO slowReader;  // the quit ends the copy before main returns
        startTestOffload(QDir(parts[0]).entryInfoList(QDir::Files, QDir::Name), parts[1], &slowReader);
    }
}

// The end of the program without its teardown: what must be written is written first.
[[noreturn]] void endNow(int status) {
    kestrune::AppState::shared().flushWrites(QDeadlineTimer(kQuitMarginMs / 2));
    std::fflush(nullptr);
    std::_Exit(status);
}

// The end of every quit, once its handlers have stopped the work under way: `status` when every
// thread of the program has ended. No thread (a card copy, a worker, an I/O thread) may run on
// while static objects are destroyed after main; one still busy at the bound is abandoned, and the
// program ends here without tearing down what that thread uses, and without claiming success.
int endThreads(int status) {
    const QDeadlineTimer deadline = kestrune::TerminationSignals::quitDeadline(kQuitMarginMs);
    const bool copiesEnded =
        kestrune::CardkeepTransferManager::finishStoppedTransfers(int(std::max<qint64>(0, deadline.remainingTime())));
    if (!copiesEnded || !kestrune::AppState::shared().endWorkers(deadline))
        endNow(kestrune::TerminationSignals::kWorkStoppedStatus);
    // One rule for every kind of work: a quit that left approved work undone (a card copy stopped
    // before its end, a download not filed, a download or an archive's folder not offered) is no
    // success, as much as one that gave up on a thread.
    const bool undone = kestrune::CardkeepTransferManager::shared().quitCutOffWork() ||
                        kestrune::AppState::shared().quitLeftWorkUndone();
    return undone ? kestrune::TerminationSignals::kWorkStoppedStatus : status;
}

void installRelaunchHook(kestrune::AppState& state, const QStringList& arguments) {
    const QString project = qEnvironmentVariable(kRelaunchOnProjectVariable);
    if (project.isEmpty() || kestrune::Relauncher::relaunchPid(arguments)) return;
    QObject::connect(&state.jobServer(), &kestrune::JobServer::activeProjectPathChanged, &state,
                     [project](const std::optional<QString>& path) {
                         static bool relaunched = false;
                         if (relaunched || path != project) return;
                         relaunched = true;
                         kestrune::Relauncher().relaunch();
                     });
}

}  // namespace

int main(int argc, char** argv) {
    // Runs after the ends of every static object made from here on: the teardown has finished.
    std::atexit(&kestrune::TerminationSignals::teardownFinished);
    kestrune::StandardStreams::ensureOpen();
    logInheritedDescriptors();
    closeInheritedDescriptors(argc, argv);
    kestrune::ProcessLimits::raiseOpenFileLimit();
    useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(kestrune::AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    kestrune::installToolkitTranslations();

    // Started by a language change: the old program still holds the single instance until it
    // has ended, so wait for it (bounded, and only for a process of this program).
    if (const auto previous = kestrune::Relauncher::relaunchPid(app.arguments());
        previous && kestrune::Relauncher::isSameProgram(*previous))
        kestrune::Relauncher::waitForProcessEnd(*previous);

    // One program per user: a second launch shows the first one's popover and ends here, before
    // any service starts.
    kestrune::SingleInstance instance(kestrune::Paths::applicationSupport());
    if (instance.claim() == kestrune::SingleInstance::Role::secondary) return 0;

    kestrune::TerminationSignals termination;
    QObject::connect(&termination, &kestrune::TerminationSignals::terminationRequested, &app, &QCoreApplication::quit);
    // An ending program no longer answers a new start, which then serves by itself. A card offload
    // still running is stopped through its normal cancel, so its records are written while the rest
    // of the quit runs; the end of main waits for them within the quit's bound.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&instance] {
        kestrune::TerminationSignals::armQuitDeadline();
        instance.release();
        kestrune::CardkeepTransferManager::shared().stopAllTransfers();
        kestrune::CardkeepScanner::shared().stopAllScans();
    });
    // The display going away ends the process from inside the event loop (or while the program
    // starts): the same quit runs there, its handlers first, as the loop's end would run them.
    kestrune::DisplayLoss::install([&app] {
        QMetaObject::invokeMethod(&app, "aboutToQuit", Qt::DirectConnection);
        endNow(endThreads(0));
    });
    if (!qEnvironmentVariableIsEmpty(kHangWorkerVariable)) {
        QThreadPool::globalInstance()->start([] {
            for (;;) ::pause();
        });
    }

    kestrune::AppDelegate::Environment environment;
    environment.createStatusItem = [&instance] {
        kestrune::StatusBarController& statusBar = kestrune::StatusBarController::shared();
        installTestHooks(statusBar);
        QObject::connect(&instance, &kestrune::SingleInstance::showRequested, &statusBar,
                         &kestrune::StatusBarController::showPopover);
        QObject::connect(&statusBar.statusItem(), &kestrune::StatusItem::settingsRequested, [] {
            kestrune::SettingsWindow::open(kestrune::SettingsContext::shared(&kestrune::AppState::shared()));
        });
        // Without a tray there is nothing to click: the popover opens as a small window.
        if (!statusBar.statusItem().hasButton()) statusBar.showPopover();
    };
    environment.startAnalyticsSession = [] {
        kestrune::AppState::shared();
        kestrune::AnalyticsService::shared().startSession();
    };
    environment.track = [](const kestrune::AnalyticsEvent& event) { kestrune::AnalyticsService::shared().track(event); };
    environment.showOnboarding = [](std::function<void()> onComplete) {
        kestrune::OnboardingWindowController::show([onComplete = std::move(onComplete)] {
            noteTestEvent("onboarding-completed");
            if (onComplete) onComplete();
        });
        noteTestEvent("onboarding-shown");
    };
    installUnreadableFolder();
    kestrune::AppDelegate delegate(std::move(environment));
    delegate.applicationDidFinishLaunching();
    installQueueHooks(kestrune::AppState::shared());
    installOwnershipHook(kestrune::AppState::shared());
    installWidgetMap();
    installRelaunchHook(kestrune::AppState::shared(), app.arguments());
    installRefileHook(kestrune::AppState::shared());
    installTestOffloads();
    return endThreads(app.exec());
}
