/*
 * Drives the queue tab through its widgets in an open popover and checks both what the widgets
 * show and what the application state holds. A test puts items into the state's queue, opens the
 * popover, then clicks, types or sends key events as a user would. The rows follow the state on a
 * later turn of the event loop, so checks on rows usually wait for a condition instead of reading
 * at once. The queue must be started before items go in, and the tab must be on screen before its
 * editor can work out where an item will land. Several tests also save pictures of the tab to the
 * screens folder.
 */
#include "FakePreviewPanel.h"
#include "FileManagerFixture.h"
#include "QueueFixture.h"

#include "ui/MainTabView.h"
#include "ui/MenuBarView.h"
#include "ui/TabButton.h"
#include "ui/PopoverState.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Transitions.h"
#include "ui/queue/ClearQueueConfirmation.h"
#include "ui/queue/ManualFolderPicker.h"
#include "ui/queue/QueueItemEditor.h"
#include "ui/queue/QueueItemRow.h"
#include "ui/queue/QueueView.h"
#include "ui/queue/StatusBadge.h"
#include "ui/queue/ThumbnailView.h"

#include "intake/ZipFixture.h"
#include "support/MediaFixtures.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// How many rows of a picture hold text: pixels well apart from the background at its top left.
int inkRows(const QImage& picture) {
    // One pixel format for both the grabbed label and the painted reference keeps their gray
    // values comparable.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    // The corner pixel must be free of text, or background and ink trade places and the count
    // means nothing.
    const int background = qGray(image.pixel(0, 0));
    // -1 means that no ink has been met yet; the first row found sets both ends, later rows move
    // only the last one.
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (std::abs(qGray(image.pixel(x, y)) - background) > 48) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    // The result is the span from the first to the last inked row, blank rows in between included:
    // ink in rows 4 and 15 alone gives 12. A picture without ink gives 0.
    return first < 0 ? 0 : last - first + 1;
}

// Adds to the queue fixture what the tests of the tab share: finding the tab and its rows, playing
// one row, and a standard queue of four files.
class QueueTabTest : public QueueFixture {
protected:
    // Looked up anew on each call and never stored, because a tab can go away and a fresh one take
    // its place once the queue has been emptied. The result is null while there is no tab.
    QueueView* tab() { return m_controller->menuBarView().findChild<QueueView*>(); }
    // The tab's row of an item once it shows what `shows` asks of it (rows follow the queue a turn later).
    QueueItemRow* rowShowing(const QUuid& id, const std::function<bool(const DownloadItem&)>& shows) {
        QueueItemRow* found = nullptr;
        // Each poll asks the tab for the row again, so a row replaced during the wait is not held
        // on to. The predicate sees the row's own copy of the item, not the state's, which is how
        // a test knows that the widget has caught up.
        waitFor([&] {
            found = tab() ? tab()->rowFor(id) : nullptr;
            return found && found->isVisible() && shows(found->item());
        });
        return found;
    }
    QueueItemRow* rowOf(const QUuid& id) {
        // The predicate accepts any item, so this waits only for the row to exist and be visible.
        return rowShowing(id, [](const DownloadItem&) { return true; });
    }
    // Presses a row's play button and waits until its batch has finished.
    bool playAndWait(const QUuid& id) {
        QueueItemRow* row = rowOf(id);
        // A missing row or a disabled button gives false without a click, so the caller's
        // assertion fails at once instead of waiting for a batch that never starts.
        if (!row || !row->processButton()->isEnabled()) return false;
        bool finished = false;
        // Connected before the click, so that a batch that ends quickly is not missed.
        const auto connection =
            QObject::connect(m_processor.get(), &QueueProcessor::batchFinished, [&] { finished = true; });
        row->processButton()->click();
        // The wait for idle comes second and is skipped when the batch never reports its end; both
        // must succeed for a true result.
        const bool ok = waitFor([&] { return finished; }) && waitUntilIdle();
        // The lambda refers to a local variable, so the connection must not outlive this call.
        QObject::disconnect(connection);
        return ok;
    }
    PopoverState& popoverState() { return m_controller->menuBarView().popoverState(); }

    // Four queued files of the Film project, the popover open on the download tab.
    QList<DownloadItem> showFour() {
        // The order matters: the queue is started first, then the project is made, since each
        // queued file is given it as its target.
        startQueue({work()});
        film = folderProject("Film");
        // Tests address these by position: 0 is footage, 1 music, 2 a sound effect, 3 a
        // voice-over.
        QList<DownloadItem> items;
        const std::pair<const char*, AssetType> files[] = {{"Sunrise_Timelapse_4K.mov", AssetType::footage},
                                                           {"Upbeat Corporate Theme.mp3", AssetType::music},
                                                           {"whoosh_transition_03.wav", AssetType::sfx},
                                                           {"narration_take2.wav", AssetType::vo}};
        for (const auto& [name, type] : files) items.append(queuedFile(name, type, film));
        // The preview comes from the tab's editor, so the tab has to be shown before the previews
        // can be written.
        QueueView* queue = showQueue();
        // Where each will land, as classification leaves it.
        for (const DownloadItem& item : items)
            m_state->updateQueuedItem(item.id, [&](DownloadItem& i) { i.previewPath = queue->editor().preview(i); });
        // These copies were taken before the previews were written and do not follow the state.
        // Use them for ids and paths, and entry() for an item's current values.
        return items;
    }

    // Empty until showFour() or the test itself assigns it.
    ProjectInfo film;
};

}  // namespace

