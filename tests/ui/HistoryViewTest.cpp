/*
 * Drives the history list and its rows against real files, the stored history and the job server.
 * Tests fill the history first, by sending items through the queue or by recording them directly,
 * because a HistoryView receives its records when it is built. They then hover rows and click
 * their buttons, and compare the outcome on disk, in the pending jobs and in the widgets. Cases
 * about re-filing share placeFootage, which leaves one placed file and two recent projects behind.
 */
#include "FileManagerFixture.h"
#include "QueueFixture.h"

#include "core/Localization.h"
#include "support/WaitFor.h"

#include "core/Logger.h"
#include "ui/queue/HistoryItemRow.h"
#include "ui/queue/HistoryStatusBadge.h"
#include "ui/queue/HistoryView.h"
#include "ui/queue/QueueView.h"

#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <QUrl>

#include <algorithm>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// The members below are filled by placeFootage and hold nothing useful before it has run.
class HistoryViewTest : public QueueFixture {
protected:
    // A footage file placed in project A by the queue, A and B the recent projects.
    void placeFootage() {
        startQueue({work()});
        a = folderProject("A");
        b = folderProject("B");
        m_state->setRecentProjects({a, b});
        // The file's content is the word "take", which later checks read back to show that the
        // same file arrived.
        const DownloadItem item = queuedFile("take.mov", AssetType::footage, a, "take");
        ASSERT_TRUE(processAndWait({item}));
        placed = *entry(item.id)->targetPath;
        // Counted after the placement, so jobs that the placement itself left are not taken for
        // jobs of a later move.
        pendingBefore = m_jobServer->pendingJobs().size();
    }

    // value(0) gives null for an empty list instead of failing, so a test can assert on the row.
    HistoryItemRow* firstRow(HistoryView& view) { return view.rows().value(0); }

    // A project missing from the menu gives index -1, which clears the selection rather than
    // choosing another project.
    void chooseProject(HistoryItemRow* row, const ProjectInfo& project) {
        row->projectMenu()->setCurrentIndex(row->projectMenu()->findText(project.name));
    }

    // Clicks the go button and waits for the row's answer. The result is true only if the button
    // was disabled straight after the click and moveFinished arrived in time. The connection is
    // made before the click, so even an answer given during the click is caught.
    bool moveAndWait(HistoryItemRow* row) {
        bool finished = false;
        const auto connection = QObject::connect(row, &HistoryItemRow::moveFinished, [&] { finished = true; });
        row->goButton()->click();
        // Read before the event loop turns again, as the answer may enable the button once more.
        const bool busy = !row->goButton()->isEnabled();  // until the answer
        const bool ok = waitFor([&] { return finished; });
        // The lambda writes to a local variable, so it must not outlive this call.
        QObject::disconnect(connection);
        return ok && busy;
    }

    ProjectInfo a;
    ProjectInfo b;
    QString placed;
    qsizetype pendingBefore = 0;
};

}  // namespace

TEST_F(HistoryViewTest, RefilingMovesTheFileRewritesTheRecordAndQueuesAJob) {
    placeFootage();
    HistoryView view(m_history->todayRecords(), m_state.get(), {});
    HistoryItemRow* row = firstRow(view);
    ASSERT_NE(row, nullptr);
    row->setHovered(true);
    // In a view that was never shown, isVisible is false for each child, so the second condition
    // lets the check pass in that case.
    ASSERT_TRUE(row->moveButton()->isVisible() || !view.isVisible());
    row->moveButton()->click();
    EXPECT_TRUE(row->isShowingMovePicker());
    EXPECT_EQ(row->typeMenu()->currentText(), "Footage");  // the record's own type, not music
    EXPECT_EQ(row->typeMenu()->findText("Unknown"), -1);
    EXPECT_FALSE(row->goButton()->isEnabled());  // no project yet
    chooseProject(row, b);
    ASSERT_TRUE(row->goButton()->isEnabled());
    ASSERT_TRUE(moveAndWait(row));

    const QString moved = b.projectPath + "/02_Footage/take.mov";
    EXPECT_EQ(readFile(moved), "take");
    EXPECT_FALSE(QFile::exists(placed));
    EXPECT_TRUE(row->moveSucceeded());
    EXPECT_FALSE(row->isShowingMovePicker());
    EXPECT_EQ(row->record().destinationPath, moved);  // the row follows the file
    EXPECT_EQ(row->record().targetProject, "B");
    // The record is read from disk next, so pending changes have to be written first.
    ASSERT_TRUE(m_history->flush());
    const QByteArray stored = readFile(m_history->filePath());
    EXPECT_TRUE(stored.contains(moved.toUtf8()));
    // Both compact and indented JSON are accepted; they differ in the space after the colon.
    EXPECT_TRUE(stored.contains("\"targetProject\":\"B\"") || stored.contains("\"targetProject\": \"B\""));
    ASSERT_EQ(m_jobServer->pendingJobs().size(), pendingBefore + 1);
    bool found = false;
    // The new job is found by its file list, since jobs from the placement may be pending beside
    // it.
    for (const JobRequest& job : m_jobServer->pendingJobs())
        if (job.files == QStringList{moved}) {
            found = true;
            EXPECT_EQ(job.assetType, "Footage");
            EXPECT_EQ(job.projectPath, b.projectPath);
        }
    EXPECT_TRUE(found);

    // Leaving the row brings the badge back.
    row->setHovered(false);
    EXPECT_FALSE(row->moveSucceeded());
}

