/*
 * Checks how FolderPanel::choose holds a popover open, shows a dialog and hands back the answer.
 * Trace writes each popover call and each answer into one list, so a test compares the whole order
 * at once. Some tests inject a chooser that keeps the completion to be answered later, the others
 * let the real QFileDialog open as a child of a window. Answers come through the event loop, so
 * the tests wait for the list to grow before they compare it.
 */
#include "ui/common/FolderPanel.h"

#include "support/WaitFor.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace kestrune::test {
namespace {

// Records the popover behaviour calls and the answers in the order they happen.
struct Trace {
    QStringList events;
    // The callback writes into this Trace, so the Trace has to outlive the request and any copy of
    // it.
    FolderPanel::Request request(QWidget* parent = nullptr) {
        FolderPanel::Request request;
        request.message = QStringLiteral("Pick a folder");
        request.parentWindow = parent;
        request.holdPopover = [this](PopoverBehavior behavior) {
            events << (behavior == PopoverBehavior::transient ? "transient" : "applicationDefined");
        };
        return request;
    }
    FolderPanel::Completion completion() {
        // A folder is recorded with its path and an empty optional as "cancelled", so the two
        // outcomes cannot be confused in the list.
        return [this](const std::optional<QString>& folder) { events << (folder ? "chose " + *folder : "cancelled"); };
    }
};

class FolderPanelTest : public ::testing::Test {
protected:
    // The chooser is static and would carry over into the next test. Setting an empty one brings
    // back the real dialog.
    void TearDown() override { FolderPanel::setChooser({}); }

    // A chooser that keeps the completion for the test to answer later.
    void injectChooser() {
        FolderPanel::setChooser([this](const FolderPanel::Request& request, FolderPanel::Completion done) {
            seen = request;
            pending = std::move(done);
            trace.events << "shown";
        });
    }

    Trace trace;
    FolderPanel::Request seen;
    FolderPanel::Completion pending;
};

TEST_F(FolderPanelTest, HoldsThePopoverWhileShownAndReleasesItBeforeTheAnswer) {
    injectChooser();
    QObject receiver;
    FolderPanel::choose(trace.request(), &receiver, trace.completion());
    EXPECT_EQ(trace.events, (QStringList{"applicationDefined", "shown"}));
    EXPECT_EQ(seen.message, "Pick a folder");

    // Calling the completion adds nothing to the list at first. The release and the answer both
    // follow from the event loop, the release before the answer.
    pending(QStringLiteral("/media/editor/RAID/Footage"));
    EXPECT_EQ(trace.events.size(), 2) << "the answer arrives on a later turn of the event loop";
    ASSERT_TRUE(waitFor([&] { return trace.events.size() == 4; }));
    EXPECT_EQ(trace.events.mid(2), (QStringList{"transient", "chose /media/editor/RAID/Footage"}));

    // The second round shows that the panel can be used again and that a cancelled choice releases
    // the popover too.
    trace.events.clear();
    FolderPanel::choose(trace.request(), &receiver, trace.completion());
    pending(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return trace.events.size() == 4; }));
    EXPECT_EQ(trace.events, (QStringList{"applicationDefined", "shown", "transient", "cancelled"}));
}

TEST_F(FolderPanelTest, AGoneReceiverGetsNoAnswerButThePopoverIsReleased) {
    injectChooser();
    auto receiver = std::make_unique<QObject>();
    FolderPanel::choose(trace.request(), receiver.get(), trace.completion());
    // The receiver goes while the dialog is still open. Its answer is dropped, but the popover
    // must not stay held because of that.
    receiver.reset();
    pending(QStringLiteral("/tmp"));
    ASSERT_TRUE(waitFor([&] { return trace.events.contains("transient"); }));
    // One more turn of the event loop gives an unwanted answer the chance to arrive before the
    // list is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(trace.events, (QStringList{"applicationDefined", "shown", "transient"}));
}

