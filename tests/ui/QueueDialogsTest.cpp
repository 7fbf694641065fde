/*
 * Drives the conflict dialog and the unknown-root dialog through real windows, key presses and
 * clicks, and checks what reaches their callbacks. Each test creates a controller with callbacks
 * that usually append to a local list, shows it and acts on it. No test deletes a controller: it
 * asks for its own deletion once its window closes, so the tests hold it in a QPointer and flush
 * the deferred deletions before expecting null. One test opens no window and checks suggestedRoot
 * against folders laid out in temporary directories.
 */
#include "ui/queue/ConflictDialogWindowController.h"
#include "ui/queue/UnknownRootDialogWindowController.h"
#include "ui/common/Text.h"

#include "support/TempHome.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Runs the deletions a closed controller asked for.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

DownloadItem conflictItem(const QString& name) {
    DownloadItem item;
    item.id = QUuid::createUuid();
    item.path = "/home/ana/Downloads/" + name;
    item.targetPath = "/home/ana/Work/Film/03_Audio/" + name;
    return item;
}

ProjectInfo project(const QString& path) {
    ProjectInfo info;
    info.id = QUuid::createUuid();
    info.name = QStringLiteral("Spring");
    info.projectPath = path;
    return info;
}

// Filled by reference from the controller's callbacks. It is a list rather than a single value, so
// that an answer given twice shows up as two entries; unanswered counts windows closed without a
// choice.
struct Answers {
    QList<ConflictResolution> given;
    int unanswered = 0;
};

// The caller's Answers must outlive the controller, because both callbacks keep a reference to it.
// The returned pointer must not be deleted: the controller goes away by itself after its window
// closes.
ConflictDialogWindowController* openConflict(const DownloadItem& item, Answers& answers) {
    auto* controller = new ConflictDialogWindowController(
        item, [&answers](ConflictResolution r) { answers.given.append(r); }, [&answers] { ++answers.unanswered; });
    controller->show();
    return controller;
}

// Relies on the order in which findChildren returns the radio buttons: 0 is overwrite and 1 is
// version, as the cases below expect. Adding or moving a button in the dialog can shift these
// indexes.
QRadioButton* choice(ConflictDialogWindowController* controller, int index) {
    return controller->dialog()->findChildren<QRadioButton*>().at(index);
}

}  // namespace

TEST(ConflictDialog, EachAnswerIsGivenOnceAndClosesItsOwnWindow) {
    struct Case {
        const char* what;
        std::function<void(ConflictDialogWindowController*)> act;
        ConflictResolution expected;
    };
    // Return and Confirm send the current choice, which starts as skip; Cancel sends skip whatever
    // is selected. The last case selects overwrite first, to prove that the selection does not
    // leak through Cancel.
    const QList<Case> cases{
        {"Return at once", [](auto* c) { QTest::keyClick(c->window(), Qt::Key_Return); }, ConflictResolution::skip},
        {"version + Confirm", [](auto* c) { choice(c, 1)->click(); c->dialog()->confirmButton()->click(); },
         ConflictResolution::version},
        {"overwrite + Confirm", [](auto* c) { choice(c, 0)->click(); c->dialog()->confirmButton()->click(); },
         ConflictResolution::overwrite},
        {"overwrite + Cancel", [](auto* c) { choice(c, 0)->click(); c->dialog()->cancelButton()->click(); },
         ConflictResolution::skip},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Answers answers;
        // QPointer turns null when the object is destroyed, so the same variables serve for the
        // second press and for the proof of deletion at the end.
        QPointer<ConflictDialogWindowController> controller = openConflict(conflictItem("clip.wav"), answers);
        QPointer<QWidget> window = controller->window();
        EXPECT_EQ(window->windowTitle(), uiText("conflict.window_title"));
        EXPECT_EQ(window->size(), QSize(500, 400));
        EXPECT_EQ(controller->dialog()->resolution(), ConflictResolution::skip);
        test.act(controller);
        // A second press before the window is gone gives nothing more.
        if (controller) controller->dialog()->confirmButton()->click();
        EXPECT_EQ(answers.given, QList<ConflictResolution>{test.expected});
        EXPECT_EQ(answers.unanswered, 0);
        EXPECT_FALSE(window && window->isVisible());
        flushDeletes();
        EXPECT_TRUE(controller.isNull());
        EXPECT_TRUE(window.isNull());
    }
}

TEST(ConflictDialog, TheCloseBoxGivesNoAnswerButReleasesTheController) {
    Answers answers;
    QPointer<ConflictDialogWindowController> controller = openConflict(conflictItem("clip.wav"), answers);
    QPointer<QWidget> window = controller->window();
    // Closing the window directly stands for its close box and bypasses Confirm and Cancel. The
    // third callback must then run once, with the answer list left empty.
    window->close();
    flushDeletes();
    EXPECT_TRUE(answers.given.isEmpty());
    EXPECT_EQ(answers.unanswered, 1);
    EXPECT_TRUE(controller.isNull());
    EXPECT_TRUE(window.isNull());
}

