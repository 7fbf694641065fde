/*
 * Checks the configured project roots on a detached thread and brings the result back to the main
 * thread. There, roots found under a new name are replaced in the config as it stands by then, and
 * those not found are stored in m_missingProjectRoots.
 */
#include "app/AppState.h"
#include "app/ProjectTrail.h"

#include "core/PathChecks.h"
#include "platform/MainThread.h"
#include "platform/ProgramThreads.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace kestrune {

namespace {

// What one check found: the roots renamed in their place (as spelled, where they are now) and the
// roots that are not there.
struct RootsFound {
    QList<std::pair<QString, QString>> renamed;
    QSet<QString> missing;
};

// Reads the disk.
RootsFound findRoots(const QStringList& roots, ProjectTrail& trail, const QString& home) {
    RootsFound found;
    QSet<QString> kept;
    for (const QString& root : roots) {
        const QString cleaned = QDir::cleanPath(root);
        // An empty or relative root is passed over and counts as neither renamed nor missing.
        if (root.isEmpty() || !QDir::isAbsolutePath(cleaned)) continue;
        // Added before the disk is looked at, so a missing root stays among those kept and can
        // still be followed at a later check.
        kept.insert(cleaned);
        if (QFileInfo(cleaned).isDir()) {
            trail.rememberFolder(cleaned, home);
            continue;
        }
        // The place the trail gives counts only if a folder is there now; otherwise the root is
        // missing.
        if (const auto moved = trail.follow(cleaned); moved && QFileInfo(moved->rebased(cleaned)).isDir()) {
            const QString now = moved->rebased(cleaned);
            // The root goes in as spelled, since the main thread looks it up by that text: "/a/b/"
            // is checked as "/a/b" but reported as "/a/b/".
            found.renamed.append({root, now});
            trail.rememberFolder(now, home);
            kept.insert(now);
        } else {
            found.missing.insert(root);
        }
    }
    trail.keepOnly(kept);
    return found;
}

}  // namespace

void AppState::checkProjectRoots(std::function<void()> onDone) {
    ProgramThreads::startDetached([receiver = QPointer<QObject>(this), state = this, roots = m_config.projectRoots,
                                   trail = m_rootTrail, home = QDir::homePath(), onDone = std::move(onDone)] {
        RootsFound found = findRoots(roots, *trail, home);
        postToMainThread(receiver, [state, found = std::move(found), onDone] {
            // A root the user removed or added meanwhile is left as the settings have it now.
            QStringList roots = state->m_config.projectRoots;
            bool changed = false;
            for (const auto& [before, now] : found.renamed) {
                const qsizetype at = roots.indexOf(before);
                if (at < 0) continue;
                // If the new place is already listed, the old entry is dropped, not duplicated:
                // with A renamed to B, [A, B] becomes [B].
                if (roots.contains(now)) roots.removeAt(at);
                else roots[at] = now;
                changed = true;
            }
            if (changed) {
                state->editConfig([&](Config& config) { config.projectRoots = roots; });
                state->saveConfig();
            }
            QSet<QString> missing;
            for (const QString& root : std::as_const(found.missing))
                if (roots.contains(root)) missing.insert(root);
            state->m_missingProjectRoots = missing;
            // Sent after the set is stored, so listeners read the new result; onDone comes last.
            emit state->projectRootsChecked();
            if (onDone) onDone();
        });
    });
}

}  // namespace kestrune