// The third item is selected before the first, yet the first must be processed first: the batch
// follows the queue, not the order of the clicks. The two items left out must stay queued, with
// the file still in its place.
TEST_F(QueueTabTest, ProcessSelectedPlacesOnlyTheSelectionInQueueOrder) {
    const QList<DownloadItem> items = showFour();
    ASSERT_NE(tab(), nullptr);
    EXPECT_FALSE(tab()->processSelectedButton()->isEnabled());
    tab()->toggleSelection(items[2].id);
    tab()->toggleSelection(items[0].id);
    EXPECT_TRUE(tab()->processSelectedButton()->isEnabled());
    EXPECT_EQ(tab()->countLabel()->text(), "4 items");
    // The rows pick up their previews a turn later; waiting for the last row's preview keeps the
    // picture from being taken before the rows have been filled in.
    ASSERT_NE(rowShowing(items[3].id, [](const DownloadItem& i) { return i.previewPath.has_value(); }), nullptr);
    tab()->grab().save(screensFolder() + "/queue-tab.png");

    bool finished = false;
    QObject::connect(m_processor.get(), &QueueProcessor::batchFinished, [&] { finished = true; });
    // Records each path the first time its item is seen processing. The signal can come again
    // while the same item is still processing, hence the check for a path already listed.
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
    // Processing leaves the selection as it was, finished items included.
    EXPECT_EQ(queue->selectedItems(), (QSet<QUuid>{items[0].id, items[2].id}));

    // Removing three of the four leaves one item, so the counter has to change from "4 items" to
    // the singular "1 item".
    m_state->removeQueuedItems({items[0].id, items[1].id, items[2].id});
    EXPECT_TRUE(waitFor([&] { return queue->countLabel()->text() == "1 item"; })) << queue->countLabel()->text().toStdString();
}

// "Process all" is offered while a batch would still place one of the rows.
TEST_F(QueueTabTest, ProcessAllIsOfferedOnlyWhileARowIsLeftToPlace) {
    const QList<DownloadItem> items = showFour();
    using S = ItemStatus;
    // One entry per row, in queue order. The cases show which states count as left to place:
    // queued, failed and skipped rows do, completed and classifying ones do not.
    const struct {
        const char* what;
        QList<ItemStatus> statuses;
        bool enabled;
    } cases[] = {
        {"all waiting", {S::queued, S::queued, S::queued, S::queued}, true},
        {"every row finished", {S::completed, S::completed, S::completed, S::completed}, false},
        {"finished but for one still classifying", {S::completed, S::classifying, S::completed, S::completed}, false},
        {"finished but for one failed", {S::completed, S::completed, S::failed, S::completed}, true},
        {"finished but for one skipped", {S::skipped, S::completed, S::completed, S::completed}, true},
    };
    // Each case sets the status of all four rows, so nothing carries over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < items.size(); ++i)
            m_state->updateQueuedItem(items[i].id, [&](DownloadItem& item) { item.status = c.statuses[i]; });
        // The button is polled, not read once, because it follows the state on a later turn.
        EXPECT_TRUE(waitFor([&] { return tab()->processAllButton()->isEnabled() == c.enabled; }));
    }
}

// The same button has two meanings. With a selection it deletes those items at once and asks
// nothing; without one it opens a confirmation, and the queue is emptied only after the confirm
// button.
TEST_F(QueueTabTest, TrashDeletesTheSelectionOrAsksBeforeClearing) {
    const QList<DownloadItem> items = showFour();
    QueueView* queue = tab();
    queue->toggleSelection(items[1].id);
    queue->toggleSelection(items[3].id);
    queue->toggleSelection(QUuid::createUuid());  // an item already gone
    queue->trashButton()->click();
    // Two of the four are gone. The unknown id in the selection neither removes anything else nor
    // stops the deletion, and it too is dropped from the selection afterwards.
    ASSERT_EQ(m_state->queuedItems().size(), 2);
    EXPECT_EQ(m_state->queuedItems()[0].id, items[0].id);
    EXPECT_TRUE(queue->selectedItems().isEmpty());
    EXPECT_FALSE(popoverState().isShowingClearConfirmation());

    // Nothing selected: the question, with the count.
    queue->trashButton()->click();
    ASSERT_TRUE(popoverState().isShowingClearConfirmation());
    ASSERT_NE(queue->confirmation(), nullptr);
    EXPECT_TRUE(queue->confirmation()->findChild<QLabel*>() != nullptr);
    // The message is looked for among all labels of the card, so the test does not depend on the
    // card's layout. The count must be 2, the items still queued, not the original 4.
    bool counted = false;
    for (QLabel* label : queue->confirmation()->findChildren<QLabel*>())
        counted |= label->text() == Localization::shared().plural("queue.clear_confirm_message", 2);
    EXPECT_TRUE(counted);
    // The popover grows by the card's height on the next turns of the event loop.
    waitFor([&] { return queue->confirmation()->height() >= queue->confirmation()->sizeHint().height(); }, 1000);
    m_controller->menuBarView().grab().save(screensFolder() + "/queue-tab-clear-confirmation.png");
    // Cancelling closes the card and leaves both items in the queue, so the second round below
    // starts from the same state.
    queue->confirmation()->cancelButton()->click();
    EXPECT_FALSE(popoverState().isShowingClearConfirmation());
    EXPECT_EQ(m_state->queuedItems().size(), 2);

    queue->trashButton()->click();
    queue->confirmation()->confirmButton()->click();
    EXPECT_FALSE(popoverState().isShowingClearConfirmation());  // the card goes at once
    EXPECT_EQ(m_state->queuedItems().size(), 2);                // the queue a moment later
    ASSERT_TRUE(waitFor([&] { return m_state->queuedItems().isEmpty(); }, 2000));
}

