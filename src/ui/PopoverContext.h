#pragma once

#include "intake/HistoryItem.h"
#include "platform/UserDefaults.h"
#include "ui/common/Transitions.h"
#include "ui/settings/SettingsContext.h"

#include <QList>

#include <functional>

namespace kestrune {

class AppState;
class CardkeepQuickLookCoordinator;
class CardkeepTransferManager;
class QueueProcessor;
class VolumeDetector;

// Whether the popover closes when it loses the focus (transient) or only when told to
// (applicationDefined: an open file dialog or a drag holds it).
enum class PopoverBehavior { applicationDefined = 0, transient = 1 };

// What the popover's views read: the shared state, the volume detector, today's history and the
// user defaults, and how they hold the popover open. The program uses the shared instances; tests
// give their own.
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
    // Filled by the status controller before it builds the views; empty when no popover hosts them.
    std::function<void(PopoverBehavior)> setPopoverBehavior;
    // What the settings screen works with; empty: the program's services.
    std::function<SettingsContext()> settings;
    // The card transfers a quit asks about; none: the program's.
    CardkeepTransferManager* transferManager = nullptr;
    // Ends the program; empty: the application's quit.
    std::function<void()> quit;
    // How long views take to come into and leave the popover's lists; 0: at once.
    int transitionMs = Transitions::kDurationMs;

    static PopoverContext shared();
};

}  // namespace kestrune
