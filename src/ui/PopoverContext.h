#pragma once

#include "intake/HistoryItem.h"
#include "platform/UserDefaults.h"

#include <QList>

#include <functional>

namespace kestrune {

class AppState;
class CardkeepQuickLookCoordinator;
class QueueProcessor;
class VolumeDetector;

// What the popover's views read: the shared state, the volume detector, today's history and the
// user defaults. The program uses the shared instances; tests give their own.
struct PopoverContext {
    static constexpr char kUserPopoverHeightKey[] = "userPopoverHeight";
    static constexpr char kFirstImportCompletedKey[] = "firstImportCompleted";

    AppState* appState = nullptr;
    // Places approved queue items; outlives the views that start its batches.
    QueueProcessor* queueProcessor = nullptr;
    // Previews a file; none: the program's preview window.
    CardkeepQuickLookCoordinator* quickLook = nullptr;
    VolumeDetector* volumeDetector = nullptr;
    std::function<QList<HistoryItem>()> todayRecords;
    std::function<UserDefaults()> defaults;

    static PopoverContext shared();
};

}  // namespace kestrune