TEST_F(FolderPanelTest, TheRealDialogAnswersAcceptAndReject) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("Footage");
    QWidget window;
    window.show();
    QObject receiver;

    // The dialog already exists when choose returns and is found by its object name. No chooser is
    // injected here, so "shown" is missing and a full round has three events instead of four.
    auto openDialog = [&]() -> QFileDialog* {
        FolderPanel::choose(trace.request(&window), &receiver, trace.completion());
        QFileDialog* dialog = window.findChild<QFileDialog*>("FolderPanel");
        return dialog;
    };

    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr) << "parented to the given window";
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly)) << "folders cannot be created unless asked";
    EXPECT_TRUE(dialog->isVisible()) << "opened without blocking";
    dialog->setDirectory(dir.path());
    dialog->selectFile(dir.path() + "/Footage");
    // QFileDialog makes accept() protected, while QDialog has it public. The call is virtual, so
    // it still runs the file dialog's version.
    static_cast<QDialog*>(dialog)->accept();  // the dialog's own accept, as its button runs it
    ASSERT_TRUE(waitFor([&] { return trace.events.size() == 3; }));
    EXPECT_EQ(trace.events, (QStringList{"applicationDefined", "transient", "chose " + dir.path() + "/Footage"}));

    trace.events.clear();
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(waitFor([&] { return trace.events.size() == 3; }));
    EXPECT_EQ(trace.events, (QStringList{"applicationDefined", "transient", "cancelled"}));
}

// The dialog opens on the folder chosen now, or the nearest folder above it that still exists, and
// otherwise in the home folder: never in whatever folder the program was started from.
TEST_F(FolderPanelTest, TheRealDialogOpensOnTheCurrentChoiceElseAtHome) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("Footage");
    const QString startedIn = QDir::currentPath();
    // The working folder now has a "Footage" of its own, so the relative start in the last case
    // would open there if it were resolved against the working folder.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QWidget window;
    window.show();
    QObject receiver;
    // An empty or relative start gives the home folder. For "Footage/Gone/Day 2" neither of the
    // last two folders exists, so the search climbs two levels and opens "Footage".
    const struct {
        QString start;
        QString opens;
    } cases[] = {
        {QString(), QDir::homePath()},
        {dir.path() + "/Footage", dir.path() + "/Footage"},
        {dir.path() + "/Footage/Gone/Day 2", dir.path() + "/Footage"},
        {"Footage", QDir::homePath()},
    };
    for (const auto& c : cases) {
        FolderPanel::Request request = trace.request(&window);
        request.startFolder = c.start;
        FolderPanel::choose(request, &receiver, trace.completion());
        QFileDialog* dialog = window.findChild<QFileDialog*>("FolderPanel");
        ASSERT_NE(dialog, nullptr);
        // Canonical paths resolve symbolic links, so a temporary or home folder reached through a
        // link still compares equal.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(c.opens).canonicalPath()) << c.start.toStdString();
        dialog->reject();
        // Carries out waiting deleteLater calls now, since the loop does not return to the event
        // loop by itself. Otherwise findChild could meet the dialog of the case before.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(startedIn);
}

TEST_F(FolderPanelTest, ADialogClosedWithItsWindowCountsAsCancelled) {
    auto window = std::make_unique<QWidget>();
    window->show();
    QObject receiver;
    FolderPanel::Request request = trace.request(window.get());
    // With creating folders allowed, the dialog must no longer have the ReadOnly option that the
    // default request gives it.
    request.canCreateFolders = true;
    FolderPanel::choose(request, &receiver, trace.completion());
    QFileDialog* dialog = window->findChild<QFileDialog*>("FolderPanel");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));
    // Destroying the window destroys the dialog as its child, with neither accept nor reject
    // called. The receiver is still alive, so it gets the cancelled answer after the popover is
    // released.
    window.reset();
    ASSERT_TRUE(waitFor([&] { return trace.events.size() == 3; }));
    EXPECT_EQ(trace.events, (QStringList{"applicationDefined", "transient", "cancelled"}));
}

}  // namespace
}  // namespace kestrune::test