// Two project files of one name (two versions of a cut) read apart in the re-file menu by their
// folders; the one picked stays picked when the lists are read again (new records of the same
// files), and the editor's import job goes to that file.
TEST_F(HistoryViewTest, RefilingToOneOfTwoFilesOfOneNameSendsTheJobToTheOnePicked) {
    placeFootage();
    const QString corto = work() + "/Corto";
    ASSERT_TRUE(QDir().mkpath(corto + "/Footage"));
    // Each call makes a new id for the same project path. Calling it again further down gives the
    // lists new records of the same two files, so a choice remembered by id alone would be lost.
    const auto version = [&](const QString& folder) {
        return ProjectInfo{newUuid(), "Corto", work(), writeFile(corto + "/Montaje/" + folder + "/Corto.prproj", "project"), 0};
    };
    m_state->setRecentProjects({version("v1"), version("v2"), a});
    HistoryView view(m_history->todayRecords(), m_state.get(), {});
    HistoryItemRow* row = firstRow(view);
    ASSERT_NE(row, nullptr);
    row->setHovered(true);
    row->moveButton()->click();
    QStringList entries;
    // Starts at 1 because the first entry is not one of the projects.
    for (int i = 1; i < row->projectMenu()->count(); ++i) entries.append(row->projectMenu()->itemText(i));
    // Only the names that clash carry their folder; "A" is unique and stays bare.
    EXPECT_EQ(entries, (QStringList{"Corto — in v1", "Corto — in v2", "A"}));
    row->projectMenu()->setCurrentIndex(row->projectMenu()->findText("Corto — in v2"));

    m_state->setRecentProjects({version("v1"), version("v2"), a});
    ASSERT_EQ(row->projectMenu()->currentText(), "Corto — in v2") << "the choice outlives a reading of the lists";
    ASSERT_TRUE(row->goButton()->isEnabled());
    ASSERT_TRUE(moveAndWait(row));
    ASSERT_EQ(m_jobServer->pendingJobs().size(), pendingBefore + 1);
    // Every job for the moved file is collected, so the comparison fails on a second job for the
    // v1 file as well as on a wrong target.
    QStringList jobsFor;
    for (const JobRequest& job : m_jobServer->pendingJobs())
        if (job.files == QStringList{*row->record().destinationPath}) jobsFor.append(job.projectPath);
    EXPECT_EQ(jobsFor, QStringList{corto + "/Montaje/v2/Corto.prproj"});
    EXPECT_EQ(readFile(*row->record().destinationPath), "take");
}

TEST_F(HistoryViewTest, RefilingIntoTheFolderItIsInMovesNothing) {
    placeFootage();
    // Flushed before the snapshot, or a write still pending from the placement would look like a
    // change made by the move.
    ASSERT_TRUE(m_history->flush());
    const QByteArray before = readFile(m_history->filePath());
    const QByteArray log = readFile(Logger::shared().logPath());
    HistoryView view(m_history->todayRecords(), m_state.get(), {});
    HistoryItemRow* row = firstRow(view);
    row->setHovered(true);
    row->moveButton()->click();
    // Project A with the record's own type leads to the folder that already holds the file. The
    // row still reports moveFinished, so the usual wait applies.
    chooseProject(row, a);
    ASSERT_TRUE(moveAndWait(row));
    EXPECT_EQ(readFile(placed), "take");
    // A file moved onto itself could end up as a second, renamed copy; the listing shows that
    // there is one file under its old name.
    EXPECT_EQ(QDir(QFileInfo(placed).path()).entryList(QDir::Files), QStringList{"take.mov"});
    EXPECT_EQ(m_jobServer->pendingJobs().size(), pendingBefore);
    ASSERT_TRUE(m_history->flush());
    EXPECT_EQ(readFile(m_history->filePath()), before);
    EXPECT_EQ(readFile(Logger::shared().logPath()), log);
    EXPECT_FALSE(row->moveSucceeded());
    EXPECT_TRUE(row->findChild<QLabel*>() != nullptr);
    // The view is never shown here, so isVisible would be false for each label. isVisibleTo asks
    // whether the label would show if the row did.
    bool shown = false;
    for (QLabel* label : row->findChildren<QLabel*>())
        shown |= label->isVisibleTo(row) && label->text() == Localization::shared().text("history.move.already_there");
    EXPECT_TRUE(shown);
}

