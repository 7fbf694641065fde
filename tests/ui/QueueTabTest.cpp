#include "QueueFixture.h"

#include "ui/MenuBarView.h"
#include "ui/PopoverState.h"
#include "ui/queue/ClearQueueConfirmation.h"
#include "ui/queue/QueueView.h"

#include "support/TestEnvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

class QueueTabTest : public QueueFixture {
protected:
    QueueView* tab() { return m_controller->menuBarView().findChild<QueueView*>(); }
    PopoverState& popoverState() { return m_controller->menuBarView().popoverState(); }

    // Four queued files of the Film project, the popover open on the download tab.
    QList<DownloadItem> showFour() {
        startQueue({work()});
        film = folderProject("Film");
        QList<DownloadItem> items;
        const std::pair<const char*, AssetType> files[] = {{"Sunrise_Timelapse_4K.mov", AssetType::footage},
                                                           {"Upbeat Corporate Theme.mp3", AssetType::music},
                                                           {"whoosh_transition_03.wav", AssetType::sfx},
                                                           {"narration_take2.wav", AssetType::vo}};
        for (const auto& [name, type] : files) items.append(queuedFile(name, type, film));
        showQueue();
        return items;
    }

    ProjectInfo film;
};

}  // namespace

TEST_F(QueueTabTest, ProcessSelectedPlacesOnlyTheSelectionInQueueOrder) {
    const QList<DownloadItem> items = showFour();
    ASSERT_NE(tab(), nullptr);
    EXPECT_FALSE(tab()->processSelectedButton()->isEnabled());
    tab()->toggleSelection(items[2].id);
    tab()->toggleSelection(items[0].id);
    EXPECT_TRUE(tab()->processSelectedButton()->isEnabled());
    EXPECT_EQ(tab()->countLabel()->text(), "4 items");
    tab()->grab().save(screensFolder() + "/queue-tab.png");

    bool finished = false;
    QObject::connect(m_processor.get(), &QueueProcessor::batchFinished, [&] { finished = true; });
    QStringList order;
    QObject::connect(m_state.get(), &AppState::queuedItemsChanged, [&] {
        for (const DownloadItem& item : m_state->queuedItems())
            if (item.status == ItemStatus::processing && !order.contains(item.path)) order.append(item.path);
    });
    QueueView* queue = tab();
    queue->processSelectedButton()->click();
    ASSERT_TRUE(waitFor([&] { return finished; }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(order, (QStringList{items[0].path, items[2].path}));
    EXPECT_EQ(entry(items[1].id)->status, ItemStatus::queued);
    EXPECT_EQ(entry(items[3].id)->status, ItemStatus::queued);
    EXPECT_TRUE(QFile::exists(items[1].path));
    EXPECT_EQ(queue->selectedItems(), (QSet<QUuid>{items[0].id, items[2].id}));
}

TEST_F(QueueTabTest, TrashDeletesTheSelectionOrAsksBeforeClearing) {
    const QList<DownloadItem> items = showFour();
    QueueView* queue = tab();
    queue->toggleSelection(items[1].id);
    queue->toggleSelection(items[3].id);
    queue->toggleSelection(QUuid::createUuid());  // an item already gone
    queue->trashButton()->click();
    ASSERT_EQ(m_state->queuedItems().size(), 2);
    EXPECT_EQ(m_state->queuedItems()[0].id, items[0].id);
    EXPECT_TRUE(queue->selectedItems().isEmpty());
    EXPECT_FALSE(popoverState().isShowingClearConfirmation());

    // Nothing selected: the question, with the count.
    queue->trashButton()->click();
    ASSERT_TRUE(popoverState().isShowingClearConfirmation());
    ASSERT_NE(queue->confirmation(), nullptr);
    EXPECT_TRUE(queue->confirmation()->findChild<QLabel*>() != nullptr);
    bool counted = false;
    for (QLabel* label : queue->confirmation()->findChildren<QLabel*>())
        counted |= label->text() == Localization::shared().format("queue.clear_confirm_message %lld", {"2"});
    EXPECT_TRUE(counted);
    // The popover grows by the card's height on the next turns of the event loop.
    waitFor([&] { return queue->confirmation()->height() >= queue->confirmation()->sizeHint().height(); }, 1000);
    m_controller->menuBarView().grab().save(screensFolder() + "/queue-tab-clear-confirmation.png");
    queue->confirmation()->cancelButton()->click();
    EXPECT_FALSE(popoverState().isShowingClearConfirmation());
    EXPECT_EQ(m_state->queuedItems().size(), 2);

    queue->trashButton()->click();
    queue->confirmation()->confirmButton()->click();
    EXPECT_FALSE(popoverState().isShowingClearConfirmation());  // the card goes at once
    EXPECT_EQ(m_state->queuedItems().size(), 2);                // the queue a moment later
    ASSERT_TRUE(waitFor([&] { return m_state->queuedItems().isEmpty(); }, 2000));
}

TEST_F(QueueTabTest, RetryQueuesAFailedItemAgain) {
    const QList<DownloadItem> items = showFour();
    m_state->updateQueuedItem(items[0].id, [](DownloadItem& i) {
        i.status = ItemStatus::failed;
        i.failureReason = "The file could not be moved.";
        i.targetPath = "/somewhere/x.mov";
        i.needsManualClassification = true;
    });
    tab()->retryItem(*entry(items[0].id));
    const DownloadItem* retried = entry(items[0].id);
    EXPECT_EQ(retried->status, ItemStatus::queued);
    EXPECT_FALSE(retried->failureReason.has_value());
    EXPECT_FALSE(retried->targetPath.has_value());
    EXPECT_FALSE(retried->needsManualClassification);
    EXPECT_EQ(retried->targetProject, film);
    EXPECT_EQ(events("queue_item_retried", 1).size(), 1);
    EXPECT_TRUE(readFile(m_analytics->queueFilePath()).contains("queue_item_retried"));
}

TEST_F(QueueTabTest, AutoClearRunsOnlyWhileTheTabIsOnScreen) {
    showFour();
    ASSERT_TRUE(tab()->isAutoClearRunning());
    tab()->setAutoClearIntervalForTesting(50);
    ASSERT_TRUE(waitFor([&] { return m_state->queuedItems().isEmpty(); }, 2000));

    // New items bring a fresh tab; hidden, its hour does not run.
    queuedFile("late.mov", AssetType::footage, film);
    ASSERT_TRUE(waitFor([&] { return tab() != nullptr && tab()->isVisible(); }));
    tab()->setAutoClearIntervalForTesting(50);
    m_controller->hidePopover();
    EXPECT_FALSE(tab()->isAutoClearRunning());
    EXPECT_FALSE(waitFor([&] { return m_state->queuedItems().isEmpty(); }, 300));
}

TEST_F(QueueTabTest, AStatusChangeKeepsTheOtherRows) {
    startQueue({work()});
    film = folderProject("Film");
    QList<DownloadItem> items;
    for (int i = 0; i < 50; ++i) {
        DownloadItem item;
        item.id = QUuid::createUuid();
        item.path = m_home.downloads() + QString("/clip%1.mov").arg(i);
        item.status = ItemStatus::queued;
        item.predictedType = AssetType::footage;
        items.append(item);
    }
    m_state->setQueuedItems(items);
    QueueView* queue = showQueue();
    ASSERT_NE(queue, nullptr);
    QList<QWidget*> before = queue->rows();
    ASSERT_EQ(before.size(), 50);
    m_state->updateQueuedItem(items[7].id, [](DownloadItem& i) { i.status = ItemStatus::failed; });
    EXPECT_EQ(queue->rows(), before);
}

namespace {

// Records what the coordinator asks of the preview window.
class FakePreviewPanel : public PreviewPanel {
public:
    bool isVisible() const override { return visible; }
    void present(const QString& path) override {
        visible = true;
        shown.append(path);
    }
    void reload(const QString& path) override { shown.append(path); }
    void dismiss() override { visible = false; }

    bool visible = false;
    QStringList shown;
};

}  // namespace

TEST_F(QueueTabTest, SpacePreviewsTheFirstSelectedItemWhereItWasDownloaded) {
    FakePreviewPanel panel;
    CardkeepQuickLookCoordinator coordinator([&] { return static_cast<PreviewPanel*>(&panel); });
    m_quickLook = &coordinator;
    const QList<DownloadItem> items = showFour();
    QueueView* queue = tab();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(queue, &space);
    EXPECT_FALSE(space.isAccepted());
    EXPECT_TRUE(panel.shown.isEmpty());

    m_state->updateQueuedItem(items[0].id, [](DownloadItem& i) { i.targetPath = "/elsewhere/x.mov"; });
    queue->toggleSelection(items[2].id);
    queue->toggleSelection(items[0].id);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(queue, &again);
    EXPECT_TRUE(again.isAccepted());
    EXPECT_EQ(panel.shown, QStringList{items[0].path});
    EXPECT_TRUE(panel.visible);
    QKeyEvent close(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(queue, &close);
    EXPECT_FALSE(panel.visible);  // the same file again: the preview closes
}
