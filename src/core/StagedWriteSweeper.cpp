/*
 * Runs the sweeps on detached threads and returns to the main thread for signals, timers and
 * flags. start leads through waitForTools to the start's sweep, after which mounts are watched and
 * m_quiet repeats a smaller sweep for as long as something is left behind. Mount sweeps run on
 * their own and are kept to one at a time by two flags.
 */
#include "core/StagedWriteSweeper.h"

#include "core/StagedWriteFolderSearch.h"
#include "core/StagedWriteJournal.h"
#include "core/UnfinishedMoves.h"
#include "platform/MainThread.h"
#include "platform/ParentDeath.h"
#include "platform/ProgramThreads.h"

#include <QPointer>

#include <atomic>
#include <utility>

namespace kestrune {

namespace {

// Any negative value stands for kQuietMs, while 0 is a real period that sweeps again without a
// wait.
std::atomic<int> g_quietMs{-1};

}  // namespace

void StagedWriteSweeper::setQuietMsForTesting(int ms) { g_quietMs = ms; }

StagedWriteSweeper::StagedWriteSweeper(QObject* parent) : QObject(parent) {
    m_quiet.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, [this] { sweep(false); });
}

void StagedWriteSweeper::start(std::function<void(const QByteArray& note)> moveFinished, Places places) {
    m_moveFinished = std::move(moveFinished);
    m_places = std::move(places);
    // Set before waitForTools, which sweeps at once when the tools are already gone.
    StagedWriteFolderSearch::setPlaces(m_places.watched + m_places.projects);
    m_toolsDeadline = QDeadlineTimer(kToolsBoundMs);
    waitForTools();
}

// Asked again on a timer rather than waited for, so that nothing blocks and the quit never waits.
void StagedWriteSweeper::waitForTools() {
    if (!toolsGone() && !m_toolsDeadline.hasExpired()) {
        QTimer::singleShot(kToolsPollMs, this, &StagedWriteSweeper::waitForTools);
        return;
    }
    sweep(true);
}

void StagedWriteSweeper::sweep(bool atStart) {
    QPointer<QObject> self(this);
    // The worker reads no member itself: it gets a copy of the places, and `this` is used only in
    // what is posted to the main thread.
    ProgramThreads::startDetached([this, self, atStart, places = m_places, handOn = handingOn()] {
        StagedWriteJournal& journal = StagedWriteJournal::shared();
        bool waiting = true;
        if (atStart) {
            // Before the sweep, which would put their claimed sources back.
            UnfinishedMoves::finishEarlier(handOn);
            if (places.finishUntold)
                for (const QByteArray& note : places.finishUntold()) handOn(note);
            journal.sweepAll(places.known);
            journal.sweepByName(places.watched, places.projects);
        } else {
            waiting = journal.sweepLeftBehind();
        }
        // The start's two sweeps do not say what remains, so the journal is asked once both are
        // done.
        if (atStart) waiting = journal.hasLeftBehind();
        postToMainThread(self, [this, waiting, atStart] {
            if (atStart) {
                emit startSwept();
                watchMounts();
            }
            if (!waiting) {
                emit settled();
                return;
            }
            const int quiet = g_quietMs.load();
            // Single shot, so each sweep arms at most one more, until nothing waits.
            m_quiet.start(quiet >= 0 ? quiet : kQuietMs);
        });
    });
}

std::function<void(const QByteArray&)> StagedWriteSweeper::handingOn() {
    return [this, self = QPointer<QObject>(this)](const QByteArray& note) {
        postToMainThread(self, [this, note] {
            if (m_moveFinished) m_moveFinished(note);
        });
    };
}

void StagedWriteSweeper::watchMounts() {
    if (m_volumes) return;
    m_volumes = new VolumeMonitor({}, this);
    connect(m_volumes, &VolumeMonitor::mountTableChanged, this, [this](const QStringList& mounted) {
        // An empty list means that nothing was newly mounted, so there is nothing to sweep for.
        if (!mounted.isEmpty()) sweepMounted();
    });
    m_volumes->start();
}

// One sweep at a time; a disk mounted meanwhile is swept for right after.
void StagedWriteSweeper::sweepMounted() {
    if (m_mountSweeping) {
        // Three mounts during one sweep set the same flag and lead to one more sweep, not three.
        m_mountSweepAgain = true;
        return;
    }
    m_mountSweeping = true;
    QPointer<QObject> self(this);
    ProgramThreads::startDetached([this, self, known = m_places.known, handOn = handingOn()] {
        // A move whose source's folder was away finishes first, as at the start.
        UnfinishedMoves::finishEarlier(handOn);
        StagedWriteJournal::shared().sweepWaiting(known);
        postToMainThread(self, [this] {
            // Cleared before sweepMounted is called again, which would otherwise only set the flag
            // and return.
            m_mountSweeping = false;
            emit mountSwept();
            if (std::exchange(m_mountSweepAgain, false)) sweepMounted();
        });
    });
}

}  // namespace kestrune