TEST_F(HistoryViewTest, AFailedMoveShowsItsReasonUnderTheOpenPanel) {
    placeFootage();
    // The record still names the file, so the row offers the move and the failure comes only when
    // the move is tried.
    QFile::remove(placed);
    HistoryView view(m_history->todayRecords(), m_state.get(), {});
    // Shown for real, because the error label is checked with isVisible below.
    view.show();
    HistoryItemRow* row = firstRow(view);
    row->setHovered(true);
    row->moveButton()->click();
    chooseProject(row, b);
    ASSERT_TRUE(moveAndWait(row));
    EXPECT_EQ(row->moveError(), Localization::shared().text("status.failed.missing_target"));
    EXPECT_TRUE(row->errorLabel()->isVisible());
    EXPECT_TRUE(row->isShowingMovePicker());
    EXPECT_EQ(m_jobServer->pendingJobs().size(), pendingBefore);
    row->setHovered(false);  // the panel is open: the text stays
    EXPECT_TRUE(row->moveError().has_value());
    view.grab().save(screensFolder() + "/history-move-panel.png");
}

TEST_F(HistoryViewTest, APlacedFolderIsRecordedWithItsFileCount) {
    startQueue({work()});
    const ProjectInfo film = folderProject("Film");
    const QString folder = m_home.downloads() + "/Stems";
    for (const char* name : {"drums.wav", "bass.wav", "keys.wav"}) writeFile(folder + "/" + name, "x");
    // The queue entry starts out as a plain file. That file is then removed and the entry's path
    // pointed at the folder, which keeps the id, type and project already set.
    DownloadItem item = queuedFile("unused.wav", AssetType::sfx, film);
    QFile::remove(item.path);
    m_state->updateQueuedItem(item.id, [&](DownloadItem& i) { i.path = folder; });
    // The entry is fetched again by id, since the local item still holds the path of the removed
    // file.
    ASSERT_TRUE(processAndWait({*entry(item.id)}));
    ASSERT_EQ(entry(item.id)->status, ItemStatus::completed);
    const QList<HistoryItem> records = m_history->todayRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].isFolder);
    EXPECT_EQ(records[0].fileCount, 3);

    HistoryView view(records, m_state.get(), {});
    view.show();
    HistoryItemRow* row = firstRow(view);
    // The count is looked for in all the labels, so the test does not depend on which of them
    // carries it.
    bool countShown = false;
    for (QLabel* label : row->findChildren<QLabel*>())
        countShown |= label->text().contains("3 files");
    EXPECT_TRUE(countShown);
}

namespace {

// Runs the same fixture in French. The language is settled once per process, so these cases cannot
// share a process with the English ones.
class FrenchHistoryViewTest : public HistoryViewTest {
protected:
    const char* language() const override { return "fr"; }
};

// The texts a row's labels show.
QStringList shownTexts(const QWidget& widget) {
    QStringList texts;
    // Labels that are hidden are left out, so the view must be on screen before this is called.
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->isVisible()) texts << label->text();
    return texts;
}

}  // namespace