TEST_F(QueueTabTest, TheClearQuestionCountsInTheLanguagesPluralForms) {
    // Builds the card on its own, without a tab or popover. The items are default-constructed,
    // since only their number affects the wording checked here.
    const auto message = [](int count) {
        QList<DownloadItem> items(count);
        ClearQueueConfirmation card(items, {}, {});
        QStringList texts;
        for (QLabel* label : card.findChildren<QLabel*>()) texts << label->text();
        // All label texts are joined, so the checks hold wherever in the card a sentence stands.
        return texts.join('\n');
    };
    EXPECT_TRUE(message(1).contains("1 item will be removed from the queue. Its file stays in Downloads."));
    // Checks the whole card: with one item, no label may use the plural, not just the message.
    EXPECT_FALSE(message(1).contains("items"));
    EXPECT_TRUE(message(3).contains("All 3 items will be removed from the queue. The files stay in Downloads."));
}

// Covers both outcomes of the fix button. An item with a project goes straight back to the queue
// with its failure and destination cleared; an item without one is queued again and also handed to
// the project picker.
TEST_F(QueueTabTest, RetryQueuesAFailedItemAgain) {
    const QList<DownloadItem> items = showFour();
    QDir().mkpath(film.projectPath + "/Selects");
    // Choosing a folder by hand sets a manual destination, which gives the retry something to
    // clear.
    ASSERT_TRUE(tab()->editor().chooseManualFolder(items[0].id, "Selects"));
    // The failure is written straight into the state, so no batch has to go wrong to get a failed
    // row.
    m_state->updateQueuedItem(items[0].id, [](DownloadItem& i) {
        i.status = ItemStatus::failed;
        i.failureReason = "The file could not be moved.";
        i.needsManualClassification = true;
    });
    ASSERT_TRUE(entry(items[0].id)->targetPathIsManual);

    // The row's fix button: the item has a project, so it retries.
    QueueItemRow* row = rowShowing(items[0].id, [](const DownloadItem& i) { return i.status == ItemStatus::failed; });
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->fixButton()->isVisible());
    EXPECT_EQ(row->fixButton()->text(), Localization::shared().text("queue.fix.retry"));
    row->fixButton()->click();
    // Fetched after the click, so the checks below read the state as the retry left it. The click
    // takes effect within the call, hence no wait.
    const DownloadItem* retried = entry(items[0].id);
    EXPECT_EQ(retried->status, ItemStatus::queued);
    EXPECT_FALSE(retried->failureReason.has_value());
    EXPECT_FALSE(retried->targetPath.has_value());
    // The folder chosen by hand went with the destination; the preview names where it goes now
    // (the chosen name stays as the subfolder).
    EXPECT_FALSE(retried->targetPathIsManual);
    EXPECT_EQ(retried->previewPath, "Film → 02_Footage → Selects");
    // The retry does not answer the question of classification: the flag and the project stay,
    // only the failure and the destination go.
    EXPECT_TRUE(retried->needsManualClassification);
    EXPECT_EQ(retried->targetProject, film);
    // The retry is recorded exactly once, and the event also has to reach the analytics queue file
    // on disk.
    EXPECT_EQ(events("queue_item_retried", 1).size(), 1);
    EXPECT_TRUE(readFile(m_analytics->queueFilePath()).contains("queue_item_retried"));
    EXPECT_FALSE(popoverState().selectedItemForPicker().has_value());

    // Without a project the fix retries, then opens the project picker for the item.
    m_state->updateQueuedItem(items[1].id, [](DownloadItem& i) {
        i.status = ItemStatus::failed;
        i.targetProject.reset();
    });
    QueueItemRow* orphan = rowShowing(items[1].id, [](const DownloadItem& i) { return i.status == ItemStatus::failed; });
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->fixButton()->text(), Localization::shared().text("queue.fix.select_project"));
    orphan->fixButton()->click();
    ASSERT_TRUE(popoverState().selectedItemForPicker().has_value());
    EXPECT_EQ(popoverState().selectedItemForPicker()->id, items[1].id);
    // The picker's item is already queued again, which shows that the retry ran before the picker
    // was opened.
    EXPECT_EQ(popoverState().selectedItemForPicker()->status, ItemStatus::queued);
}

TEST_F(QueueTabTest, AutoClearRunsOnlyWhileTheTabIsOnScreen) {
    showFour();
    ASSERT_TRUE(tab()->isAutoClearRunning());
    // Shortens the interval to 50 ms so that the clearing happens within the test.
    tab()->setAutoClearIntervalForTesting(50);
    ASSERT_TRUE(waitFor([&] { return m_state->queuedItems().isEmpty(); }, 2000));

    // New items bring a fresh tab; hidden, its hour does not run.
    queuedFile("late.mov", AssetType::footage, film);
    // The emptied queue may have taken the tab with it, so the test waits for one that exists and
    // is visible.
    ASSERT_TRUE(waitFor([&] { return tab() != nullptr && tab()->isVisible(); }));
    // The short interval has to be set again, because this is a new tab and not the one shortened
    // above.
    tab()->setAutoClearIntervalForTesting(50);
    m_controller->hidePopover();
    EXPECT_FALSE(tab()->isAutoClearRunning());
    // This wait is meant to run out: 300 ms is six intervals of 50 ms, enough for a timer still
    // running to have emptied the queue.
    EXPECT_FALSE(waitFor([&] { return m_state->queuedItems().isEmpty(); }, 300));
}

