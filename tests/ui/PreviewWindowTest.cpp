/*
 * Tests how a coordinator drives a preview panel: one file at a time, opened, swapped for another
 * or closed by repeated toggles. The first test uses a fake panel that records calls; the later
 * ones put a real preview window behind the same panel interface and feed it a real, gated or
 * empty image generator. The coordinator gets its panel through a callback, so each test declares
 * the panel first and it outlives the coordinator. Image results arrive after toggle returns, so
 * those tests poll with waitFor before checking them.
 */
#include "FakePreviewPanel.h"

#include "ui/PopoverWindow.h"
#include "ui/common/CardkeepQuickLookCoordinator.h"
#include "ui/common/PreviewWindow.h"

#include "core/Localization.h"
#include "platform/Thumbnailer.h"
#include "support/GatedGenerator.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kestrune::test {
namespace {

TEST(QuickLookCoordinatorTest, OpensRetargetsAndClosesOneFileAtATime) {
    FakePreviewPanel panel;
    CardkeepQuickLookCoordinator coordinator([&] { return static_cast<PreviewPanel*>(&panel); });
    // Before any toggle there is nothing to show.
    EXPECT_EQ(coordinator.numberOfPreviewItems(), 0);
    // An index is harmless with no current file: the answer is an empty optional.
    EXPECT_EQ(coordinator.previewItem(5), std::nullopt);

    coordinator.toggle("/card/A.MP4");
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(panel.dataSource, &coordinator);
    EXPECT_EQ(panel.shown, QStringList{"/card/A.MP4"});
    EXPECT_EQ(coordinator.currentURL(), "/card/A.MP4");
    EXPECT_EQ(coordinator.numberOfPreviewItems(), 1);
    EXPECT_EQ(coordinator.previewItem(0), "/card/A.MP4");
    // The index is ignored while a file is set: 7 gives the same path as 0, although the count is
    // 1.
    EXPECT_EQ(coordinator.previewItem(7), "/card/A.MP4");

    coordinator.toggle("/card/B.MP4");
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(panel.shows, 1) << "retargeting reloads, it does not show again";
    EXPECT_EQ(panel.reloads, 1);
    // The extra parentheses are needed because braces do not shield the comma from the macro,
    // which would otherwise see three arguments.
    EXPECT_EQ(panel.shown, (QStringList{"/card/A.MP4", "/card/B.MP4"}));
    EXPECT_EQ(coordinator.currentURL(), "/card/B.MP4");

    coordinator.toggle("/card/B.MP4");
    EXPECT_FALSE(panel.visible);
    EXPECT_EQ(coordinator.currentURL(), "/card/B.MP4") << "closing keeps the file";
    coordinator.toggle("/card/B.MP4");
    EXPECT_TRUE(panel.visible) << "a third toggle opens it again";

    // The panel is hidden here without the coordinator being involved. The next toggle must
    // therefore go by the panel's real visibility; a remembered "open" state would make it close
    // instead of show. This is the third show, after the first A.MP4 and the reopened B.MP4.
    panel.closeByUser();
    coordinator.toggle("/card/B.MP4");
    EXPECT_TRUE(panel.visible) << "after the close box, the same file opens again";
    EXPECT_EQ(panel.shows, 3);

    CardkeepQuickLookCoordinator without([] { return static_cast<PreviewPanel*>(nullptr); });
    without.toggle("/card/A.MP4");
    EXPECT_EQ(without.currentURL(), std::nullopt) << "no panel: nothing changes";
}

class PreviewWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Builds a name inside the temporary directory and creates no file, so tests that need content
    // must write it themselves.
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST_F(PreviewWindowTest, ShowsALargeImageDecodedOffTheMainThread) {
    const QString jpeg = writeJpeg(path("DSC01234.JPG"), QSize(4000, 3000));
    ASSERT_FALSE(jpeg.isEmpty());
    // Atomic because the generator writes it on another thread while the test thread reads it
    // below.
    std::atomic<QThread*> decodedOn = nullptr;
    PreviewWindow window([&](const QString& file, QSize pixels) {
        decodedOn = QThread::currentThread();
        return Thumbnailer::thumbnail(file, pixels);
    });
    CardkeepQuickLookCoordinator coordinator([&] { return static_cast<PreviewPanel*>(&window); });
    coordinator.toggle(jpeg);
    EXPECT_EQ(window.windowTitle(), "DSC01234.JPG");
    EXPECT_TRUE(window.showsIconCard()) << "the icon card until the image is ready";
    ASSERT_TRUE(waitFor([&] { return !window.showsIconCard(); }));
    // The 4000 x 3000 source is scaled by 0.3 on both sides, so the 4:3 shape is kept.
    EXPECT_EQ(window.shownImage().size(), QSize(1200, 900));
    EXPECT_NE(decodedOn.load(), QThread::currentThread());
    EXPECT_TRUE(window.grab().save(screensFolder() + "/preview-window-image.png"));

    coordinator.toggle(jpeg);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(PreviewWindowTest, AnAnswerForAFileLeftBehindIsDropped) {
    GatedGenerator gate;
    PreviewWindow window(gate.function());
    CardkeepQuickLookCoordinator coordinator([&] { return static_cast<PreviewPanel*>(&window); });
    const QString a = path("A.JPG"), b = path("B.JPG");
    coordinator.toggle(a);
    // Both requests must be held at the gate before either is released; otherwise A could finish
    // before B becomes the current file.
    ASSERT_TRUE(gate.waitForWaiting(1));
    coordinator.toggle(b);
    ASSERT_TRUE(gate.waitForWaiting(2));
    QStringList finished;
    // Connected while both answers are still held, so neither signal can be missed.
    QObject::connect(&window, &PreviewWindow::loadFinished, [&](const QString& p) { finished << p; });
    gate.release(b);
    ASSERT_TRUE(waitFor([&] { return finished.contains(b); }));
    const QImage shownB = window.shownImage();
    // Two null images compare equal, so without this check the final comparison could pass with
    // nothing shown.
    ASSERT_FALSE(shownB.isNull());
    gate.release(a);
    // The signal comes for the outdated file too. Waiting for it shows that A's answer has been
    // handled; checking earlier could pass merely because it had not arrived.
    ASSERT_TRUE(waitFor([&] { return finished.contains(a); }));
    EXPECT_EQ(window.shownPath(), b);
    EXPECT_EQ(window.windowTitle(), "B.JPG");
    EXPECT_EQ(window.shownImage(), shownB);
}

TEST_F(PreviewWindowTest, OtherFilesShowTheIconCard) {
    QFile file(path("CLIPINFO.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2500, 'x'));
    file.close();
    PreviewWindow window;  // the real thumbnailer, which makes nothing of it
    CardkeepQuickLookCoordinator coordinator([&] { return static_cast<PreviewPanel*>(&window); });
    coordinator.toggle(file.fileName());
    ASSERT_TRUE(waitFor([&] { return !window.sizeLabel()->text().isEmpty(); }));
    EXPECT_TRUE(window.showsIconCard());
    EXPECT_EQ(window.nameLabel()->text(), "CLIPINFO.bin");
    EXPECT_EQ(window.sizeLabel()->text(), Localization::shared().byteCount(2500));
    EXPECT_TRUE(window.openButton()->isVisible());
    EXPECT_TRUE(window.grab().save(screensFolder() + "/preview-window-other.png"));

    window.close();  // the close box
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(coordinator.currentURL(), file.fileName());
}

TEST_F(PreviewWindowTest, TheViewInAShownPopoverKeepsTheFocus) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* list = new QLineEdit(content);
    column->addWidget(list);
    PopoverWindow popover(content, true);
    popover.show();
    popover.activateWindow();
    QApplication::setActiveWindow(&popover);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popover));
    list->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == list; }));

    // The generator yields no image for any path, so A.MP4 need not exist and only window and
    // focus behaviour is tested.
    PreviewWindow window([](const QString&, QSize) { return std::optional<QImage>(); });
    CardkeepQuickLookCoordinator coordinator([&] { return static_cast<PreviewPanel*>(&window); });
    coordinator.toggle(path("A.MP4"));
    // Waits for exposure, not activation, because the popover is expected to stay the active
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);  // let any activation the window system sends arrive
    EXPECT_TRUE(popover.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(QApplication::activeWindow(), &popover);

    // Space in the view keeps toggling; once the window has been clicked into, its own Space closes it.
    coordinator.toggle(path("A.MP4"));
    EXPECT_FALSE(window.isVisible());
    coordinator.toggle(path("A.MP4"));
    // The key event goes straight to the preview window, so the window's own handling closes it,
    // not the coordinator.
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace kestrune::test
