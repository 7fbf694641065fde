#include "QueueFixture.h"

#include "ui/MenuBarView.h"
#include "ui/PopoverWindow.h"
#include "ui/common/FloatingDialogWindow.h"
#include "ui/common/Text.h"
#include "ui/queue/ConflictDialog.h"
#include "ui/queue/QueueItemRow.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

using namespace kestrune;
using namespace kestrune::test;

namespace {

using QueueQuestionsTest = QueueFixture;

FloatingDialogWindow* openQuestion() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* floating = qobject_cast<FloatingDialogWindow*>(window); floating && floating->isVisible())
            return floating;
    return nullptr;
}

}  // namespace

// A name conflict asks in a window of its own while the row stays in the queue. The window belongs
// to the popover (here a window, no tray, which stays open), so the window manager keeps it above
// the popover; the row says it waits for the answer, and its play button brings the question
// forward.
TEST_F(QueueQuestionsTest, AWaitingItemSaysSoAndItsPlayBringsTheQuestionForward) {
    startQueue({work()});
    const ProjectInfo film = folderProject("Film");
    ASSERT_TRUE(processAndWait({queuedFile("take.mov", AssetType::footage, film, "first")}));
    const DownloadItem again = queuedFile("take.mov", AssetType::footage, film, "second");

    QueueView* queue = showQueue();
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(waitFor([&] { return queue->rowFor(again.id) != nullptr; }));
    QueueItemRow* row = queue->rowFor(again.id);
    EXPECT_FALSE(row->isWaitingForAnswer());
    row->processButton()->click();
    ASSERT_TRUE(waitFor([] { return openQuestion() != nullptr; }));
    FloatingDialogWindow* question = openQuestion();
    EXPECT_TRUE(m_controller->isShown()) << "without a tray the window stays, the question above it";
    ASSERT_NE(question->windowHandle(), nullptr);
    EXPECT_EQ(question->windowHandle()->transientParent(), m_controller->popover().windowHandle())
        << "the question belongs to the popover";

    // The popover opened again over the question: the row tells why the item is still there.
    queue = showQueue();
    ASSERT_TRUE(waitFor([&] { return queue->rowFor(again.id) != nullptr; }));
    row = queue->rowFor(again.id);
    EXPECT_TRUE(row->isWaitingForAnswer());
    EXPECT_TRUE(row->waitingLine()->isVisible());
    EXPECT_EQ(row->processButton()->toolTip(), uiText("queue.show_question"));
    EXPECT_TRUE(row->processButton()->isEnabled());
    EXPECT_EQ(question->windowHandle()->transientParent(), m_controller->popover().windowHandle());
    m_controller->popover().grab().save(screensFolder() + "/queue-waiting-for-answer.png");

    // Play on the waiting row: the same question comes forward.
    question->hide();  // as good as buried under other windows
    row->processButton()->click();
    ASSERT_TRUE(waitFor([&] { return question->isVisible(); }));
    EXPECT_TRUE(m_controller->isShown());
    EXPECT_EQ(openQuestion(), question) << "no second question for the same item";

    QTest::keyClick(question, Qt::Key_Return);  // skip
    ASSERT_TRUE(waitFor([&] { return entry(again.id)->status == ItemStatus::skipped; }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(m_processor->isWaitingForAnswer(again.id));
    queue = showQueue();
    if ((row = queue->rowFor(again.id))) {  // a skipped row may have been cleared already
        EXPECT_FALSE(row->isWaitingForAnswer());
        EXPECT_FALSE(row->waitingLine()->isVisible());
    }
}
