#pragma once

#include "platform/VolumeMonitor.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace kestrune {

// The start's sweep of what cut-off writes left in the user's folders (StagedWriteJournal), off the
// main thread. It waits until the tools the last run left running are gone (they end with it, but
// one busy in a write to a slow disk ends only once that write returns; at most kToolsBoundMs),
// then finishes the moves that run cut off (UnfinishedMoves) and what it filed that the journal
// lost (Places::finishUntold), sweeps every folder of the journal
// wherever it went, and what the program's names left in the places it writes into, whatever the
// journal says. What could not be removed is swept once more when it has been left alone for the
// quiet period, instead of staying until the next start. A folder whose disk was not plugged in is
// swept when a disk is mounted, whenever that is: a claim on it comes back then.
class StagedWriteSweeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kToolsBoundMs = 10000;
    static constexpr int kToolsPollMs = 100;
    static constexpr int kQuietMs = 3000;

    // Where the program writes into the user's folders, and what it may have claimed there.
    struct Places {
        QStringList watched;   // the watched folders: Downloads, the custom one, the video downloader's
        QStringList projects;  // the projects folders
        QStringList known;     // the paths of what the last run left to file (whole names of claims)
        // Run once the last run's moves are finished and before any claim is put back: finishes
        // what was filed that the journal could not tell of, giving the notes of those moves.
        std::function<QList<QByteArray>()> finishUntold;
    };

    explicit StagedWriteSweeper(QObject* parent = nullptr);

    // `moveFinished` gets the note of each move finished, on the main thread; a move whose note
    // waits for its record stays in the journal until the record is written (UnfinishedMoves).
    void start(std::function<void(const QByteArray& note)> moveFinished, Places places = {});

    // Test hook: the quiet period (negative: kQuietMs again).
    static void setQuietMsForTesting(int ms);

signals:
    // The start's sweep ran: what cut-off writes left is removed, put back or put in place.
    void startSwept();
    // The start's sweep ran, and no folder waits to be swept once more (tests wait for it).
    void settled();
    // The folders the journal still lists were swept, as a disk was mounted.
    void mountSwept();

private:
    void waitForTools();
    void sweep(bool atStart);
    void watchMounts();
    void sweepMounted();
    // Hands a finished move's note to the main thread, while this object lives.
    std::function<void(const QByteArray&)> handingOn();

    std::function<void(const QByteArray&)> m_moveFinished;
    Places m_places;
    QDeadlineTimer m_toolsDeadline;
    QTimer m_quiet;
    VolumeMonitor* m_volumes = nullptr;
    bool m_mountSweeping = false;
    bool m_mountSweepAgain = false;
};

}  // namespace kestrune