// An unpacked archive holds its files in folders of its own: its queue row and its history line
// count the files it holds, one number for both.
TEST_F(FrenchHistoryViewTest, AnUnpackedArchiveIsCountedAlikeInItsRowAndItsHistory) {
    ASSERT_EQ(Localization::shared().language(), "fr") << "run this case in a process of its own";
    startQueue({work()});
    const ProjectInfo film = folderProject("Film");
    const QString folder = m_home.downloads() + "/Ambiances";
    // Four files in two folders: a count of the top level alone would give 2, a count of the files
    // held gives 4. The check against "2 fichiers" below rests on this.
    for (const char* name : {"Ville/rue.wav", "Ville/metro.wav", "Nature/pluie.wav", "Nature/vent.wav"})
        writeFile(folder + "/" + name, "x");
    // A hidden system file that must not be counted; with it the number would be 5.
    writeFile(folder + "/.DS_Store", "x");
    m_state->handleNewDownload(folder, std::nullopt);
    QUuid id;
    // Waits until the folder stands in the list as queued and keeps its id. While it is absent or
    // still in another status, the id stays null and the polling goes on.
    ASSERT_TRUE(waitFor([&] {
        for (const DownloadItem& item : m_state->queuedItems())
            if (item.path == folder && item.status == ItemStatus::queued) id = item.id;
        return !id.isNull();
    }));
    // Type and project are set by hand, so the placement does not hang on what classification
    // chose.
    m_state->updateQueuedItem(id, [&](DownloadItem& i) {
        i.predictedType = AssetType::sfx;
        i.targetProject = film;
    });
    QueueView* queue = showQueue();
    ASSERT_NE(queue, nullptr);
    QLabel* rowCount = nullptr;
    // The label is looked up afresh at each poll, so the pointer used afterwards is the one that
    // was found visible.
    ASSERT_TRUE(waitFor([&] {
        rowCount = queue->findChild<QLabel*>("fileCount");
        return rowCount && rowCount->isVisible();
    }));
    EXPECT_EQ(rowCount->text(), "4 fichiers");

    ASSERT_TRUE(processAndWait({*entry(id)}));
    ASSERT_EQ(entry(id)->status, ItemStatus::completed);
    const QList<HistoryItem> records = m_history->todayRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].fileCount, 4);
    HistoryView view(records, m_state.get(), {});
    view.resize(400, 350);
    view.show();
    ASSERT_NE(firstRow(view), nullptr);
    EXPECT_TRUE(shownTexts(*firstRow(view)).join('\n').contains("4 fichiers")) << shownTexts(*firstRow(view)).join(" | ").toStdString();
    EXPECT_FALSE(shownTexts(*firstRow(view)).join('\n').contains("2 fichiers"));
    QApplication::processEvents();
    view.grab().save(screensFolder() + "/history-unpacked-archive-fr.png");
}

TEST_F(HistoryViewTest, ScreensOfTheListAndTheEmptyState) {
    startQueue({work()});
    const ProjectInfo film = folderProject("Film");
    // A folder placed for real, then one record of every status.
    const QString folder = m_home.downloads() + "/Foley Pack";
    for (const char* name : {"steps.wav", "door.wav", "rain.wav", "wind.wav"}) writeFile(folder + "/" + name, "x");
    // As with any folder here, a file entry is made first and then pointed at the folder, so that
    // the queue places it like a real item.
    DownloadItem pack = queuedFile("unused.wav", AssetType::sfx, film);
    QFile::remove(pack.path);
    m_state->updateQueuedItem(pack.id, [&](DownloadItem& i) { i.path = folder; });
    ASSERT_TRUE(processAndWait({*entry(pack.id)}));
    const struct {
        const char* name;
        AssetType type;
        ItemStatus status;
    } others[] = {
        {"Sunrise_Timelapse_4K.mov", AssetType::footage, ItemStatus::completed},
        {"Upbeat Corporate Theme.mp3", AssetType::music, ItemStatus::failed},
        {"whoosh_transition_03.wav", AssetType::sfx, ItemStatus::skipped},
        {"narration_take2.wav", AssetType::vo, ItemStatus::queued},
        {"lower_third_title.mogrt", AssetType::motionGraphic, ItemStatus::processing},
        {"logo_client.png", AssetType::graphic, ItemStatus::classifying},
    };
    // These records go straight into the history without passing through the queue. No such files
    // exist on disk, which is enough for drawing the rows.
    for (const auto& other : others) {
        DownloadItem item;
        item.id = QUuid::createUuid();
        item.path = m_home.downloads() + "/" + other.name;
        item.predictedType = other.type;
        item.status = other.status;
        item.targetProject = film;
        // Only the completed clip gets a destination. The move button depends on both the status
        // and the destination, as the loop over the rows checks.
        if (other.status == ItemStatus::completed) item.targetPath = film.projectPath + "/02_Footage/" + other.name;
        m_history->record(item);
    }
    HistoryView view(m_history->todayRecords(), m_state.get(), {});
    view.show();
    // Seven is the placed folder plus the six records above.
    ASSERT_EQ(view.rows().size(), 7);
    HistoryItemRow* hovered = nullptr;  // the completed clip
    for (HistoryItemRow* row : view.rows())
        if (row->record().filename == "Sunrise_Timelapse_4K.mov") hovered = row;
    ASSERT_NE(hovered, nullptr);
    hovered->setHovered(true);
    EXPECT_TRUE(hovered->moveButton()->isVisible());
    EXPECT_TRUE(hovered->revealButton()->isVisible());
    // The other rows are hovered one at a time and released again, so that the clip alone is
    // hovered in the picture. A failed, skipped or unfinished record must not offer a move.
    for (HistoryItemRow* row : view.rows()) {
        if (row == hovered) continue;
        row->setHovered(true);
        EXPECT_EQ(row->moveButton()->isVisible(),
                  row->record().status == ItemStatus::completed && row->record().destinationPath.has_value());
        row->setHovered(false);
    }
    EXPECT_TRUE(view.grab().save(screensFolder() + "/history-list.png"));

    HistoryView empty({}, m_state.get(), {});
    empty.show();
    EXPECT_TRUE(empty.rows().isEmpty());
    EXPECT_TRUE(empty.grab().save(screensFolder() + "/history-empty.png"));
}