TEST_F(QueueTabTest, RowsAreBuiltAsTheListScrollsAndAStatusChangeKeepsTheOthers) {
    startQueue({work()});
    film = folderProject("Film");
    QList<DownloadItem> items;
    // The paths name files that are never written; the list needs only the items' data. Fifty rows
    // are more than the tab builds at first, as the check below requires.
    for (int i = 0; i < 50; ++i) {
        DownloadItem item;
        item.id = QUuid::createUuid();
        item.path = m_home.downloads() + QString("/clip%1.mov").arg(i);
        item.status = ItemStatus::queued;
        item.predictedType = AssetType::footage;
        items.append(item);
    }
    // All fifty arrive in one change, so the tab builds its list once from the full queue.
    m_state->setQueuedItems(items);
    QueueView* queue = showQueue();
    ASSERT_NE(queue, nullptr);
    // Built as the list scrolls: a screenful first, the rest each time the end comes into view.
    ASSERT_TRUE(waitFor([&] { return !queue->rows().isEmpty(); }));
    EXPECT_LT(queue->rows().size(), 50);
    QScrollBar* bar = queue->findChild<QScrollArea*>()->verticalScrollBar();
    // The scrolling is part of the poll. Each batch of new rows makes the content longer and
    // raises the bar's maximum, so one jump to the end would not reach the fiftieth row.
    ASSERT_TRUE(waitFor([&] {
        bar->setValue(bar->maximum());
        return queue->rows().size() == 50;
    }));
    // Keeps the row pointers themselves, so that the comparison below can tell an updated widget
    // from a rebuilt one.
    const QList<QueueItemRow*> before = queue->rows();
    for (int i = 0; i < 50; ++i) ASSERT_EQ(before[i]->item().id, items[i].id) << "row " << i;
    m_state->updateQueuedItem(items[7].id, [](DownloadItem& i) { i.status = ItemStatus::failed; });
    ASSERT_TRUE(waitFor([&] { return queue->rowFor(items[7].id)->item().status == ItemStatus::failed; }));
    // The same pointers in the same order: the change was applied in place. A rebuilt row would
    // differ here even if it looked the same.
    EXPECT_EQ(queue->rows(), before);
    EXPECT_EQ(before[7]->badge()->text(), Localization::shared().text("status.failed"));
}

// Two ways to choose a folder in a row, each followed through to the file on disk: the subfolder
// menu, which names a folder inside the type's own, and the manual picker, which names a folder of
// the project.
TEST_F(QueueTabTest, AListedFolderChosenInTheRowIsWhereTheFileLands) {
    startQueue({work()});
    film = folderProject("Film");
    QDir().mkpath(film.projectPath + "/02_Footage/Interviews");
    QDir().mkpath(film.projectPath + "/Selects");
    // The two files have different contents, so reading the destination proves that the right file
    // arrived there.
    const DownloadItem byMenu = queuedFile("interview_take3.mov", AssetType::footage, film, "take3");
    const DownloadItem byChip = queuedFile("pier_b-roll.mov", AssetType::footage, film, "pier");
    m_state->updateQueuedItem(byChip.id, [](DownloadItem& i) { i.needsManualClassification = true; });
    showQueue();

    // The subfolder menu lists the footage folder's subfolders when it opens.
    QueueItemRow* menuRow = rowOf(byMenu.id);
    ASSERT_NE(menuRow, nullptr);
    // The menu fills itself when it is about to show. Emitting the signal by hand does that
    // without opening a popup, and the actions must be read only after it.
    emit menuRow->subfolderMenu()->aboutToShow();
    QAction* interviews = nullptr;
    for (QAction* action : menuRow->subfolderMenu()->actions())
        if (action->text() == "Interviews") interviews = action;
    ASSERT_NE(interviews, nullptr);
    interviews->trigger();

    // The manual picker offers the project's own folders.
    QueueItemRow* chipRow = rowShowing(byChip.id, [](const DownloadItem& i) { return i.needsManualClassification; });
    ASSERT_NE(chipRow, nullptr);
    ASSERT_TRUE(chipRow->manualPicker()->isVisible());
    // The folder names and the chips run in parallel, so the index found in one is used for the
    // other.
    const int selects = chipRow->manualPicker()->folders().indexOf("Selects");
    // indexOf gives -1 for a missing name, which must not reach the chip list below.
    ASSERT_GE(selects, 0);
    chipRow->manualPicker()->chips()[selects]->click();
    chipRow->manualPicker()->confirmButton()->click();

    // Both choices have to show in the rows before anything is played. The menu sets a subfolder,
    // while the picker sets a full target path.
    ASSERT_NE(rowShowing(byMenu.id, [](const DownloadItem& i) { return i.targetSubfolder == "Interviews"; }), nullptr);
    ASSERT_NE(rowShowing(byChip.id, [](const DownloadItem& i) { return i.targetPath.has_value(); }), nullptr);
    EXPECT_EQ(rowOf(byMenu.id)->destinationLabel()->fullText(), "Film → 02_Footage → Interviews");
    // With a destination confirmed, the row no longer asks for a folder.
    EXPECT_FALSE(rowOf(byChip.id)->manualPicker()->isVisible());

    ASSERT_TRUE(playAndWait(byMenu.id));
    EXPECT_EQ(readFile(film.projectPath + "/02_Footage/Interviews/interview_take3.mov"), "take3");
    // The file was moved, not copied: nothing is left in the downloads folder.
    EXPECT_FALSE(QFile::exists(byMenu.path));
    ASSERT_TRUE(playAndWait(byChip.id));
    EXPECT_EQ(readFile(film.projectPath + "/Selects/pier_b-roll.mov"), "pier");
    EXPECT_EQ(entry(byChip.id)->status, ItemStatus::completed);
}

