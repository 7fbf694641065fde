/*
 * Checks that the report, copying view, dashboard and status bar tell the truth about a transfer,
 * above all that failed, paused or cancelled work is not shown as done. The first tests feed
 * hand-made reports to the report view and need no files. The others run real transfers: a hold is
 * set on a file's check, the transfer is started, the views are examined while it stands still,
 * and then the hold is released and the report awaited. The views are expected to follow the
 * manager, the transfer and the shared selection by themselves, so the tests seldom rebuild them.
 */
#include "CardkeepTransferViewsFixture.h"

#include "ui/cardkeep/CardkeepCopyingView.h"
#include "ui/cardkeep/CardkeepDashboardView.h"
#include "ui/cardkeep/CardkeepReportView.h"
#include "ui/cardkeep/CardkeepTransferRow.h"
#include "ui/cardkeep/CardkeepTransferStatusBar.h"
#include "ui/cardkeep/CardkeepTransferStatusChip.h"
#include "ui/cardkeep/CardkeepTransferStatusText.h"
#include "ui/cardkeep/ReportStatRow.h"
#include "ui/cardkeep/VerificationStepRow.h"
#include "ui/common/Text.h"
#include "core/Localization.h"

#include "support/TempHome.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace kestrune::test {
namespace {

// A result that passes unless told otherwise. The error is independent of the three checks, so a
// result can have all checks true and still count as failed.
CardkeepCopyResult copyResult(const QString& name, bool size = true, bool checksum = true, bool bytes = true,
                          std::optional<QString> error = std::nullopt, qint64 retries = 0) {
    CardkeepCopyResult r;
    r.id = QUuid::createUuid();
    r.sourceFile.fileName = name;
    r.destinationPath = "/P/Footage/" + name;
    r.sizesMatch = size;
    r.checksumsMatch = checksum;
    r.bytesMatch = bytes;
    r.error = std::move(error);
    r.retryCount = retries;
    return r;
}

// The end time is derived from the wanted duration, and totalFiles from the number of results, so
// the report looks complete until a test raises totalFiles. The total size is fixed and does not
// depend on the results.
CardkeepCopyReport copyReport(QList<CardkeepCopyResult> results, double seconds = 42, qint64 skipped = 0) {
    CardkeepCopyReport r;
    r.projectName = "Shoot A";
    r.volumeName = "EOS_DIGITAL";
    r.startTime = 1000;
    r.endTime = 1000 + seconds;
    r.totalFiles = results.size();
    r.totalSize = 1'250'000'000;
    r.results = std::move(results);
    r.skippedCount = skipped;
    return r;
}

// Joins each row's value and detail with a space and leaves the space out when there is no detail:
// "2" with "3/3 checks" becomes "2 3/3 checks", while a bare count stays "2".
QStringList reportStatTexts(const CardkeepReportView& view) {
    QStringList values;
    for (ReportStatRow* row : view.statRows()) values << row->value() + (row->detail().isEmpty() ? "" : " " + row->detail());
    return values;
}

TEST(CardkeepReportViewRules, EdgeCases) {
    CardkeepReportView clean(copyReport({copyResult("A.MP4"), copyResult("B.MP4")}));
    EXPECT_EQ(clean.verdictSymbol(), "checkmark.shield.fill");
    // Only one row is expected: without retries, failures or skipped files their rows are left out
    // rather than shown as 0.
    EXPECT_EQ(reportStatTexts(clean), (QStringList{"2 3/3 checks"}));
    EXPECT_FALSE(clean.showsFailedPanel());

    // Checks all true but an error: failed, orange verdict, listed with its text.
    CardkeepReportView withError(copyReport({copyResult("A.MP4", true, true, true, QString("Rename failed: busy")),
                                         copyResult("B.MP4", true, false, true), copyResult("C.MP4", true, true, true, {}, 1)},
                                        59, 2));
    EXPECT_EQ(withError.verdictSymbol(), "exclamationmark.shield.fill");
    // A fails through its error and B through its checksum, which leaves C as the one verified
    // file, and C is also the one retried. The two bare numbers are the two failures and the two
    // skipped files.
    EXPECT_EQ(reportStatTexts(withError), (QStringList{"1 3/3 checks", "1 " + uiText("cardkeep.report.retried"), "2", "2"}));
    EXPECT_TRUE(withError.showsFailedPanel());
    EXPECT_EQ(withError.failedList()->model()->rowCount(), 2);
    // Row 1 is B, which failed a check but carries no error text, so the list falls back to a
    // fixed word.
    EXPECT_EQ(withError.failedList()->model()->index(1, 0).data(Qt::ToolTipRole).toString(), "Unknown");
    EXPECT_EQ(withError.durationText(), "59s");
    withError.resize(720, 620);
    withError.show();
    // Gives the window a moment to lay out and paint before the picture is taken.
    QTest::qWait(30);
    withError.grab().save(screensFolder() + "/cardkeep-report-warning.png");

    // With no results the verified row still appears, with 0. Its 60 seconds are also the first
    // duration written with minutes; the 59 above stay plain seconds, and 125 splits into 2 * 60 +
    // 5.
    CardkeepReportView empty(copyReport({}, 60));
    EXPECT_EQ(reportStatTexts(empty), (QStringList{"0 3/3 checks"}));
    EXPECT_EQ(empty.durationText(), "1m 0s");
    EXPECT_EQ(empty.fileList()->model()->rowCount(), 0);
    EXPECT_EQ(CardkeepReportView(copyReport({}, 125)).durationText(), "2m 5s");
    // The size shown is the report's own total, not a sum over the results, of which there are
    // none here.
    EXPECT_EQ(empty.sizeText(), Localization::shared().byteCount(1'250'000'000));

    // A cancelled run: fewer results than files handed over is not verified.
    CardkeepCopyReport cancelled = copyReport({copyResult("A.MP4")});
    // Overrides the count set by the helper: one passing result out of three files handed over. No
    // result failed, so only the comparison of the two counts can reveal the missing files.
    cancelled.totalFiles = 3;
    EXPECT_FALSE(CardkeepReportView::isVerified(cancelled));
    EXPECT_EQ(CardkeepReportView(cancelled).verdictSymbol(), "exclamationmark.shield.fill");
}

TEST(CardkeepReportViewRules, FiveThousandResultsOpenAtOnce) {
    QList<CardkeepCopyResult> results;
    // One result in fifty fails, at 7, 57 and so on up to 4957, which makes 5000 / 50 = 100
    // failures for the failed list.
    for (int i = 0; i < 5000; ++i)
        results.append(i % 50 == 7 ? copyResult(QString("IMG_%1.JPG").arg(i), true, false, true, QString("Checksum mismatch"))
                                   : copyResult(QString("IMG_%1.JPG").arg(i)));
    // How long it takes is the benchmark's (cardkeep_report_bench); here, that it builds no widget
    // per result.
    CardkeepReportView view(copyReport(results));
    view.resize(720, 620);
    view.show();
    QCoreApplication::processEvents();
    // The limit also covers the failed list: one widget for each of its 100 rows would already
    // break it.
    EXPECT_LT(view.findChildren<QWidget*>().size(), 100);
    EXPECT_EQ(view.failedList()->model()->rowCount(), 100);
    // Scrolls to the very end, so that the last of the 5000 rows has to be laid out. Rows count
    // from 0, hence 4999 below.
    view.scrollArea()->verticalScrollBar()->setValue(view.scrollArea()->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QRect last = view.fileList()->visualRect(view.fileList()->model()->index(4999, 0));
    EXPECT_TRUE(last.isValid());
    view.grab().save(screensFolder() + "/cardkeep-report-5000-end.png");
}

TEST(CardkeepStatusTextRules, Percentages) {
    // Rounded down, not to the nearest: 45.67 becomes 45, and 99.9 stays 99, so that "100%" does
    // not appear before the work is complete.
    EXPECT_EQ(CardkeepTransferStatusText::percent(0.4567), "45%");
    EXPECT_EQ(CardkeepTransferStatusText::percent(0.999), "99%");
    EXPECT_EQ(CardkeepTransferStatusText::percent(1.0), "100%");
    EXPECT_EQ(CardkeepTransferStatusText::percent(0.0), "0%");
}

class CardkeepTransferViewsTest : public CardkeepTransferViewsFixture {};

TEST_F(CardkeepTransferViewsTest, CopyingViewFollowsItsTransfer) {
    // Not started: zero copied, no file, no speed, the current phase's row active.
    CardkeepTransfer idle("Shoot A", "EOS_DIGITAL", "/media/CARD", disk->path(), std::nullopt, 3, 0);
    CardkeepCopyingView before(idle, false, false);
    EXPECT_EQ(before.counterText(), "0 / 3");
    EXPECT_FALSE(before.showsCurrentFile());
    EXPECT_FALSE(before.showsSpeedRow());
    EXPECT_EQ(before.stepRows()[0]->mark(), VerificationStepRow::Mark::active);
    EXPECT_EQ(before.stepRows()[1]->mark(), VerificationStepRow::Mark::pending);
    ASSERT_NE(before.scrollTitle(), nullptr) << "without a back bar the title is in the scroll area";
    EXPECT_EQ(before.newImportButton(), nullptr);
    savePng(&before, "cardkeep-copying-before-first-file.png");

    const QStringList clips = makeCard("CARD", 3, 2 * 1024 * 1024);
    // Set before the start; set afterwards, the second file might already have passed its check.
    io.holdCheckOf("C0002.MP4");
    CardkeepTransfer* transfer = start("Shoot A", clips);
    CardkeepCopyingView view(*transfer, true, true);
    EXPECT_EQ(view.scrollTitle(), nullptr);
    // Now the state stands still: the first file is finished and the second waits in its check.
    ASSERT_TRUE(waitFor([&] { return io.isHolding(); }));
    // isHolding() turns true on the copying thread, possibly before the transfer has taken over
    // the new phase and count. The view is read only after these have arrived.
    ASSERT_TRUE(waitFor([&] {
        return transfer->currentPhase() == CardkeepVerificationPhase::checksum && transfer->copiedCount() == 1;
    }));
    EXPECT_EQ(view.counterText(), "1 / 3");
    EXPECT_TRUE(view.showsCurrentFile());
    EXPECT_EQ(view.stepRows()[0]->mark(), VerificationStepRow::Mark::complete);
    EXPECT_EQ(view.stepRows()[1]->mark(), VerificationStepRow::Mark::active);
    savePng(&view, "cardkeep-copying-running.png");

    const QString pauseBefore = view.pauseButton()->text();
    // The thread is still held, so a change of the counter could only come from the pause itself.
    manager->pauseTransfer(transfer->id());
    EXPECT_NE(view.pauseButton()->text(), pauseBefore);
    EXPECT_EQ(view.counterText(), "1 / 3") << "only the pause button changes";
    savePng(&view, "cardkeep-copying-paused.png");
    manager->resumeTransfer(transfer->id());
    EXPECT_EQ(view.pauseButton()->text(), pauseBefore);
    // Without this the second file would never finish its check and the report would not come.
    io.release();
    ASSERT_TRUE(waitForReport(transfer));
}

TEST_F(CardkeepTransferViewsTest, RowsAndChipsNeverShowFailuresAsSuccess) {
    QStringList clips = makeCard("CARD", 2);
    // The missing file sits between two good ones, so the transfer has to carry on after the
    // failure: two files pass and one fails.
    clips.insert(1, disk->path() + "/CARD/missing.MP4");
    CardkeepTransfer* failed = start("Shoot A", clips);
    ASSERT_TRUE(waitForReport(failed));
    ASSERT_EQ(failed->report()->failCount(), 1);

    const QStringList second = makeCard("CARD2", 3, 2 * 1024 * 1024);
    // Holding a file first makes sure that the second transfer is paused in the middle of its work
    // and has not already ended.
    io.holdCheckOf("C0002.MP4");
    CardkeepTransfer* running = start("Harbour Doc", second);
    ASSERT_TRUE(waitFor([&] { return io.isHolding(); }));
    manager->pauseTransfer(running->id());

    CardkeepDashboardView dashboard(*manager, selection, *detector);
    ASSERT_EQ(dashboard.rows().size(), 2);
    // Rows stand in the order the transfers were started: the failed one first, the paused one
    // second. The chips of the bar follow the same order.
    CardkeepTransferRow* finishedRow = dashboard.rows()[0];
    EXPECT_EQ(finishedRow->statusSymbol(), "exclamationmark.triangle.fill");
    EXPECT_EQ(finishedRow->finishedText(), "1 of 3 failed");
    EXPECT_NE(finishedRow->finishedText(), uiText("cardkeep.transfer.completed"));
    CardkeepTransferRow* pausedRow = dashboard.rows()[1];
    // Paused is still unfinished, so the row keeps its running details and adds the pause mark to
    // them.
    EXPECT_TRUE(pausedRow->showsRunningDetails());
    EXPECT_TRUE(pausedRow->showsPaused());
    EXPECT_EQ(pausedRow->statusSymbol(), "pause.circle.fill");
    savePng(&dashboard, "cardkeep-dashboard-failure-and-paused.png");

    CardkeepTransferStatusBar bar(*manager);
    ASSERT_EQ(bar.chips().size(), 2);
    EXPECT_EQ(bar.chips()[0]->markSymbol(), "exclamationmark.triangle.fill");
    EXPECT_TRUE(bar.chips()[0]->percentText().isEmpty());
    EXPECT_EQ(bar.chips()[1]->markSymbol(), "pause.circle.fill");
    EXPECT_TRUE(bar.chips()[1]->percentText().isEmpty());
    manager->resumeTransfer(running->id());
    // Checked straight after the call, without waiting: the chip has to change while the manager
    // resumes the transfer.
    EXPECT_TRUE(bar.chips()[1]->markSymbol().isEmpty()) << "running: the spinner";
    EXPECT_FALSE(bar.chips()[1]->percentText().isEmpty());
    // Paused again so that the picture shows a failed, a paused and a running transfer side by
    // side.
    manager->pauseTransfer(running->id());
    // A third transfer that runs, for the bar's picture.
    const QStringList third = makeCard("CARD3", 3, 2 * 1024 * 1024);
    // Part of all clip names, so the new transfer stops at its first check. It replaces the
    // earlier name, but the thread already waiting stays held until release().
    io.holdCheckOf("C000");
    CardkeepTransfer* copying = start("Spring Campaign", third);
    ASSERT_TRUE(waitFor([&] { return bar.chips().size() == 3; }));
    QSignalSpy tapped(&bar, &CardkeepTransferStatusBar::onTapTransfer);
    savePng(&bar, "cardkeep-status-bar.png", {720, 44});
    // The chip is found by position and the signal carries the transfer's id, so this also checks
    // that the third chip belongs to the third transfer.
    QTest::mouseClick(bar.chips()[2], Qt::LeftButton);
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped[0][0].toUuid(), copying->id());
    io.release();
    // Releasing the hold is not enough for this one: it was paused above and would not go on to
    // its remaining file.
    manager->resumeTransfer(running->id());
    ASSERT_TRUE(waitForReport(running));
    ASSERT_TRUE(waitForReport(copying));
    // The same dashboard as before, so its row must have followed the transfer from paused to
    // completed.
    EXPECT_EQ(dashboard.rows()[1]->statusSymbol(), "checkmark.circle.fill");
    EXPECT_EQ(dashboard.rows()[1]->finishedText(), uiText("cardkeep.transfer.completed"));
}

TEST_F(CardkeepTransferViewsTest, FailuresCountAgainstTheFilesHandedLessConfirmedSkips) {
    // Ten handed over: three with an identical twin already in the project, one unreadable.
    QStringList clips = makeCard("CARD", 9);
    clips.append(disk->path() + "/CARD/missing.MP4");
    const QString project = makeFolder("Shoot A");
    QList<CardkeepFileMapping> mappings;
    for (int i = 0; i < clips.size(); ++i) {
        const QFileInfo info(clips[i]);
        // 4096 is the size makeCard writes by default, so it is right for the nine real clips and
        // merely claimed for the missing one.
        CardkeepSourceFile file{QUuid::createUuid(), clips[i], info.fileName(), "MP4", CardkeepFileCategory::video, 4096,
                                std::nullopt, std::nullopt};
        CardkeepFileMapping mapping{file, project + "/Footage/New/" + info.fileName(), "New", false, {}, std::nullopt};
        // The first three clips get a copy with the same bytes in another folder of the project.
        // The content has to be really equal, since the expected numbers depend on these skips
        // being confirmed.
        if (i < 3) {
            const QString twin = project + "/Footage/Old/" + info.fileName();
            writeFile(twin, readFile(clips[i]));
            mapping.isDuplicate = true;
            mapping.twinPaths = {twin};
        }
        mappings.append(mapping);
    }
    QDir().mkpath(project + "/Footage/New");
    CardkeepProjectConfig config;
    config.projectName = "Shoot A";
    // Started through the manager directly, because the fixture's start() builds mappings without
    // twins.
    const QUuid id = manager->startTransfer(mappings, "Shoot A", "EOS_DIGITAL", "/media/CARD", project, "Footage", config,
                                            0, true, &io);
    CardkeepTransfer* transfer = manager->transfer(id);
    ASSERT_TRUE(waitForReport(transfer));
    CardkeepTransferRow row(*transfer);
    // 10 handed over less 3 confirmed twins leaves 7, of which only the missing file fails.
    // Counted against all ten it would read "1 of 10".
    EXPECT_EQ(row.finishedText(), "1 of 7 failed");
    EXPECT_EQ(row.filesText(), "7 files");  // one base for both counts
    EXPECT_EQ(row.statusSymbol(), "exclamationmark.triangle.fill");
}

TEST_F(CardkeepTransferViewsTest, CancelledTransferNeverReadsAsCompleted) {
    // Pause, let the files in flight finish, cancel: 3 of 5 copied, none failed.
    const QStringList clips = makeCard("CARD", 5);
    io.holdCheckOf("C0002.MP4");
    CardkeepTransfer* transfer = start("Shoot A", clips);
    ASSERT_TRUE(waitFor([&] { return io.isHolding(); }));
    // The copy runs one file ahead of the check: pause once the third file is being copied.
    const QString third = makeFolder("Shoot A") + "/Footage/C0003.MP4.cardkeep-tmp";
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(third); }));
    // Pausing must come before the release. The second and third files are in flight and finish;
    // the fourth and fifth have not begun and stay untouched, which makes the 3 of 5 below
    // repeatable.
    manager->pauseTransfer(transfer->id());
    io.release();
    // Cancelling any earlier could cut off a file in flight and change the number of results.
    ASSERT_TRUE(waitFor([&] { return transfer->copiedCount() == 3; }));
    manager->cancelTransfer(transfer->id());
    ASSERT_TRUE(waitForReport(transfer));
    const CardkeepCopyReport& report = *transfer->report();
    ASSERT_EQ(report.results.size(), 3);
    // No file failed, so a status judged by failures alone would call this run completed.
    ASSERT_EQ(report.failCount(), 0);
    EXPECT_EQ(report.outcome(), CardkeepTransferOutcome::cancelled);