TEST(ConflictDialog, TwoOpenDialogsAnswerEachForItsOwnItem) {
    QList<std::pair<QUuid, ConflictResolution>> answers;
    auto open = [&](const DownloadItem& item) {
        auto* controller = new ConflictDialogWindowController(
            item, [&answers, id = item.id](ConflictResolution r) { answers.append({id, r}); });
        controller->show();
        return QPointer<ConflictDialogWindowController>(controller);
    };
    const DownloadItem first = conflictItem("a.wav");
    const DownloadItem second = conflictItem("b.wav");
    QPointer<ConflictDialogWindowController> firstController = open(first);
    QPointer<ConflictDialogWindowController> secondController = open(second);
    // The second window is put beside the first, not over it.
    EXPECT_EQ(secondController->window()->pos() - firstController->window()->pos(), QPoint(24, 24));

    firstController->dialog()->confirmButton()->click();
    flushDeletes();
    EXPECT_TRUE(firstController.isNull());
    ASSERT_FALSE(secondController.isNull());
    EXPECT_TRUE(secondController->window()->isVisible());
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].first, first.id);

    // This answer differs from the skip that the first dialog starts with, so a mix-up of the two
    // shows in the id or in the resolution.
    choice(secondController, 1)->click();
    QTest::keyClick(secondController->window(), Qt::Key_Return);
    flushDeletes();
    EXPECT_TRUE(secondController.isNull());
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[1], std::make_pair(second.id, ConflictResolution::version));
}