TEST_F(QueueTabTest, RevealPicksTheDestinationOrTheDownload) {
    KESTRUNE_RUN_INSIDE_PRIVATE_BUS("QueueTabTest.RevealPicksTheDestinationOrTheDownload", 60'000)
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.isRegistered());
    startQueue({work()});
    film = folderProject("Film");
    const QString placed = writeFile(film.projectPath + "/02_Footage/placed.mov", "x");
    const QString nowhere = film.projectPath + "/02_Footage/not_yet.mov";
    const QString download = writeFile(m_home.downloads() + "/here.mov", "x");
    const QString gone = m_home.downloads() + "/gone.mov";

    // One row of the queue and the path its reveal button must hand to the file manager.
    struct Case {
        const char* what;
        QString path;
        std::optional<QString> targetPath;
        ItemStatus status;
        QString revealed;
    };
    // Together the cases fix the order of choice. A destination that exists wins. A completed item
    // shows its destination even when that is gone. Otherwise the download is shown if it exists,
    // then the destination if one is set, and last the item's own path, though nothing is there.
    const QList<Case> cases = {
        {"destination exists", download, placed, ItemStatus::queued, placed},
        {"completed, destination gone", download, nowhere, ItemStatus::completed, nowhere},
        {"own path exists", download, nowhere, ItemStatus::queued, download},
        {"destination only", gone, nowhere, ItemStatus::failed, nowhere},
        {"nothing", gone, std::nullopt, ItemStatus::queued, gone},
    };
    QList<DownloadItem> items;
    for (const Case& c : cases) {
        DownloadItem item;
        item.id = QUuid::createUuid();
        item.path = c.path;
        item.targetPath = c.targetPath;
        item.status = c.status;
        item.predictedType = AssetType::footage;
        item.targetProject = film;
        items.append(item);
    }
    // The paths have to be exact, so the items are set directly, without queuedFile().
    m_state->setQueuedItems(items);
    showQueue();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        QueueItemRow* row = rowOf(items[i].id);
        ASSERT_NE(row, nullptr) << cases[i].what;
        row->revealButton()->click();
        // The request reaches the file manager asynchronously. Every click adds one entry, so
        // after row i the list must hold more than i of them; for the third row that means at
        // least three.
        ASSERT_TRUE(waitFor([&] { return fileManager.shown.size() > i; })) << cases[i].what;
        // The file manager is given file URLs, not plain paths, one for each request.
        EXPECT_EQ(fileManager.shown[i], QStringList{QUrl::fromLocalFile(cases[i].revealed).toString()}) << cases[i].what;
    }
}

TEST_F(QueueTabTest, RowsLeaveTheListAtOnceWhileTheirPictureFades) {
    // Set before showFour() opens the popover, so that the tab runs its transitions at their real
    // length.
    m_context.transitionMs = Transitions::kDurationMs;
    const QList<DownloadItem> items = showFour();
    // The row may be deleted while the test waits. A QPointer turns null when that happens,
    // whereas a plain pointer would dangle.
    QPointer<QueueItemRow> leaving = tab()->rowFor(items[1].id);
    ASSERT_NE(leaving, nullptr);
    tab()->toggleSelection(items[1].id);
    tab()->trashButton()->click();
    // The queue, the rows and the selection change at once; the fading row takes no clicks.
    EXPECT_EQ(m_state->queuedItems().size(), 3);
    EXPECT_EQ(tab()->rows().size(), 3);
    EXPECT_FALSE(tab()->rows().contains(leaving.data()));
    ASSERT_TRUE(waitFor([&] { return tab()->rowFor(items[1].id) == nullptr; }));  // the state's turn
    // Whether the fading widget still exists at this point depends on timing, so it is checked
    // only if it does.
    if (leaving) EXPECT_FALSE(leaving->isEnabled());

    // The question's card is there at once too, and goes at once from the state.
    tab()->trashButton()->click();
    ASSERT_NE(tab()->confirmation(), nullptr);
    tab()->confirmation()->cancelButton()->click();
    EXPECT_EQ(tab()->confirmation(), nullptr);
    EXPECT_EQ(m_state->queuedItems().size(), 3);
}