    CardkeepDashboardView dashboard(*manager, selection, *detector);
    ASSERT_EQ(dashboard.rows().size(), 1);
    CardkeepTransferRow* row = dashboard.rows()[0];
    EXPECT_EQ(row->statusSymbol(), "xmark.circle.fill");
    EXPECT_EQ(row->finishedText(), "Cancelled: 3 of 5 verified");
    EXPECT_EQ(row->filesText(), "5 files");
    savePng(&dashboard, "cardkeep-dashboard-cancelled.png");
    CardkeepTransferStatusBar bar(*manager);
    ASSERT_EQ(bar.chips().size(), 1);
    EXPECT_EQ(bar.chips()[0]->markSymbol(), "xmark.circle.fill");

    // Selecting the transfer is what opens its report: the dashboard follows the shared selection,
    // and the view exists right after this call.
    selection.setSelectedTransferId(transfer->id());
    CardkeepReportView* view = dashboard.reportView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->verdictSymbol(), "exclamationmark.shield.fill");
    EXPECT_EQ(view->cancelNote(), uiText("cardkeep.report.cancelled_note"));
    // Three verified and two not copied; there is no row for failures.
    EXPECT_EQ(reportStatTexts(*view), (QStringList{"3 3/3 checks", "2"}));
    ASSERT_TRUE(view->showsNotCopiedPanel());
    // The list names the files that were handed over but have no result, here C0004 and C0005.
    ASSERT_EQ(view->notCopiedList()->model()->rowCount(), 2);
    EXPECT_EQ(view->notCopiedList()->model()->index(0, 0).data().toString(), "C0004.MP4");
    savePng(&dashboard, "cardkeep-report-cancelled.png");

    // The text report the user archives says so too.
    const QString text = QString::fromUtf8(readFile(transfer->reportPath()));
    EXPECT_TRUE(text.contains("TRANSFER CANCELLED: only 3 of 5 files were copied and verified.")) << text.toStdString();
    EXPECT_TRUE(text.contains("Not Copied:   2"));
    EXPECT_TRUE(text.contains("[----]  C0005.MP4"));
}

