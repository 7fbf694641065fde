// Opening today's history with 500 records (the history keeps at most 500): from the click to the
// popup shown and drawn. Measured beside the queue tab opening with 500 queued downloads, which
// builds its rows the same way, as they scroll into view. Fails when the popup's median opening
// takes 150 ms or more.

#include "app/AppState.h"
#include "intake/HistoryItem.h"
#include "ui/PopoverContext.h"
#include "ui/PopoverState.h"
#include "ui/queue/HistoryView.h"
#include "ui/queue/QueueProcessor.h"
#include "ui/queue/QueueView.h"

#include "common/BenchSupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace kestrune;
using namespace kestrune::bench;

namespace {

// Both lists are filled to this size, so the ratio printed at the end compares equal numbers of
// entries.
constexpr int kRecords = 500;
// Counts only the rounds that enter the medians: the loop in main runs from 0 through 15, and
// round 0 is kept apart.
constexpr int kRounds = 15;
constexpr double kLimitMs = 150;

// Indexed with i % 5 by both list builders, so the array must keep at least five entries or they
// read past its end.
const AssetType kTypes[] = {AssetType::footage, AssetType::music, AssetType::sfx, AssetType::vo, AssetType::graphic};

// Padding to three digits keeps the names equally long for every index up to 499: 7 gives
// Sunrise_Timelapse_007_4K.mov.
QString fileName(int i) { return QString("Sunrise_Timelapse_%1_4K.mov").arg(i, 3, 10, QChar('0')); }

// The records only name their files; nothing is created at the source or destination paths.
QList<HistoryItem> dayOfRecords(const ProjectInfo& project) {
    QList<HistoryItem> records;
    for (int i = 0; i < kRecords; ++i) {
        HistoryItem record;
        record.id = QUuid::createUuid();
        record.filename = fileName(i);
        record.assetType = kTypes[i % 5];
        record.sourcePath = QDir::homePath() + "/Downloads/" + record.filename;
        record.destinationPath = project.projectPath + "/02_Footage/" + record.filename;
        record.targetProject = project.name;
        // One minute apart, newest first: the last record, i = 499, lies 29,940 s before the
        // first, a little over eight hours.
        record.timestamp = 1'700'000'000 - i * 60;
        // The remainders 9 and 11 share no factor, so failures and folders also coincide: record 4
        // is a failed file, record 11 a completed folder and record 22 a failed folder.
        record.status = i % 9 == 4 ? ItemStatus::failed : ItemStatus::completed;
        record.isFolder = i % 11 == 0;
        record.fileCount = record.isFolder ? 12 : 1;
        records.append(record);
    }
    return records;
}

// Uses the same names and the same cycle of types as the history records, so the two lists differ
// in their views rather than in their text.
QList<DownloadItem> queueOfItems(const ProjectInfo& project) {
    QList<DownloadItem> items;
    for (int i = 0; i < kRecords; ++i) {
        DownloadItem item;
        item.id = QUuid::createUuid();
        item.path = QDir::homePath() + "/Downloads/" + fileName(i);
        item.predictedType = kTypes[i % 5];
        item.status = ItemStatus::queued;
        item.targetProject = project;
        items.append(item);
    }
    return items;
}

// Milliseconds from the start of `open` until what it opened is shown and drawn.
double timeOpening(const std::function<QWidget*()>& open) {
    QElapsedTimer clock;
    // Started before the callback, so building the widgets counts towards the time as well as
    // showing them.
    clock.start();
    QWidget* opened = open();
    QApplication::processEvents();
    // Rendering into a pixmap happens within this call, so the drawing is finished before the
    // clock is read. The whole window is taken because the callback may return a widget inside it.
    opened->window()->grab();
    const double ms = msSince(clock);
    opened->window()->close();
    // No event loop is running here, and processEvents leaves deferred deletions pending. Without
    // this flush, closed views would pile up and burden later rounds. The opened pointer must not
    // be used after this.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin. Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared ahead of the application and the state, so the directory is removed only after both
    // are destroyed.
    QTemporaryDir home(QDir::tempPath() + "/kestrune-bench-XXXXXX");
    if (!home.isValid()) {
        std::fprintf(stderr, "history_popup: cannot make the temporary home\n");
        return 1;
    }
    useTemporaryHome(home.path());
    QApplication app(argc, argv);

    ProjectInfo project;
    project.id = QUuid::createUuid();
    project.name = "Film";
    project.rootPath = home.path() + "/Work";
    project.projectPath = project.rootPath + "/Film";
    QDir().mkpath(project.projectPath + "/02_Footage");

    AppState state;
    AppState::Services services;
    services.jobServerPort = 0;
    // No connection is registered under this name, so Qt hands back a disconnected one and the run
    // stays off the real session bus.
    services.deployTemplateBus = QDBusConnection(QStringLiteral("kestrune-no-bus"));
    services.recentlyUsedProjects = [] { return QList<ProjectInfo>{}; };
    state.initialise(std::move(services));
    state.setRecentProjects({project});

    QueueProcessor::Dependencies dependencies;
    dependencies.appState = &state;
    dependencies.closePopover = [] {};
    // The processor and the context hold plain pointers to objects declared above them, so this
    // order of declaration keeps those objects alive longer.
    QueueProcessor processor(dependencies);
    PopoverContext context;
    context.appState = &state;
    context.queueProcessor = &processor;
    context.transitionMs = 0;
    PopoverState popoverState;

    // The popover the history hangs from.
    QWidget popover;
    popover.resize(400, 600);
    auto* historyButton = new QPushButton("History", &popover);
    popover.show();
    // Lets the popover's show and layout events run before the button serves as the popup's
    // anchor.
    QApplication::processEvents();

    const QList<HistoryItem> records = dayOfRecords(project);
    state.setQueuedItems(queueOfItems(project));
    // Work posted by filling the queue is done here, outside the timed openings.
    QApplication::processEvents();

    std::vector<double> historyTimes, queueTimes;
    double firstHistoryMs = 0;
    qsizetype rowsBuilt = 0;
    for (int round = 0; round <= kRounds; ++round) {
        const auto openQueue = [&] {
            return timeOpening([&] {
                auto* queue = new QueueView(context, popoverState);
                // The view has no parent, so the close in timeOpening is what frees it.
                queue->setAttribute(Qt::WA_DeleteOnClose);
                queue->resize(400, 500);
                queue->show();
                return queue;
            });
        };
        const auto openHistory = [&] {
            return timeOpening([&] {
                QWidget* popup = showHistoryPopup(historyButton, records, &state, {});
                // Read before timeOpening processes events, so it counts the rows present as soon
                // as the popup is returned. Each round overwrites it, and the last round's count
                // is printed.
                rowsBuilt = popup->findChild<HistoryView*>()->rows().size();
                return popup;
            });
        };
        // The rounds take turns at which opens first.
        double queueMs = 0, historyMs = 0;
        // Round 0 is even, so the first history opening is timed after a queue view has already
        // been opened once.
        if (round % 2 == 0) {
            queueMs = openQueue();
            historyMs = openHistory();
        } else {
            historyMs = openHistory();
            queueMs = openQueue();
        }
        if (round == 0) {
            firstHistoryMs = historyMs;
            continue;  // the first round also loads fonts and icons
        }
        queueTimes.push_back(queueMs);
        historyTimes.push_back(historyMs);
    }

    const double historyMs = median(historyTimes);
    const double queueMs = median(queueTimes);
    // Dereferencing is valid because the counted rounds leave 15 entries in the vector.
    const double worstMs = *std::max_element(historyTimes.begin(), historyTimes.end());
    std::printf("history_popup_open_ms: %.1f\n", historyMs);
    std::printf("history_popup_open_worst_ms: %.1f\n", worstMs);
    std::printf("history_popup_first_open_ms: %.1f\n", firstHistoryMs);
    std::printf("history_popup_rows_built: %lld of %d\n", static_cast<long long>(rowsBuilt), kRecords);
    std::printf("queue_list_open_ms (reference, %d queued items): %.1f\n", kRecords, queueMs);
    std::printf("history_popup_ratio_to_queue_list: %.2f\n", queueMs > 0 ? historyMs / queueMs : 0.0);
    std::printf("history_popup_limit_ms: %.0f\n", kLimitMs);
    // Only the median decides the result, compared unrounded and strictly: 149.96 prints as 150.0
    // yet passes, while exactly 150 fails.
    const bool met = historyMs < kLimitMs;
    std::printf("history_popup: %s\n", met ? "met" : "NOT met");
    if (!met)
        std::fprintf(stderr, "history_popup_open_ms %.1f is not under the limit of %.0f ms\n", historyMs, kLimitMs);
    return met ? 0 : 1;
}
