#include "ProgramHandOverFixture.h"

#include "support/WaitFor.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>

namespace kestrune::test {
namespace {

// ---- a new start while a writer's quit is under way --------------------------------------------

const char* const kWriterNames[] = {"fileSameDisk", "fileAcrossDisks", "folderAcrossDisks", "archive", "refiling", "cardOffload"};
const char* const kEndNames[] = {"kill", "terminate", "hangUp", "sessionBus", "display", "menuQuit"};
const char* const kMomentNames[] = {"inItsChecks", "beforeClaim", "duringCopy", "afterName", "duringHandOver"};

struct NewStartRow {
    Writer writer;
    int afterMs;  // the new start comes this long after the signal
};

std::string newStartRowName(const ::testing::TestParamInfo<NewStartRow>& info) {
    return std::string(kWriterNames[int(info.param.writer)]) + "_" + std::to_string(info.param.afterMs) + "ms";
}

class ProgramNewStartDuringQuitTest : public ProgramHandOverFixture, public ::testing::WithParamInterface<NewStartRow> {};

// A program told to end while it copies (a download, a folder, an archive's extraction, a
// re-filing, a card), and a new start moments later, as a user restarting it does: the new one
// serves at once but touches nothing until the ending one is gone, so the quit's copy is finished
// or left whole to the new one, never done by both. Every item ends up filed exactly once and
// whole, with one record.
TEST_P(ProgramNewStartDuringQuitTest, EveryItemIsFiledOnceAndWholeWithOneRecord) {
    const NewStartRow row = GetParam();
    SCOPED_TRACE(std::string(nameOf(row.writer)) + ", a new start " + std::to_string(row.afterMs) + " ms after SIGTERM");
    ASSERT_TRUE(prepare(row.writer, false, false));
    QProcess ending;
    const std::optional<qint64> startMs = start(ending);
    ASSERT_TRUE(startMs.has_value());
    begin();
    ASSERT_TRUE(waitFor(Moment::duringCopy)) << "the copy never began";

    ::kill(pid_t(ending.processId()), SIGTERM);
    QThread::msleep(row.afterMs);  // the moment of the new start is what this row is about
    QProcess next;
    ASSERT_TRUE(start(next).has_value()) << "the new start does not serve";
    EXPECT_TRUE(endsWithin(ending, onThisMachine(kQuitBoundMs, *startMs)));

    EXPECT_TRUE(settled(3 * kProgramStartMs)) << "not filed; " << describe();
    expectFiledOnceAndWhole();
    ::kill(pid_t(next.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(next, onThisMachine(kQuitBoundMs, *startMs)));
}

INSTANTIATE_TEST_SUITE_P(Writers, ProgramNewStartDuringQuitTest,
                         ::testing::Values(NewStartRow{Writer::fileAcrossDisks, 0}, NewStartRow{Writer::folderAcrossDisks, 50},
                                           NewStartRow{Writer::archive, 150}, NewStartRow{Writer::refiling, 300},
                                           NewStartRow{Writer::cardOffload, 500}),
                         newStartRowName);

// ---- every writer cut by every end at the moments that matter ----------------------------------

struct EndRow {
    Writer writer;
    End end;
    Moment moment;
};

std::string endRowName(const ::testing::TestParamInfo<EndRow>& info) {
    return std::string(kWriterNames[int(info.param.writer)]) + "_" + kEndNames[int(info.param.end)] + "_" +
           kMomentNames[int(info.param.moment)];
}

class ProgramWriterEndTest : public ProgramHandOverFixture, public ::testing::WithParamInterface<EndRow> {};

// A writer cut by an end at a moment that matters, then the next start: every item is filed
// exactly once with exactly one record, or offered again once and then filed so; none is dropped,
// not even one the end caught in its completion check.
// An orderly end's status is 1 exactly when it left the work undone. (A row shown in the queue is
// the hand-over done: one shown in the instant of an orderly end goes with the queue, as every
// row not approved does, so orderly ends are not aimed at the instant a row comes up.)
TEST_P(ProgramWriterEndTest, EveryItemIsFiledOnceOrOfferedAgainOnce) {
    const EndRow row = GetParam();
    SCOPED_TRACE(std::string(nameOf(row.writer)) + ", " + nameOf(row.end) + " " + nameOf(row.moment));
    ASSERT_TRUE(prepare(row.writer, row.end == End::display || row.end == End::menuQuit, row.end == End::sessionBus));
    // The menu's quit cannot be held at a moment: a download still being written stays in its checks.
    growing = row.end == End::menuQuit && row.moment == Moment::inItsChecks;
    QProcess first;
    const std::optional<qint64> startMs = start(first);
    ASSERT_TRUE(startMs.has_value());
    begin();
    if (row.end == End::menuQuit) ASSERT_TRUE(waitFor(row.moment)) << "never got there; " << describe();
    else ASSERT_TRUE(holdAt(first, row.moment)) << "never got there, or it passed; " << describe();
    ASSERT_TRUE(end(first, row.end, *startMs)) << "still running after the quit's bound";
    if (growing) finishGrowing();
    if (row.end != End::kill) expectStatusByTheRule(first, settled(0));

    // The next start, as a user's after a logout or a crash: no display or bus of the ended session.
    display.reset();
    bus.reset();
    QProcess next;
    ASSERT_TRUE(start(next).has_value());
    // An end that soon after the panel's word may come before the program kept the project: the
    // editor, still open, tells the next start again.
    if (row.moment == Moment::inItsChecks) announceProject();
    EXPECT_TRUE(settled(3 * kProgramStartMs)) << "neither filed nor offered again; " << describe();
    expectFiledOnceAndWhole();
    ::kill(pid_t(next.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(next, onThisMachine(kQuitBoundMs, *startMs)));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ProgramWriterEndTest,
    ::testing::Values(EndRow{Writer::fileSameDisk, End::kill, Moment::inItsChecks},
                      EndRow{Writer::fileSameDisk, End::menuQuit, Moment::inItsChecks},
                      EndRow{Writer::fileAcrossDisks, End::terminate, Moment::inItsChecks},
                      EndRow{Writer::fileAcrossDisks, End::display, Moment::inItsChecks},
                      EndRow{Writer::folderAcrossDisks, End::hangUp, Moment::inItsChecks},
                      EndRow{Writer::archive, End::kill, Moment::inItsChecks},
                      EndRow{Writer::archive, End::sessionBus, Moment::inItsChecks},
                      EndRow{Writer::fileSameDisk, End::kill, Moment::beforeClaim},
                      EndRow{Writer::fileSameDisk, End::terminate, Moment::duringHandOver},
                      EndRow{Writer::fileAcrossDisks, End::kill, Moment::duringCopy},
                      EndRow{Writer::fileAcrossDisks, End::hangUp, Moment::afterName},
                      EndRow{Writer::fileAcrossDisks, End::display, Moment::duringCopy},
                      EndRow{Writer::folderAcrossDisks, End::terminate, Moment::duringCopy},
                      EndRow{Writer::folderAcrossDisks, End::kill, Moment::afterName},
                      EndRow{Writer::folderAcrossDisks, End::sessionBus, Moment::duringCopy},
                      EndRow{Writer::archive, End::terminate, Moment::duringCopy},
                      EndRow{Writer::archive, End::kill, Moment::afterName},
                      EndRow{Writer::archive, End::kill, Moment::duringHandOver},
                      EndRow{Writer::refiling, End::kill, Moment::duringCopy},
                      EndRow{Writer::refiling, End::menuQuit, Moment::duringCopy},
                      EndRow{Writer::cardOffload, End::hangUp, Moment::duringCopy},
                      EndRow{Writer::cardOffload, End::kill, Moment::afterName}),
    endRowName);

}  // namespace
}  // namespace kestrune::test
