#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <mutex>

class QSocketNotifier;

namespace kestrune {

// Tells when what a set of folders holds changes: an entry made, removed or renamed in one of them,
// moved in or out, or a folder of the set itself removed or renamed. A second set is watched only
// for its folders themselves being renamed, removed or unmounted (the folders above a project: what
// else changes in them says nothing). inotify, one level each, no recursion. The sets may be
// changed on any thread (adding a watch looks the folder up, which can wait on a slow disk);
// changes are told on the thread that made the watch, through its event loop.
class FolderChangeWatch : public QObject {
    Q_OBJECT
public:
    explicit FolderChangeWatch(QObject* parent = nullptr);
    ~FolderChangeWatch() override;

    // From now on exactly these folders are watched: `folders` for every change, `themselves` only
    // for their own rename or removal (a folder in both counts as in `folders`). One that is not
    // there or cannot be watched is left out. Any thread.
    void watchOnly(const QSet<QString>& folders, const QSet<QString>& themselves = {});

signals:
    // Something changed in a watched folder since the last signal (changes close together come as one).
    void changed();

private:
    // Empties the kernel's queue; true when it held a change.
    bool readEvents();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::mutex m_mutex;  // guards m_watches: the set is changed off the notifier's thread
    QHash<QString, int> m_watches;  // folder -> watch descriptor
    // Held only to swap or read m_whole: the notifier's thread never waits on a watch being added.
    std::mutex m_wholeMutex;
    QSet<int> m_whole;  // the descriptors whose every change is told
};

}  // namespace kestrune
