#pragma once

#include "DisplayFixture.h"
#include "ProgramFixture.h"
#include "SessionManagerFixture.h"
#include "SlowProject.h"

#include "core/JsonValues.h"

#include "support/NoLinkMount.h"
#include "support/TempHome.h"

#include <QMap>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

#include <sys/types.h>
#include <thread>
#include <vector>

namespace kestrune::test {

// The kinds of work that write into the user's folders and hand something over as they end.
enum class Writer {
    fileSameDisk,       // a download filed by a rename in its project
    fileAcrossDisks,    // a download copied into a project on a slow disk
    folderAcrossDisks,  // a folder download of eight files, copied so
    archive,            // an archive extracted in a slow Downloads folder, its folder then filed
    refiling,           // a filed download moved from the history into a project on a slow disk
    cardOffload,        // a card offloaded from a slow reader
};

// Every way the program ends.
enum class End { kill, terminate, hangUp, sessionBus, display, menuQuit };

// Where in its work the writer is when the end comes.
enum class Moment {
    inItsChecks,     // seen in Downloads, its completion check under way (about 1.5 s, an archive's 4.5 s)
    beforeClaim,     // seen, classified or being classified, not yet approved and claimed
    duringCopy,      // its copy (or extraction, or card copy) is under way
    afterName,       // the copy has just taken its name
    duringHandOver,  // done, and handed over to a main thread that has not taken it yet
};

const char* nameOf(Writer writer);
const char* nameOf(End end);
const char* nameOf(Moment moment);

// The program in a temporary home, approving each download as it is ready, with what a writer
// needs (a slow disk for its copy, a project reported by the editor, a card), started as often as
// a row asks: the same home each time, as the next start finds it.
class ProgramHandOverFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Prepares the home for `writer`; false (with the reason added) when its disks are not there.
    bool prepare(Writer writer, bool needsDisplay, bool needsBus);
    // Starts a program; its start time, none when it did not answer.
    std::optional<qint64> start(QProcess& program);
    // Starts a program without waiting for its job server (the port may still be another's).
    void launch(QProcess& program);
    // The programs started from now on keep their settings and history under `dataHome` (their
    // XDG data folder; empty: the home's), as a second setup on the same Downloads folder does.
    // The history there counts in recordsOfItem() too.
    void useDataHome(const QString& dataHome);
    // The editor's panel tells the program which project is open.
    void announceProject();
    // Lets the writer begin its work in a started program (a download arrives, a heartbeat).
    void begin();
    // A download that `growing` had written in place stops growing: it is whole from now on.
    void finishGrowing();
    // Whether the writer has reached `moment` now (looked at on disk and in the event log).
    bool reached(Moment moment) const;
    // Waits for `moment` with a short poll, so that the end lands right there.
    bool waitFor(Moment moment);
    // Waits for `moment` and stops the program there until end() (for an end that needs no answer
    // of the program); false when the moment had passed by the time it stood still.
    bool holdAt(QProcess& program, Moment moment);
    // Ends `program` that way; false when it was still running after the quit's bound.
    bool end(QProcess& program, End end, qint64 startMs);
    // Waits until the writer's work is done as a user sees it: every item where it belongs, nothing
    // left of it in Downloads. False when that did not come.
    bool settled(int timeoutMs);
    // Every item filed exactly once and whole, one record each, nothing lost, no temporary left.
    void expectFiledOnceAndWhole();
    // The status of an orderly end by the rule: 1 exactly when it left the work undone (`workDone`:
    // everything was where it belongs once the program had ended).
    void expectStatusByTheRule(const QProcess& ended, bool workDone);

    QString eventLog() const { return home.path() + "/events.log"; }
    // The download as it lies in Downloads when it arrives (an archive before its extraction).
    QString download() const;
    // Whether the list of work kept through a cut holds the download as still in its checks.
    bool listedInItsChecks() const;
    QString events() const;
    // What the queue said and what lies where, for a failure's message.
    std::string describe() const;
    // The history's records of the item, as the file holds them now.
    std::vector<Json> recordsOfItem() const;
    // The folder the writer's items end up in.
    QString destination() const;

    Writer writer = Writer::fileSameDisk;
    TempHome home;
    quint16 port = freePort();
    std::unique_ptr<SlowProject> slowProject;   // the project on a slow disk
    std::unique_ptr<NoLinkMount> slowDownloads;  // the archive's Downloads folder
    std::unique_ptr<RealDisplay> display;
    std::unique_ptr<SessionBus> bus;
    QString downloads;
    QString localProjectFolder;
    QString localProjectFile;
    QString card;
    // The writer's files as they must end up, by their path below the destination's item.
    QMap<QString, QByteArray> expected;
    QString itemName;  // the download (or the card's first clip) as the queue and history name it
    // A file download is written in place a piece at a time, as a tool that downloads under the
    // final name does, until finishGrowing(): its completion check lasts as long.
    bool growing = false;
    pid_t m_held = 0;  // the program holdAt() stopped
    QString m_dataHome;
    QStringList m_otherHistories;
    std::thread m_grower;
    std::atomic<bool> m_stopGrowing{false};

private:
    void prepareStart(QProcess& program);
};

}  // namespace kestrune::test
