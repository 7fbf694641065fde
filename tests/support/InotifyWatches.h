#pragma once

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <cstring>
#include <utility>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kestrune::test {

// What a process's inotify instances watch, as the kernel lists them in /proc: each watched
// folder's device and inode, whoever named it how.
using WatchedInode = std::pair<dev_t, ino_t>;

inline QSet<WatchedInode> inotifyWatchesOf(qint64 pid) {
    QSet<WatchedInode> watched;
    const QString proc = "/proc/" + QString::number(pid);
    static const QRegularExpression watch(QStringLiteral("^inotify wd:\\S+ ino:([0-9a-f]+) sdev:([0-9a-f]+)"),
                                          QRegularExpression::MultilineOption);
    for (const QString& fd : QDir(proc + "/fd").entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const ssize_t length = ::readlink(QFile::encodeName(proc + "/fd/" + fd).constData(), target, sizeof target - 1);
        if (length <= 0 || std::strcmp(target, "anon_inode:inotify") != 0) continue;
        QFile info(proc + "/fdinfo/" + fd);
        if (!info.open(QIODevice::ReadOnly)) continue;
        for (auto it = watch.globalMatch(QString::fromLatin1(info.readAll())); it.hasNext();) {
            const auto match = it.next();
            // The kernel's own device number: major above the 20 bits of the minor.
            const quint64 device = match.captured(2).toULongLong(nullptr, 16);
            watched.insert({makedev(unsigned(device >> 20), unsigned(device & 0xfffff)),
                            ino_t(match.captured(1).toULongLong(nullptr, 16))});
        }
    }
    return watched;
}

// The device and inode of the folder `path` names now (through links); {0, 0} when none.
inline WatchedInode inodeNamedBy(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return {0, 0};
    return {status.st_dev, status.st_ino};
}

}  // namespace kestrune::test