TEST_F(QueueTabTest, SpacePreviewsTheFirstSelectedItemWhereItWasDownloaded) {
    test::FakePreviewPanel panel;
    // The coordinator gets the fake panel through a callback. It is declared after the panel and
    // so destroyed before it.
    CardkeepQuickLookCoordinator coordinator([&] { return static_cast<PreviewPanel*>(&panel); });
    // Set before showFour(), so that the popover is opened with this coordinator.
    m_quickLook = &coordinator;
    const QList<DownloadItem> items = showFour();
    QueueView* queue = tab();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(queue, &space);
    // With nothing selected the key is left unaccepted, so that others may still use it, and no
    // preview opens.
    EXPECT_FALSE(space.isAccepted());
    EXPECT_TRUE(panel.shown.isEmpty());

    // Gives the first item a destination elsewhere, to show that the preview takes the download's
    // path and not the target.
    m_state->updateQueuedItem(items[0].id, [](DownloadItem& i) { i.targetPath = "/elsewhere/x.mov"; });
    // The third item is selected before the first; the preview must still show the first one in
    // the queue.
    queue->toggleSelection(items[2].id);
    queue->toggleSelection(items[0].id);
    // Each press gets an event object of its own, because the accepted flag stays on an event once
    // it is set.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(queue, &again);
    EXPECT_TRUE(again.isAccepted());
    EXPECT_EQ(panel.shown, QStringList{items[0].path});
    EXPECT_TRUE(panel.visible);
    QKeyEvent close(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(queue, &close);
    EXPECT_FALSE(panel.visible);  // the same file again: the preview closes
}

// Puts one row in each status on screen for a picture, then the editing parts of a row, and checks
// on the way what each of them shows or allows.
TEST_F(QueueTabTest, ScreensOfTheTabWithItsRows) {
    startQueue({work()});
    film = folderProject("Film");
    QDir().mkpath(film.projectPath + "/02_Footage/Interviews");
    QDir().mkpath(film.projectPath + "/02_Footage/Drone");
    // Writes a small file for the item as well, so that each row has something on disk behind it.
    auto make = [&](const QString& name, AssetType type, ItemStatus status) {
        DownloadItem item;
        item.id = QUuid::createUuid();
        item.path = writeFile(m_home.downloads() + "/" + name, "x");
        item.predictedType = type;
        item.status = status;
        item.targetProject = film;
        return item;
    };
    DownloadItem music = make("Sunrise Drive.mp3", AssetType::music, ItemStatus::queued);
    music.predictedGenre = "Electronic";
    music.predictedMood = "Happy";
    DownloadItem poster = make("poster.png", AssetType::graphic, ItemStatus::classifying);
    // Replaces the placeholder text with a real picture; the thumbnail waited for below could not
    // be made from the text.
    writePng(poster.path, QSize(320, 200));
    DownloadItem stems = make("Stems", AssetType::sfx, ItemStatus::queued);
    // make() has written a plain file under this name. It must go first, or the folder could not
    // be created in its place.
    QFile::remove(stems.path);
    QDir().mkpath(stems.path);
    stems.childFiles = QStringList{"kick.wav", "snare.wav", "riser.wav"};
    stems.predictedSfxCategory = "Whooshes";
    DownloadItem failed = make("interview_take3.mov", AssetType::footage, ItemStatus::failed);
    failed.failureReason = "The folder \"02_Footage\" could not be created";
    // The failed row has no project, as with an item whose project must still be chosen.
    failed.targetProject.reset();
    DownloadItem processing = make("narration.wav", AssetType::vo, ItemStatus::processing);
    DownloadItem completed = make("city_aerial.mp4", AssetType::stockFootage, ItemStatus::completed);
    DownloadItem skipped = make("lower_third.mov", AssetType::motionGraphic, ItemStatus::skipped);
    QList<DownloadItem> items{music, poster, stems, failed, processing, completed, skipped};
    // Stored before the popover opens, so that it can take this height from the start.
    UserDefaults::standard().set(PopoverContext::kUserPopoverHeightKey, 900.0);
    m_state->setQueuedItems(items);
    QueueView* queue = showQueue();
    ASSERT_NE(queue, nullptr);
    for (const DownloadItem& item : items) m_state->updateQueuedItem(item.id, [&](DownloadItem& i) {
        i.previewPath = queue->editor().preview(i);
    });
    queue->toggleSelection(music.id);
    // The thumbnail arrives some time after the row, and the destination line only once its
    // preview is known; the picture waits for both.
    ASSERT_TRUE(waitFor([&] {
        QueueItemRow* row = queue->rowFor(poster.id);
        return row && row->thumbnail()->thumbnail().has_value() && queue->rowFor(music.id)->destinationLabel()->isVisible();
    }));
    QueueItemRow* failedRow = queue->rowFor(failed.id);
    EXPECT_TRUE(failedRow->fixButton()->isVisible());
    // The badge carries the reason too, as its tooltip.
    EXPECT_EQ(failedRow->badge()->toolTip(), *failed.failureReason);
    EXPECT_TRUE(queue->rowFor(stems.id)->findChild<QLabel*>("fileCount")->isVisible());
    EXPECT_FALSE(queue->rowFor(processing.id)->processButton()->isEnabled());
    EXPECT_FALSE(queue->rowFor(poster.id)->processButton()->isEnabled());  // still classifying
    EXPECT_TRUE(m_controller->menuBarView().grab().save(screensFolder() + "/queue-tab-statuses.png"));

    // The editor open: a folder to choose by hand in one row, a refused new name in another.
    DownloadItem manual = make("mystery_track.mp3", AssetType::music, ItemStatus::queued);
    manual.needsManualClassification = true;
    // The editor exists by now, so the previews can be written into the items before they enter
    // the queue.
    manual.previewPath = queue->editor().preview(manual);
    DownloadItem broll = make("b-roll_pier.mov", AssetType::footage, ItemStatus::queued);
    broll.previewPath = queue->editor().preview(broll);
    music.previewPath = queue->editor().preview(music);
    // Replaces the whole queue, so the rows of the first picture make way for these three.
    m_state->setQueuedItems({manual, broll, music});
    QueueItemRow* manualRow = rowShowing(manual.id, [](const DownloadItem&) { return true; });
    ASSERT_NE(manualRow, nullptr);
    ASSERT_TRUE(waitFor([&] { return manualRow->manualPicker()->isVisible(); }));
    // The chip is clicked but not confirmed, so the picker stays open with a choice marked for the
    // picture.
    manualRow->manualPicker()->chips()[0]->click();
    QueueItemRow* brollRow = rowOf(broll.id);
    brollRow->openSubfolderField();
    // A name that would climb out of the destination folder. The row refuses it and says so in a
    // note under which the field stays open.
    QTest::keyClicks(brollRow->subfolderField(), "../x");
    QTest::keyClick(brollRow->subfolderField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return brollRow->subfolderNote()->isVisible(); }));
    EXPECT_TRUE(m_controller->menuBarView().grab().save(screensFolder() + "/queue-tab-editor.png"));

    // The subfolder menu as it opens over the row.
    brollRow->subfolderCancelButton()->click();
    EXPECT_FALSE(brollRow->subfolderField()->isVisible());
    QMenu* menu = brollRow->subfolderMenu();
    // popup() returns at once, whereas exec() would block the test until the menu is closed. The
    // point is the button's lower left corner in screen coordinates.
    menu->popup(brollRow->subfolderButton()->mapToGlobal(QPoint(0, brollRow->subfolderButton()->height())));
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    EXPECT_TRUE(menu->grab().save(screensFolder() + "/queue-tab-subfolder-menu.png"));
    menu->hide();
}