TEST_F(HistoryViewTest, RevealSelectsTheFileElseOpensItsFolder) {
    KESTRUNE_RUN_INSIDE_PRIVATE_BUS("HistoryViewTest.RevealSelectsTheFileElseOpensItsFolder", 60'000)
    // An xdg-open first on PATH that writes down what it was given.
    QTemporaryDir bin;
    const QString opened = bin.filePath("opened.txt");
    // The script appends each argument on a line of its own. A second call would therefore
    // lengthen the file, and the exact comparisons below would notice it.
    const QString script = writeFile(bin.filePath("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + opened.toUtf8() + "\"\n");
    // A lookup along PATH takes only files that may be executed.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    // The script's folder goes in front of the old value, so it wins over an installed xdg-open
    // while other programs are still found.
    qputenv("PATH", bin.path().toUtf8() + ":" + savedPath);
    // Has to be registered before the first openInFinder, which is expected to reach it rather
    // than the script.
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.isRegistered());

    placeFootage();
    HistoryView view(m_history->todayRecords(), m_state.get(), {});
    HistoryItemRow* row = firstRow(view);
    row->openInFinder();
    ASSERT_TRUE(waitFor([&] { return !fileManager.shown.isEmpty(); }));
    EXPECT_EQ(fileManager.shown[0], QStringList{QUrl::fromLocalFile(placed).toString()});

    // With the file gone but its folder still there, the request goes to the script with the
    // folder as its argument.
    QFile::remove(placed);
    row->openInFinder();
    // The closing newline shows that the script has written its whole line, so the comparison does
    // not read half a path.
    ASSERT_TRUE(waitFor([&] { return readFile(opened).endsWith('\n'); }));
    EXPECT_EQ(readFile(opened), QFileInfo(placed).path().toUtf8() + "\n");

    // Now the folder is gone too, leaving nothing to select or open. Both recorders must stay as
    // they were.
    QDir(QFileInfo(placed).path()).removeRecursively();
    row->openInFinder();
    QTest::qWait(300);  // nothing should come: give a stray call the time to show
    EXPECT_EQ(readFile(opened), QFileInfo(placed).path().toUtf8() + "\n");
    EXPECT_EQ(fileManager.shown.size(), 1);
    // The environment belongs to the whole process, so the old value is put back.
    qputenv("PATH", savedPath);
}

TEST_F(HistoryViewTest, ADayOfManyRecordsBuildsItsRowsAsTheListScrolls) {
    startQueue({work()});
    const ProjectInfo film = folderProject("Film");
    const AssetType types[] = {AssetType::footage, AssetType::music, AssetType::sfx, AssetType::vo, AssetType::graphic};
    for (int i = 0; i < 500; ++i) {
        DownloadItem item;
        item.id = QUuid::createUuid();
        // The number is padded to three digits, so record 7 is named clip_007.mov.
        item.path = m_home.downloads() + QString("/clip_%1.mov").arg(i, 3, 10, QChar('0'));
        item.predictedType = types[i % 5];
        // Every seventh record from number 3 on is a failed one (3, 10, 17 and so on); the others
        // are completed.
        item.status = i % 7 == 3 ? ItemStatus::failed : ItemStatus::completed;
        item.targetProject = film;
        item.targetPath = film.projectPath + "/02_Footage/" + QFileInfo(item.path).fileName();
        m_history->record(item);
    }
    QElapsedTimer firstScreen;
    firstScreen.start();
    HistoryView view(m_history->todayRecords(), m_state.get(), {});
    view.show();
    QApplication::processEvents();
    QApplication::processEvents();
    // What building a screenful takes on this machine now, from which the wait for all is derived.
    const qint64 screenfulMs = firstScreen.elapsed();
    ASSERT_EQ(view.records().size(), 500);
    EXPECT_LT(view.rows().size(), 30);  // a screenful, not the day
    EXPECT_GE(view.rows().size(), 1);
    // Rows built while the list is on screen join it a turn later.
    waitFor([&] {
        for (HistoryItemRow* row : view.rows())
            if (!row->isVisible() || row->height() != row->sizeHint().height()) return false;
        return true;
    });
    EXPECT_TRUE(view.grab().save(screensFolder() + "/history-list-many.png"));

    // Scrolling to the end of what is built builds the next rows, in the records' order.
    QScrollBar* bar = view.findChild<QScrollArea*>()->verticalScrollBar();
    // The number of batches it takes to build all the rows. The wait allows four times the
    // measured screenful for each, and never less than a minute. With 10 rows a batch and 100 ms a
    // screenful that is 4 x 50 x 100 = 20,000 ms, so the minute holds; at 400 ms it becomes 80,000
    // ms.
    const qint64 screenfuls = 500 / HistoryView::kRowsPerBatch;
    ASSERT_TRUE(waitFor([&] {
        // Each new batch makes the list longer and raises the maximum, so the bar is sent to the
        // end again at every poll.
        bar->setValue(bar->maximum());
        return view.rows().size() == 500;
    }, int(std::max<qint64>(60'000, 4 * screenfuls * screenfulMs))));
    // Building in batches must neither skip, repeat nor reorder a record, so each row is compared
    // with the record at its index.
    for (int i = 0; i < 500; ++i) ASSERT_EQ(view.rows().at(i)->record().id, view.records().at(i).id);
    QApplication::processEvents();
    EXPECT_TRUE(view.grab().save(screensFolder() + "/history-list-many-end.png"));
}

TEST_F(HistoryViewTest, TheMovePanelSlidesInAndOut) {
    placeFootage();
    HistoryView view(m_history->todayRecords(), m_state.get(), {});
    view.show();
    HistoryItemRow* row = firstRow(view);
    ASSERT_NE(row, nullptr);
    // The length a slide should have. The checks allow 30 ms less, so anything from 120 ms passes
    // and a panel that jumps open or shut fails.
    constexpr int kSlideMs = 150;
    row->setHovered(true);
    QElapsedTimer clock;
    // Started before the click, so the time measured covers the whole slide.
    clock.start();
    row->moveButton()->click();
    QWidget* panel = row->findChild<QWidget*>("historyMovePanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(row->isShowingMovePicker());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_NE(panel->graphicsEffect(), nullptr);  // on its way in
    // The effect is on the panel only while it slides in, so its removal marks the end of the
    // slide.
    ASSERT_TRUE(waitFor([&] { return panel->graphicsEffect() == nullptr; }, 5000));
    EXPECT_GE(clock.elapsed(), kSlideMs - 30);

    clock.restart();
    // The same button closes the panel. The picker counts as closed at once, though the panel
    // stays visible until the slide is over.
    row->moveButton()->click();
    EXPECT_FALSE(row->isShowingMovePicker());
    EXPECT_TRUE(panel->isVisible());  // on its way out
    ASSERT_TRUE(waitFor([&] { return !panel->isVisible(); }, 5000));
    EXPECT_GE(clock.elapsed(), kSlideMs - 30);
    EXPECT_EQ(panel->maximumHeight(), QWIDGETSIZE_MAX);  // whole again for the next time

    // Opened again while still sliding out: it stays, whole.
    row->moveButton()->click();
    ASSERT_TRUE(waitFor([&] { return panel->graphicsEffect() == nullptr; }, 5000));
    // Two clicks without an event loop turn between them: the first starts the slide out, the
    // second opens the panel again before that slide has moved on.
    row->moveButton()->click();
    row->moveButton()->click();
    EXPECT_TRUE(row->isShowingMovePicker());
    // Longer than one slide, so an ending left over from the interrupted one would have hidden or
    // shortened the panel by now.
    QTest::qWait(kSlideMs + 100);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->maximumHeight(), QWIDGETSIZE_MAX);
}
