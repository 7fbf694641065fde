#include "app/AppState.h"

#include "intake/DownloadsWatcher.h"

namespace kestrune {

void AppState::followWatchStatus() {
    const auto follow = [this] {
        const UnwatchedFolders now = m_downloadsWatcher->unwatchedFolders();
        // A folder that is watched again may hold what the last run left listed there.
        retryWaitingFilings();
        if (now == m_unwatchedFolders) return;
        m_unwatchedFolders = now;
        emit watchStatusChanged();
    };
    connect(m_downloadsWatcher, &DownloadsWatcher::watchStatusChanged, this, follow);
    follow();
}

}  // namespace kestrune