// The rows on screen follow a settings change made while they wait.
TEST_F(QueueTabTest, RowsShowTheirNewPlaceAfterASettingsChange) {
    startQueue({work()});
    film = folderProject("Film");
    DownloadItem song = queuedFile("Sunrise Drive.mp3", AssetType::music, film);
    DownloadItem hit = queuedFile("metal_hit_04.wav", AssetType::sfx, film);
    // Both mood and genre are set, so that a change of the music setting alone moves the song from
    // one folder to the other.
    m_state->updateQueuedItem(song.id, [](DownloadItem& i) {
        i.predictedMood = "Happy";
        i.predictedGenre = "Rock";
    });
    m_state->updateQueuedItem(hit.id, [](DownloadItem& i) { i.predictedSfxCategory = "Impacts"; });
    // True when the row's copy of the item has this preview and its destination line is visible.
    // The second part is reached only with a row found, so rowFor() is not asked about a missing
    // one.
    const auto shows = [this](const QUuid& id, const QString& line) {
        return rowShowing(id, [&](const DownloadItem& i) { return i.previewPath == line; }) != nullptr &&
               tab()->rowFor(id)->destinationLabel()->isVisible();
    };
    ASSERT_NE(showQueue(), nullptr);
    ASSERT_TRUE(shows(song.id, "Film → 03_Audio → Mood → Happy"));
    ASSERT_TRUE(shows(hit.id, "Film → 03_Audio → 02_SFX → Impacts"));
    EXPECT_TRUE(tab()->grab().save(screensFolder() + "/queue-rows-before-settings-change.png"));

    // The test never writes a previewPath itself, so the new lines must come from the change of
    // settings. The song goes from Mood → Happy to Genre → Rock, and the effect loses its last
    // step, Impacts.
    m_state->update([](Config& config) {
        config.musicClassification = MusicMode::genre;
        config.useSfxSubfolders = false;
    });
    EXPECT_TRUE(shows(song.id, "Film → 03_Audio → Genre → Rock"));
    EXPECT_TRUE(shows(hit.id, "Film → 03_Audio → 02_SFX"));
    EXPECT_TRUE(tab()->grab().save(screensFolder() + "/queue-rows-after-settings-change.png"));
}

// Every line of a row is read whole in the popover: the destination line with the letters that
// reach below the baseline, a failed row's reason in full, wrapped or, when longer than the row
// can hold, in its tooltip.
TEST_F(QueueTabTest, EveryLineOfARowIsReadWhole) {
    const QList<DownloadItem> items = showFour();
    QDir().mkpath(film.projectPath + "/02_Footage");
    // A folder name of 150 letters without a break. The reason that uses it contains it twice,
    // which is more than a row can hold.
    const QString longFolder = film.projectPath + "/02_Footage/Interviews/Day 2/Camera B/" + QString(150, u'x');
    const struct {
        const char* what;
        QString reason;
        bool shownWhole;
    } cases[] = {
        {"one line", "Nothing at " + m_home.downloads() + "/interview_take3.mov", true},
        {"two lines", "The folder \"02_Footage\" could not be created in \"Film\": the disk is no longer there.", true},
        {"longer than the row holds", "Cannot move " + longFolder + "/a.mov to " + longFolder + "/b.mov: No space left",
         false},
    };

    // A queued row's destination is drawn whole: its underscores too. The lines are the
    // placement's own, asked again after the settings file music by genre.
    Config config = m_state->config();
    // Changes a copy of the settings and sets it back whole. The previews showFour() wrote no
    // longer fit after this, and the lines below expect the new ones.
    config.musicClassification = MusicMode::genre;
    m_state->setConfig(config);
    m_state->updateQueuedItem(items[1].id, [&](DownloadItem& i) {
        i.predictedGenre = "Rock";
        i.predictedMood = "Happy";
    });
    m_state->updateQueuedItem(items[2].id, [&](DownloadItem& i) { i.predictedSfxCategory = "Whooshes"; });
    // Pairs an item's position in showFour() with its full destination line.
    const std::pair<int, QString> lines[] = {{0, "Film \u2192 02_Footage"},
                                             {1, "Film \u2192 03_Audio \u2192 Genre \u2192 Rock"},
                                             {2, "Film \u2192 03_Audio \u2192 02_SFX \u2192 Whooshes"}};
    for (const auto& [index, line] : lines) {
        SCOPED_TRACE(line.toStdString());
        QueueItemRow* row = rowShowing(items[index].id, [&](const DownloadItem& i) { return i.previewPath == line; });
        ASSERT_NE(row, nullptr) << entry(items[index].id)->previewPath.value_or("").toStdString();
        // Lets the layout settle, so that the label has its final size when it is measured and
        // grabbed.
        QApplication::processEvents();
        ElidedLabel* label = row->destinationLabel();
        // text() is what the label shows after any shortening, so equality means that nothing was
        // left out for lack of width.
        EXPECT_EQ(label->text(), line) << "shortened";
        // The same text drawn with room to spare: the label shows as many rows of it.
        const QFontMetrics metrics(label->font());
        // Three line heights tall, with the baseline in the middle line: the text has a free line
        // above and below and cannot be clipped. This also keeps the top left corner empty, as
        // inkRows() needs.
        QImage free(label->width() + 20, 3 * metrics.height(), QImage::Format_RGB32);
        free.fill(Qt::white);
        QPainter painter(&free);
        painter.setFont(label->font());
        painter.setPen(Qt::black);
        painter.drawText(QPoint(0, metrics.height() + metrics.ascent()), line);
        painter.end();
        // Only the number of inked rows is compared, so the label may place its text differently.
        // A label too low for the underscores would have fewer rows than the free drawing.
        EXPECT_EQ(inkRows(label->grab().toImage()), inkRows(free)) << "the underscores are cut off";
    }
    EXPECT_TRUE(m_controller->menuBarView().grab().save(screensFolder() + "/queue-row-after-settings-change.png"));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same item takes each reason in turn. Waiting for the reason itself, not just for the
        // failed status, keeps a case from checking the row of the one before.
        m_state->updateQueuedItem(items[3].id, [&](DownloadItem& i) {
            i.status = ItemStatus::failed;
            i.failureReason = c.reason;
        });
        QueueItemRow* failed = rowShowing(items[3].id, [&](const DownloadItem& i) { return i.failureReason == c.reason; });
        ASSERT_NE(failed, nullptr);
        QApplication::processEvents();
        auto* reason = failed->findChild<ElidedLabel*>("failureReason");
        ASSERT_NE(reason, nullptr);
        ASSERT_TRUE(reason->isVisible());
        // The list makes room for every line the reason needs (its layout settles a turn later),
        // and shows them all once the row is scrolled to.
        EXPECT_TRUE(waitFor([&] { return reason->height() >= reason->heightForWidth(reason->width()); }))
            << reason->height() << " for " << reason->heightForWidth(reason->width());
        // Scrolls by no more than is needed to show the label; a row below the edge of the list
        // would otherwise count as cut off.
        tab()->findChild<QScrollArea*>()->ensureWidgetVisible(reason, 0, 0);
        QApplication::processEvents();
        // U+200B is a zero-width space at which a long path may wrap. It is invisible, so it is
        // removed before comparing. The third case must differ from its reason, since a text too
        // long for the row has to be shortened.
        EXPECT_EQ(reason->text().remove(QChar(0x200B)) == c.reason, c.shownWhole) << reason->text().toStdString();
        EXPECT_EQ(reason->visibleRegion().boundingRect(), reason->rect()) << "nothing of it is cut off";
        // The tooltip shows in the popover, over its own window.
        QHelpEvent help(QEvent::ToolTip, reason->rect().center(), reason->mapToGlobal(reason->rect().center()));
        // Sending the help event directly spares the test a real mouse pointer and the delay of
        // hovering.
        QApplication::sendEvent(reason, &help);
        EXPECT_TRUE(waitFor([] { return QToolTip::isVisible(); }));
        // The tooltip holds the full reason in each case, so what the row had to shorten can still
        // be read.
        EXPECT_EQ(QToolTip::text().remove(QChar(0x200B)), c.reason);
        // Hidden before the next case, whose wait would otherwise be met by this tooltip.
        QToolTip::hideText();
        // Compared as a std::string, because two char pointers would be compared by address.
        if (std::string(c.what) == "two lines")
            EXPECT_TRUE(m_controller->menuBarView().grab().save(screensFolder() + "/queue-row-failed-reason.png"));
    }
}

