#pragma once

#include "core/DownloadItem.h"
#include "intake/FileProcessor.h"
#include "ui/queue/ConflictDialog.h"
#include "ui/queue/UnknownRootDialog.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

namespace kestrune {

class AppState;
class FloatingDialogController;
class NLEChecker;
class UserDefaults;

// The approval road: places approved queue items one after another into their projects. Each item
// is resolved (project, folder, name), checked against the project roots where a folder could be
// added and for a taken name (both ask the user in a floating dialog that holds up only that
// item), moved on the placement service's worker, and reported: queue status, history record,
// analytics, then the editor brought forward or the file revealed, and petals for a batch that
// placed something. One per program, outliving the views that start batches. Main thread.
class QueueProcessor : public QObject {
    Q_OBJECT
public:
    // What the road works with; each empty entry takes the program's own.
    struct Dependencies {
        AppState* appState = nullptr;  // required: queue, settings, projects, job server, history, analytics
        const FileProcessor* fileProcessor = nullptr;    // the state's
        std::function<void()> closePopover;              // the tray popover's close (a window stays)
        std::function<void()> playPetals;                // the petal celebration
        std::function<void(const QStringList&)> reveal;  // the file manager, item selected
        const NLEChecker* nleChecker = nullptr;          // the running editors
        std::function<UserDefaults()> defaults;          // the user defaults
    };

    static QueueProcessor& shared();
    explicit QueueProcessor(Dependencies dependencies, QObject* parent = nullptr);
    ~QueueProcessor() override;

    // Closes the tray's popover and places the items in the given order. Items another batch is
    // working on are passed over (their waiting dialog is raised), as are items classifying,
    // completed, refused by their project or gone by their turn. Returns at once.
    void processItems(const QList<DownloadItem>& items);
    // Whether a batch would place the item as it is now: not while classifying, not once completed,
    // not while its line says its project cannot take it (a project file with no folder of its own).
    static bool takesUp(const DownloadItem& item);

    // Whether any batch or dialog still works on the item.
    bool isWorkingOn(const QUuid& id) const;
    bool isBusy() const { return !m_batches.isEmpty(); }
    // Whether the item waits for the user's answer in an open question window.
    bool isWaitingForAnswer(const QUuid& id) const { return m_openDialogs.contains(id); }

signals:
    // A batch has taken every one of its items to an outcome or a dialog.
    void batchFinished();
    // An item reached its last outcome (placed, failed, skipped) or was let go.
    void itemFinished(const QUuid& id);
    // The item started or stopped waiting for an answer (isWaitingForAnswer()).
    void waitingForAnswerChanged(const QUuid& id);

private:
    struct Batch;
    using Done = std::function<void()>;

    void runNext(const std::shared_ptr<Batch>& batch);
    void finishBatch(const std::shared_ptr<Batch>& batch);
    // Decides the item's project and destination unless it carries one; false: it failed early.
    bool resolveDestination(DownloadItem& item);
    // Resolves, checks and moves one item; `done` runs at its outcome or once a dialog is open.
    void processSingleItem(DownloadItem item, const std::shared_ptr<Batch>& batch, Done done);
    void place(const DownloadItem& item, const std::shared_ptr<Batch>& batch, Done done);
    bool wantsImportJob(const DownloadItem& item) const;

    void showConflictDialog(const DownloadItem& item);
    // The item's project lies outside the roots; `root` is the folder offered to add.
    void showUnknownRootDialog(const DownloadItem& item, const QString& root);
    void handleConflictResolution(const DownloadItem& item, ConflictResolution resolution);
    void handleUnknownRootResolution(const DownloadItem& item, const UnknownRootResolution& resolution);
    void processItemWithResolvedPath(const DownloadItem& item, const QString& resolvedPath, bool replaceExisting);

    // Outcomes. `road` is the item as the road placed it, `passedIn` as it was handed in; a success
    // is recorded under the id its placement gave its record.
    enum class Road { queue, resolved };
    void reportSuccess(const DownloadItem& road, const QUuid& recordId, const DownloadItem& passedIn, bool createNLEJob,
                       Road kind, const std::shared_ptr<Batch>& batch);
    void reportFailure(const DownloadItem& road, const DownloadItem& passedIn, const FileProcessorError& error,
                       Road kind);
    void reportEarlyFailure(const DownloadItem& item, const QString& reason, const QString& errorType);
    void reportSkipped(const DownloadItem& item, const QString& reason);
    void bringEditorForward(const DownloadItem& passedIn);
    void celebrateIfCompleted(const QUuid& id);
    void release(const QUuid& id);
    void setOpenDialog(const QUuid& id, FloatingDialogController* dialog);

    AppState& m_appState;
    Dependencies m_dependencies;
    QList<std::shared_ptr<Batch>> m_batches;
    QSet<QUuid> m_rootCheckApprovedItems;
    QHash<QUuid, QPointer<FloatingDialogController>> m_openDialogs;
    // The program is ending: a placement that still ends is recorded, nothing new is begun or shown.
    bool m_quitting = false;
};

}  // namespace kestrune