TEST_F(CardkeepTransferViewsTest, DashboardOpensSwitchesAndRemoves) {
    // Created before any transfer exists, so everything it shows later must reach it through
    // changes in the manager and the selection.
    CardkeepDashboardView dashboard(*manager, selection, *detector);
    QSignalSpy newImport(&dashboard, &CardkeepDashboardView::onNewImport);
    EXPECT_TRUE(dashboard.showsEmptyState());
    EXPECT_EQ(dashboard.emptyText(), uiText("cardkeep.dashboard.empty"));
    savePng(&dashboard, "cardkeep-dashboard-empty.png");
    QTest::mouseClick(dashboard.newImportButton(), Qt::LeftButton);
    EXPECT_EQ(newImport.size(), 1);

    const QStringList clips = makeCard("CARD", 3, 2 * 1024 * 1024);
    // Keeps the transfer running through the clicks below, which need the copying view and not the
    // report.
    io.holdCheckOf("C0002.MP4");
    CardkeepTransfer* transfer = start("Shoot A", clips);
    ASSERT_TRUE(waitFor([&] { return dashboard.rows().size() == 1; }));
    QTest::mouseClick(dashboard.rows()[0], Qt::LeftButton);
    ASSERT_NE(dashboard.copyingView(), nullptr);
    // Back: the list, the transfer still running.
    emit dashboard.copyingView()->onBack();
    // Going back closes only the view; the transfer goes on.
    EXPECT_TRUE(dashboard.showsList());
    EXPECT_TRUE(transfer->isRunning());
    // Its report switches the copying view to the report at once.
    selection.setSelectedTransferId(transfer->id());
    ASSERT_NE(dashboard.copyingView(), nullptr);
    io.release();
    ASSERT_TRUE(waitForReport(transfer));
    ASSERT_NE(dashboard.reportView(), nullptr);

    // These stand in for the desktop's own programs: the paths are recorded and nothing is opened
    // on the machine running the test.
    QStringList opened, shown;
    dashboard.setOpener([&](const QString& path) { opened << path; });
    dashboard.setFolderShower([&](const QString& path) { shown << path; });
    QTest::mouseClick(dashboard.reportView()->openReportButton(), Qt::LeftButton);
    QTest::mouseClick(dashboard.reportView()->openFinderButton(), Qt::LeftButton);
    ASSERT_EQ(opened, QStringList{transfer->reportPath()});
    EXPECT_TRUE(QFile::exists(opened[0]));
    // The name must be more than the project's, or a second transfer into the same project would
    // share the file.
    EXPECT_NE(QFileInfo(opened[0]).fileName(), "Cardkeep_Report_Shoot A.txt") << "this transfer's own report";
    EXPECT_EQ(shown, QStringList{transfer->projectPath()});
    savePng(&dashboard, "cardkeep-report-all-verified.png");
    // Done also removes the transfer from the manager, which brings the dashboard back to its
    // empty state, now with another text than at the start.
    QTest::mouseClick(dashboard.reportView()->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(manager->transfers().isEmpty());
    EXPECT_TRUE(dashboard.showsEmptyState());
    EXPECT_EQ(dashboard.emptyText(), uiText("cardkeep.dashboard.empty_after")) << "not \"none yet\" right after one";
    savePng(&dashboard, "cardkeep-dashboard-after-done.png");

    // Cancel removes a running transfer at once; an unknown selection shows the list.
    io.holdCheckOf("C0001.MP4");
    CardkeepTransfer* cancelled = start("Shoot B", clips);
    selection.setSelectedTransferId(cancelled->id());
    ASSERT_NE(dashboard.copyingView(), nullptr);
    QTest::mouseClick(dashboard.copyingView()->cancelButton(), Qt::LeftButton);
    // The run behind the removed transfer is still held and can only end once it is let go.
    io.release();
    EXPECT_TRUE(waitFor([&] { return manager->transfers().isEmpty(); }));
    EXPECT_TRUE(dashboard.showsList());
    // A new random id belongs to no transfer; the dashboard must fall back to the list and not
    // open an empty view.
    selection.setSelectedTransferId(QUuid::createUuid());
    EXPECT_TRUE(dashboard.showsList());
}

// Stands in for the gio command as long as the object lives. It writes a shell script of that name
// and puts its folder at the front of PATH; the script logs its arguments, prints the message to
// standard error and ends with the given code. The destructor puts the old PATH back.
class FakeGio {
public:
    FakeGio(const QString& folder, int exitCode, const QString& message) : m_folder(folder), m_saved(qgetenv("PATH")) {
        // Folder and message are placed between single quotes in the script, so neither may
        // contain one. The log is appended to, so a second call would show up as a second line.
        writeFile(folder + "/gio", QString("#!/bin/sh\necho \"$@\" >> '%1/gio.log'\necho '%2' >&2\nexit %3\n")
                                       .arg(folder, message)
                                       .arg(exitCode)
                                       .toUtf8());
        // Without the execute permission the script would be passed over in the search through
        // PATH.
        QFile::setPermissions(folder + "/gio", QFileDevice::ExeOwner | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The fake folder comes before /usr/bin, so a gio installed there is not reached.
        qputenv("PATH", (folder + ":/usr/bin:/bin").toUtf8());
    }
    ~FakeGio() { qputenv("PATH", m_saved); }
    // Trimming removes the newline that echo adds, so one call compares equal to its plain
    // arguments.
    QString log() const { return QString::fromUtf8(readFile(m_folder + "/gio.log")).trimmed(); }

private:
    QString m_folder;
    QByteArray m_saved;
};

TEST_F(CardkeepTransferViewsTest, EjectsTheCardTheTransferRead) {
    detector->startMonitoring();
    cards->insert("EOS_DIGITAL");
    ASSERT_TRUE(waitForVolumes(1));
    // The transfer gets the mount point of the detected volume as its card, although the clips lie
    // in another folder. What ties it to the card is this path, not where its files are.
    const QString mountPoint = detector->externalVolumes()[0].url;
    const QStringList clips = makeCard("CARD", 1);
    CardkeepTransfer* done = start("Shoot A", clips, mountPoint);
    ASSERT_TRUE(waitForReport(done));

    FakeGio gio(makeFolder("bin"), 1, "Device is busy");
    // Another transfer still reading the same card keeps the button off.
    const QStringList more = makeCard("CARD", 2, 2 * 1024 * 1024);
    // Keeps the second transfer reading while the button is examined; it shares only the mount
    // point with the finished one.
    io.holdCheckOf("C0001.MP4");
    CardkeepTransfer* reading = start("Shoot B", more, mountPoint);
    selection.setSelectedTransferId(done->id());
    CardkeepDashboardView dashboard(*manager, selection, *detector);
    dashboard.resize(720, 620);
    dashboard.show();
    ASSERT_NE(dashboard.reportView(), nullptr);
    EXPECT_FALSE(dashboard.reportView()->ejectButton()->isEnabled());
    io.release();
    ASSERT_TRUE(waitForReport(reading));
    // The same report view has to enable its button by itself once the other transfer has ended.
    ASSERT_TRUE(waitFor([&] { return dashboard.reportView()->ejectButton()->isEnabled(); }));

    QTest::mouseClick(dashboard.reportView()->ejectButton(), Qt::LeftButton);
    // The command runs as a separate process, so its outcome is waited for and not expected right
    // after the click.
    ASSERT_TRUE(waitFor([&] { return !dashboard.reportView()->ejectMessage().isEmpty(); }));
    EXPECT_EQ(gio.log(), "mount --eject " + mountPoint);
    // The script ends with code 1, and the text it wrote to standard error becomes the reason in
    // the message.
    EXPECT_EQ(dashboard.reportView()->ejectMessage(), "Could not eject: Device is busy");
    savePng(&dashboard, "cardkeep-report-eject-message.png");
}

TEST_F(CardkeepTransferViewsTest, EjectSucceedsOrIsUnsupported) {
    detector->startMonitoring();
    cards->insert("EOS_DIGITAL");
    ASSERT_TRUE(waitForVolumes(1));
    const QString mountPoint = detector->externalVolumes()[0].url;
    CardkeepTransfer* done = start("Shoot A", makeCard("CARD", 1), mountPoint);
    ASSERT_TRUE(waitForReport(done));
    selection.setSelectedTransferId(done->id());
    {
        // The braces end the fake's life before the second half: the dashboard is destroyed first,
        // then the fake, which restores PATH.
        FakeGio gio(makeFolder("bin"), 0, "");
        CardkeepDashboardView dashboard(*manager, selection, *detector);
        dashboard.show();
        ASSERT_TRUE(dashboard.reportView()->ejectButton()->isEnabled());
        QTest::mouseClick(dashboard.reportView()->ejectButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !dashboard.reportView()->ejectMessage().isEmpty(); }));
        EXPECT_EQ(dashboard.reportView()->ejectMessage(), "Ejected");
    }
    const QByteArray saved = qgetenv("PATH");
    // PATH now holds a single empty folder, so no gio can be found, not even one installed on the
    // machine. The button must be off and its tooltip must say why.
    qputenv("PATH", makeFolder("empty-bin").toUtf8());
    CardkeepDashboardView dashboard(*manager, selection, *detector);
    EXPECT_FALSE(dashboard.reportView()->ejectButton()->isEnabled());
    EXPECT_EQ(dashboard.reportView()->ejectButton()->toolTip(), uiText("cardkeep.report.eject_unsupported"));
    // The checks above are EXPECTs, which do not return early, so this line is reached even when
    // one fails and later tests do not inherit the empty PATH.
    qputenv("PATH", saved);
}

}  // namespace
}  // namespace kestrune::test