namespace {

// The same fixture with German as its language; the tests of the base class are not run again for
// it.
class GermanQueueTabTest : public QueueTabTest {
protected:
    const char* language() const override { return "de"; }
};

}  // namespace

// A failed row says why in the interface language, also when an archive could not be extracted.
TEST_F(GermanQueueTabTest, AnArchiveThatCannotBeExtractedFailsWithAGermanReason) {
    startQueue({work()});
    // Stops at once if another language is already in use, since the expected texts below would
    // then all fail for a reason unrelated to archives.
    ASSERT_EQ(Localization::shared().language(), "de") << "run this case in a process of its own";
    film = folderProject("Film");
    // Two ways for an archive to fail: bytes that are no zip at all, and a proper zip with an
    // entry that points outside its own folder. Each reason names the archive, the second also the
    // entry.
    const struct {
        const char* name;
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {"broken pack.zip", "not a zip archive", "Das Archiv „broken pack.zip“ kann nicht gelesen werden"},
        {"escape.zip", makeZip({{"../outside.wav", "x"}}),
         "Das Archiv „escape.zip“ nennt einen Ort außerhalb seines Ordners: ../outside.wav"},
    };
    QList<DownloadItem> items;
    for (const auto& c : cases) items.append(queuedFile(c.name, AssetType::footage, film, c.bytes));
    // Both archives go through together, so the failure of the first must not keep the second from
    // getting its own reason.
    ASSERT_TRUE(processAndWait(items));
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(entry(items[i].id)->status, ItemStatus::failed);
        EXPECT_EQ(entry(items[i].id)->failureReason, cases[i].reason);
    }

    // The popover is opened only after the failures, so the row is built from an item that has
    // already failed.
    showQueue();
    QueueItemRow* row = rowShowing(items[0].id, [](const DownloadItem& i) { return i.status == ItemStatus::failed; });
    ASSERT_NE(row, nullptr);
    auto* reason = row->findChild<ElidedLabel*>("failureReason");
    ASSERT_NE(reason, nullptr);
    // Visible is not enough: the label must also be tall enough for all wrapped lines at its
    // present width, which the layout settles later.
    EXPECT_TRUE(waitFor([&] { return reason->isVisible() && reason->height() >= reason->heightForWidth(reason->width()); }));
    EXPECT_EQ(reason->text().remove(QChar(0x200B)), cases[0].reason);
    MainTabView* tabs = m_controller->menuBarView().mainTabView();
    // The tab buttons are waited for so that the picture shows the whole popover, not only the
    // list.
    EXPECT_TRUE(waitFor([&] { return !tabs->tabButtons().isEmpty() && tabs->tabButtons().first()->isVisible(); }));
    QApplication::processEvents();
    EXPECT_TRUE(m_controller->menuBarView().grab().save(screensFolder() + "/queue-row-failed-archive-de.png"));
}
