/*
 * Gathers files with wanted extensions used or changed since a given time, from two sources: the
 * desktop's recently-used list and a bounded walk of the query's root folders. The list's entries
 * come first in the merged result, and a path found by both is kept once. One budget of entries
 * and time covers the whole walk, so a large early root can leave later ones unvisited.
 */
#include "platform/FileSearch.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

// The wanted extensions must be lower case and without the dot: "Report.PDF" is looked up as
// "pdf", "a.tar.gz" as "gz".
bool hasWantedExtension(const QString& name, const QStringList& extensions) {
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0) return false;
    return extensions.contains(name.mid(dot + 1).toLower());
}

// Missing or unreadable times are passed over; the result is invalid when none of the three
// parses.
QDateTime latestOf(const QXmlStreamAttributes& attributes) {
    QDateTime latest;
    for (const char* key : {"added", "modified", "visited"}) {
        const QDateTime value = QDateTime::fromString(attributes.value(QLatin1String(key)).toString(), Qt::ISODateWithMs);
        if (value.isValid() && (!latest.isValid() || value > latest)) latest = value;
    }
    return latest;
}

struct ScanBudget {
    qint64 cutoffSeconds;
    const QStringList& extensions;
    // Roots are at depth 0, so a value of 1 reads only the entries directly inside them.
    int maxDepth;
    int entriesLeft;
    QDeadlineTimer deadline;
    QStringList found;

    bool exhausted() const { return entriesLeft <= 0 || deadline.hasExpired(); }
};

// Plain readdir with d_type keeps the scan cheap: only candidate files are stat'ed.
void scanFolder(int folderFd, const QString& folderPath, int depth, ScanBudget& budget) {
    if (depth >= budget.maxDepth) return;
    DIR* dir = ::fdopendir(folderFd);
    // fdopendir takes over the descriptor only when it succeeds; here it still has to be closed.
    if (!dir) {
        ::close(folderFd);
        return;
    }
    while (dirent* entry = ::readdir(dir)) {
        // Skips hidden entries and also "." and "..", which would lead the walk back into itself
        // or out of the root.
        if (entry->d_name[0] == '.') continue;
        if (budget.exhausted()) break;
        --budget.entriesLeft;
        const QString name = QFile::decodeName(entry->d_name);
        const QString path = folderPath + '/' + name;
        if (hasWantedExtension(name, budget.extensions)) {
            struct stat info;
            // Links are followed here, so a linked file is judged by its target's time and a
            // dangling link drops out.
            if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && info.st_mtim.tv_sec >= budget.cutoffSeconds) {
                budget.found.append(path);
            }
            continue;
        }
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems leave the type unset, and only then is a stat needed to recognise a
        // folder.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info;
            isFolder = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        if (!isFolder) continue;
        // O_NOFOLLOW still holds if the entry was replaced by a link after its type was read.
        const int childFd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd >= 0) scanFolder(childFd, path, depth + 1, budget);
    }
    ::closedir(dir);
}

}  // namespace

QString FileSearch::recentlyUsedListPath() {
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome)) dataHome = QDir::homePath() + "/.local/share";
    return QDir::cleanPath(dataHome) + "/recently-used.xbel";
}

QStringList FileSearch::fromRecentlyUsedList(const QString& xbelPath, const RecentFileQuery& query) {
    QStringList found;
    QFile file(xbelPath);
    if (!file.open(QIODevice::ReadOnly)) return found;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {  // also ends at the first error, keeping what was read before it
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("bookmark")) continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const QUrl url(attributes.value(QLatin1String("href")).toString());
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();  // percent-decoded
        if (!hasWantedExtension(path.mid(path.lastIndexOf('/') + 1), query.extensions)) continue;
        const QDateTime used = latestOf(attributes);
        // An entry without a valid time is dropped only when the query sets a limit.
        if (query.usedSince.isValid() && (!used.isValid() || used < query.usedSince)) continue;
        found.append(path);
    }
    return found;
}

QStringList FileSearch::fromScanOfRoots(const RecentFileQuery& query) {
    // Whole seconds are compared: a limit of 10.9 s becomes 10, so a file changed at 10.2 s still
    // passes.
    ScanBudget budget{query.usedSince.isValid() ? query.usedSince.toSecsSinceEpoch() : 0,
                      query.extensions,
                      query.maxDepth,
                      query.maxEntries,
                      QDeadlineTimer(query.timeLimit),
                      {}};
    for (const QString& root : query.roots) {
        if (budget.exhausted()) break;
        const QString cleanRoot = QDir::cleanPath(root);
        const int fd = ::open(QFile::encodeName(cleanRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // An empty prefix for "/" makes its children "/etc" rather than "//etc".
        if (fd >= 0) scanFolder(fd, cleanRoot == "/" ? QString() : cleanRoot, 0, budget);
    }
    return budget.found;
}

QStringList FileSearch::recentlyUsedFiles(const RecentFileQuery& query) {
    QStringList all = fromRecentlyUsedList(recentlyUsedListPath(), query);
    all += fromScanOfRoots(query);
    all.removeDuplicates();
    return all;
}

}  // namespace kestrune