TEST(UnknownRootDialog, SuggestedRootIsTheFolderAboveTheProjectsFolder) {
    TempHome home;
    // A project given as a folder, not a file: its own parent is the root, so W/C/Spring gives
    // W/C, with or without a trailing slash.
    const QString folderProject = home.path() + "/W/C/Spring";
    ASSERT_TRUE(QDir().mkpath(folderProject));
    // A project file in an edit folder beside the project's material: the folder above the project's.
    ASSERT_TRUE(QDir().mkpath(home.path() + "/W/C/Summer/Schnitt/Premiere"));
    // Rohmaterial beside Schnitt is what shows Summer to be the project's folder. The result must
    // therefore be W/C, although the file lies two folders deeper, in Summer/Schnitt/Premiere.
    ASSERT_TRUE(QDir().mkpath(home.path() + "/W/C/Summer/Rohmaterial"));
    const QString edit = writeFile(home.path() + "/W/C/Summer/Schnitt/Premiere/Summer.prproj", "project");
    // A new project beside the client's invoices: the client's folder holds the project's.
    ASSERT_TRUE(QDir().mkpath(home.path() + "/W/Acme/Invoices"));
    const QString wedding = writeFile(home.path() + "/W/Acme/Crawford Wedding/Crawford.prproj", "project");
    // Never the home folder or one above it: a project file loose in it or in Downloads, or a
    // project's folder directly in the home folder.
    const QString loose = writeFile(home.path() + "/Spot.prproj", "project");
    const QString downloaded = writeFile(home.path() + "/Downloads/Promo.prproj", "project");
    const QString inHome = writeFile(home.path() + "/Promo/Promo.prproj", "project");
    // A project folder kept as a link into another disk's folders: offered where the user keeps it.
    writeFile(home.path() + "/Disk/Archive/Film/Film.prproj", "project");
    ASSERT_TRUE(QDir().mkpath(home.path() + "/Disk/Archive/Film/Footage"));
    ASSERT_TRUE(QDir().mkpath(home.path() + "/Work"));
    // QFile::link takes the target first and the link's name second. Work/Film leads to
    // Disk/Archive/Film, yet the expected root is Work, so the link must not be resolved before
    // going up.
    ASSERT_TRUE(QFile::link(home.path() + "/Disk/Archive/Film", home.path() + "/Work/Film"));
    // Paths that were not created here count too: /W/C/S/S.prproj lies in /W/C/S, so /W/C is
    // offered. /S/S.prproj would leave just the file system's root, and a bare file name or an
    // empty string has no folder to go up from; these give nothing.
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {home.path() + "/Work/Film/Film.prproj", home.path() + "/Work"},
        {"/W/C/S/S.prproj", QStringLiteral("/W/C")},
        {edit, home.path() + "/W/C"},
        {wedding, home.path() + "/W/Acme"},
        {loose, std::nullopt},
        {downloaded, std::nullopt},
        {inHome, std::nullopt},
        {folderProject, home.path() + "/W/C"},
        {folderProject + "/", home.path() + "/W/C"},
        {"/resolve-project/Spring", std::nullopt},
        {"/S/S.prproj", std::nullopt},
        {"S.prproj", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(suggestedRoot(path), expected) << path.toStdString();

    // A custom Downloads folder outside the home folder is never offered, nor the folder above it.
    QTemporaryDir disk;
    const QString incoming = disk.path() + "/Incoming";
    writeFile(incoming + "/Acme/Spot/Footage/A001.mov", "clip");
    // The files are written while the list is built, in list order and before any path is judged,
    // so ClientJob already exists when it is passed as a folder. Spot lies one level further down:
    // going up from it ends at Acme, which is below the watched folder and may be offered.
    const QList<std::pair<QString, std::optional<QString>>> watchedCases{
        {writeFile(incoming + "/Promo.prproj", "project"), std::nullopt},
        {writeFile(incoming + "/ClientJob/ClientJob.prproj", "project"), std::nullopt},
        {writeFile(incoming + "/Teaser/Edit/Teaser.prproj", "project"), std::nullopt},
        {incoming, std::nullopt},
        {incoming + "/ClientJob", std::nullopt},
        {writeFile(incoming + "/Acme/Spot/Spot.prproj", "project"), incoming + "/Acme"},
    };
    for (const auto& [path, expected] : watchedCases)
        EXPECT_EQ(suggestedRoot(path, {incoming}), expected) << path.toStdString();
}

TEST(UnknownRootDialog, ProceedSendsTheRootShownUnderTheCheckbox) {
    struct Case {
        const char* what;
        std::function<void(UnknownRootDialogWindowController*)> act;
        UnknownRootResolution expected;
    };
    // The root travels in the answer only while the box is ticked, and it starts ticked: Return
    // alone adds /W/Clients, and one click on the box proceeds without it. Cancel wins over the
    // box in both states.
    const QList<Case> cases{
        {"Return", [](auto* c) { QTest::keyClick(c->window(), Qt::Key_Return); },
         UnknownRootResolution::proceedAndAddRoot("/W/Clients")},
        {"checkbox off + Return",
         [](auto* c) { c->dialog()->addRootBox()->click(); QTest::keyClick(c->window(), Qt::Key_Return); },
         UnknownRootResolution::proceedWithout()},
        {"Cancel", [](auto* c) { c->dialog()->cancelButton()->click(); }, UnknownRootResolution::cancel()},
        {"checkbox off + Cancel", [](auto* c) { c->dialog()->addRootBox()->click(); c->dialog()->cancelButton()->click(); },
         UnknownRootResolution::cancel()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        QList<UnknownRootResolution> answers;
        QPointer<UnknownRootDialogWindowController> controller = new UnknownRootDialogWindowController(
            project("/W/Clients/Spring/Spring.prproj"), "/W/Clients", [&](UnknownRootResolution r) { answers.append(r); });
        controller->show();
        UnknownRootDialog* dialog = controller->dialog();
        EXPECT_EQ(controller->window()->size(), QSize(500, 350));
        EXPECT_TRUE(dialog->addRootBox()->isVisible());
        EXPECT_EQ(dialog->rootLabel()->text(), dialog->suggestion());
        test.act(controller);
        ASSERT_EQ(answers.size(), 1);
        EXPECT_EQ(answers[0], test.expected);
        flushDeletes();
        EXPECT_TRUE(controller.isNull());
    }
}

TEST(QueueDialogScreens, LongNamesWrapInsideTheirBoxes) {
    // 39 characters of prefix, 97 repeated ones and 4 for the extension make 140. There is no
    // space to break at, so the box has to wrap inside the name.
    const QString longName = "Cinematic_Orchestral_Rise_Final_Master_" + QString(97, QLatin1Char(QLatin1Char(0x78)))+ ".wav";
    ASSERT_EQ(longName.size(), 140);
    QPointer<ConflictDialogWindowController> conflict =
        new ConflictDialogWindowController(conflictItem(longName), [](ConflictResolution) {});
    conflict->show();
    QWidget* box = conflict->dialog()->findChild<QPlainTextEdit*>();
    ASSERT_NE(box, nullptr);
    // The two bounds work together: the box may not grow past 100 pixels, yet must be taller than
    // two text lines, which a single cut-off line would fail.
    EXPECT_LE(box->height(), 100);
    EXPECT_GT(box->height(), 2 * box->fontMetrics().lineSpacing());  // wrapped onto several lines
    EXPECT_TRUE(conflict->window()->grab().save(screensFolder() + "/queue-conflict-dialog.png"));
    conflict->close();

    QPointer<UnknownRootDialogWindowController> dialog = new UnknownRootDialogWindowController(
        project("/home/ana/Work/Clients/Spring/Spring.prproj"), "/home/ana/Work/Clients", [](UnknownRootResolution) {});
    dialog->show();
    EXPECT_TRUE(dialog->window()->grab().save(screensFolder() + "/queue-unknown-root-dialog.png"));
    dialog->close();
    // Both controllers were closed without an answer, and this one flush carries out their
    // deletions.
    flushDeletes();
}
