#pragma once

#include "PopoverFixture.h"
#include "app/AppStateFixture.h"
#include "ui/PopoverContext.h"
#include "ui/StatusBarController.h"
#include "ui/common/CardkeepQuickLookCoordinator.h"
#include "ui/queue/QueueProcessor.h"
#include "ui/queue/QueueView.h"

#include "core/Localization.h"
#include "support/WaitFor.h"

#include <QStringList>

#include <memory>

namespace kestrune::test {

// The application state in a temporary home with the real job server, history and analytics on
// over the loopback backend, the real popover controller and a queue processor over them. Reveals
// and petals are recorded unless a test asks for the real file manager.
class QueueFixture : public AppStateFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // The interface language (settled for the whole process).
    virtual const char* language() const { return "en"; }

    // Starts the state with analytics on and `roots` as the project roots, then the popover and the
    // processor. `realReveal`: reveals go to the file manager on the session bus; `settings`
    // changes the rest of the stored settings.
    void startQueue(const QStringList& roots, bool realReveal = false,
                    const std::function<void(Config&)>& settings = {});

    // A folder project <root>/<name> (root: <home>/Work) with an audio folder, a recent project of the state.
    ProjectInfo folderProject(const QString& name, const QString& root = {});
    // A queued item for a new file in Downloads with the given bytes.
    DownloadItem queuedFile(const QString& name, AssetType type, const std::optional<ProjectInfo>& project,
                            const QByteArray& bytes = "new");
    // Processes the items and waits until every batch has finished and no item is claimed.
    bool processAndWait(const QList<DownloadItem>& items, int timeoutMs = 10'000);
    bool waitUntilIdle(int timeoutMs = 10'000);
    // Opens the popover and waits for the queue tab: queue changes reach the views a turn later.
    QueueView* showQueue();
    const DownloadItem* entry(const QUuid& id) const;

    // Analytics events of a type in the queue (waits a little for the worker to write them).
    QList<AnalyticsEvent> events(const QString& type, int atLeast = 0);
    QList<HistoryItem> history() const;
    // The move log's lines about an item. The log is the process's one (its folder is kept).
    QStringList movesOf(const QUuid& id) const;

    QString work() const { return m_home.path() + "/Work"; }

    CardkeepQuickLookCoordinator* m_quickLook = nullptr;  // set before startQueue
    std::unique_ptr<FakeCards> m_cards;
    std::unique_ptr<VolumeDetector> m_detector;
    PopoverContext m_context;
    std::unique_ptr<StatusBarController> m_controller;
    std::unique_ptr<QueueProcessor> m_processor;
    QList<QStringList> m_revealed;
    int m_petals = 0;
};

}  // namespace kestrune::test
