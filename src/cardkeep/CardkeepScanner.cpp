/*
 * Walks the folder tree of a mounted card on a pool thread and builds its inventory: the media
 * files by creation date, their total size, the calendar days they cover and the likely camera
 * brand. scanVolume queues a Walk, whose run() lists the root and recurses through walkEntries and
 * walkFolder, with keepFile collecting what will be returned. The scan's State is shared by the
 * caller's handle, the walk and the closures posted to the main thread, so it outlives whichever
 * of them ends first. Cancelling and quitting just set flags, which the walk polls before each
 * entry.
 */
#include "cardkeep/CardkeepScanner.h"

#include "cardkeep/CardkeepExtensions.h"
#include "projects/FolderRoles.h"
#include "platform/MainThread.h"
#include "platform/ProgramThreads.h"

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kestrune {

// The worker reads the cancelled flag while the main thread sets it, hence the atomic. The
// callbacks are stored before the job is queued and from then on are touched on the main thread,
// so they need no lock.
struct CardkeepScanHandle::State {
    std::atomic<bool> cancelled{false};
    bool delivered = false;  // main thread only
    CardkeepScanner::ProgressCallback onProgress;
    CardkeepScanner::DoneCallback onDone;
};

// Raises the flag and returns without waiting for the walk. The caller still hears back through
// onDone, with a CardkeepScanCancellation. A default-constructed handle has no state and does
// nothing.
void CardkeepScanHandle::cancel() {
    if (m_state && !m_state->delivered) m_state->cancelled = true;
}

QString errorDescription(CardkeepScanError error) {
    switch (error) {
    case CardkeepScanError::cannotAccessVolume:
        return QStringLiteral("Cannot access the selected volume");
    case CardkeepScanError::cancelled:
        return QStringLiteral("Scan was cancelled");
    }
    return {};
}

namespace {

// The nanoseconds count forward from the whole second, also before 1970: -1 s and 500000000 ns
// give -0.5.
std::optional<TimeStamp> stampOf(const struct statx_timestamp& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Path markers are tested in order on the upper-cased, line-joined recorded paths; the first wins.
CardkeepCameraBrand detectCameraBrand(const QStringList& paths, const QSet<QString>& extensions) {
    // The line breaks keep a marker from matching across two neighbouring paths. Markers end in a
    // slash, so a recorded folder ".../PRIVATE/M4ROOT" does not match by itself, but anything
    // recorded below it does.
    const QString text = paths.join(QLatin1Char('\n')).toUpper();
    const auto has = [&text](const char* marker) { return text.contains(QLatin1String(marker)); };
    // Order matters where a card carries several layouts: one with both PRIVATE/M4ROOT and
    // PRIVATE/AVCHD is taken as sony, since the panasonic test comes last.
    if (has("/PRIVATE/M4ROOT/")) return CardkeepCameraBrand::sony;
    if (has("/CLIPS001/") || has("/CANONMSC/")) return CardkeepCameraBrand::canon;
    if (has("/DCIM/100MEDIA/")) return CardkeepCameraBrand::dji;
    if (has("/DCIM/100GOPRO/")) return CardkeepCameraBrand::gopro;
    if (extensions.contains(QStringLiteral("braw"))) return CardkeepCameraBrand::blackmagic;
    if (extensions.contains(QStringLiteral("r3d"))) return CardkeepCameraBrand::red;
    if (extensions.contains(QStringLiteral("ari"))) return CardkeepCameraBrand::arri;
    if (has("/PRIVATE/AVCHD/") || has("/PRIVATE/PANA_GRP/")) return CardkeepCameraBrand::panasonic;
    return CardkeepCameraBrand::unknown;
}

struct DateAnalysis {
    QList<TimeStamp> uniqueDays;
    std::optional<TimeStamp> earliest;
    std::optional<TimeStamp> latest;
};

// Days in the local calendar, from the creation date or else the modification date.
DateAnalysis analyzeDates(const QList<CardkeepSourceFile>& files) {
    DateAnalysis out;
    QSet<qint64> seenDays;
    for (const auto& file : files) {
        const std::optional<TimeStamp> date = file.creationDate ? file.creationDate : file.modificationDate;
        if (!date) continue;
        if (!out.earliest || *date < *out.earliest) out.earliest = date;
        if (!out.latest || *date > *out.latest) out.latest = date;
        // Rounded down, not towards zero, so an instant just before a midnight stays on its own
        // day: -0.0004 s becomes -1 ms, still 1969 in UTC, where a plain cast would give 0 and
        // thus 1970.
        const QDate day = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(*date * 1000.0))).date();
        if (seenDays.contains(day.toJulianDay())) continue;
        seenDays.insert(day.toJulianDay());
        // The first moment of the day, which is later than 00:00 where a clock change skips
        // midnight.
        const QDateTime start = day.startOfDay();
        if (start.isValid()) out.uniqueDays.append(static_cast<TimeStamp>(start.toMSecsSinceEpoch()) / 1000.0);
    }
    // The files arrive ordered by creation date alone, while days may come from modification
    // dates, so the days need their own sort.
    std::sort(out.uniqueDays.begin(), out.uniqueDays.end());
    return out;
}

// Answers for entries whose type the folder listing left unknown. A symbolic link fails to open
// here, even one that points to a folder, and so does a folder without read permission.
bool isDirectoryNoFollow(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

struct Entry {
    std::string name;
    unsigned char type;
};

// Lists a folder's entries without dot-names, in byte order; nothing when it cannot be opened.
std::optional<std::vector<Entry>> listFolder(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // On success the stream owns the descriptor and closedir releases it; on failure it is still
    // ours to close.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<Entry> entries;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;  // hidden, and "." and ".."
        entries.push_back({e->d_name, e->d_type});
    }
    ::closedir(dir);
    // readdir gives no dependable order. Sorting makes the walk repeatable, and with it the order
    // of files that share a creation date.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

// One scan, run once: run() moves the collected files out. The reader is held by reference and
// must outlive the walk.
class Walk {
public:
    Walk(const CardkeepStatReader& reader, std::shared_ptr<CardkeepScanHandle::State> state,
         std::shared_ptr<std::atomic<bool>> shuttingDown)
        : m_reader(reader), m_state(std::move(state)), m_shuttingDown(std::move(shuttingDown)) {}

    CardkeepScanOutcome run(const QString& path, const QString& volumeName) {
        // The chosen folder may itself be a link to the card: resolved once, then nothing below it
        // is followed.
        QByteArray root = QFile::encodeName(path);
        struct stat link {};
        if (::lstat(root.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            // realpath allocates the buffer, so it is copied into root and freed. File paths then
            // start at the resolved folder, while volumePath keeps the path the caller gave.
            char* resolved = ::realpath(root.constData(), nullptr);
            if (!resolved) return CardkeepScanError::cannotAccessVolume;
            root = resolved;
            ::free(resolved);
        }
        const auto top = listFolder(root);
        if (!top) return CardkeepScanError::cannotAccessVolume;
        // False means cancelled and nothing else, since unreadable folders below the root are
        // passed over.
        if (!walkEntries(root, *top)) return CardkeepScanCancellation{};

        std::stable_sort(m_files.begin(), m_files.end(), [](const CardkeepSourceFile& a, const CardkeepSourceFile& b) {
            // Files without a creation date sort first, even if they have a modification date;
            // ties keep the walk order.
            constexpr double undated = -std::numeric_limits<double>::infinity();
            return a.creationDate.value_or(undated) < b.creationDate.value_or(undated);
        });
        CardkeepScanResult result;
        result.detectedBrand = detectCameraBrand(m_recordedPaths, m_extensions);
        // Must come before m_files is moved into the result.
        DateAnalysis dates = analyzeDates(m_files);
        result.volumeName = volumeName;
        result.volumePath = path;
        result.files = std::move(m_files);
        result.totalSize = m_totalSize;
        result.scanDate = now();
        result.uniqueCalendarDays = std::move(dates.uniqueDays);
        result.earliestDate = dates.earliest;
        result.latestDate = dates.latest;
        return result;
    }

private:
    bool cancelled() const { return m_state->cancelled.load(std::memory_order_relaxed) || m_shuttingDown->load(); }

    void report() {
        // The closure takes a copy of the progress, as the walk goes on changing its own, and the
        // flags are tested again on arrival because a cancel may come after posting.
        postToMainThread(QCoreApplication::instance(), [state = m_state, progress = m_progress] {
            if (!state->cancelled && !state->delivered && state->onProgress) state->onProgress(progress);
        });
    }

    // Joins raw bytes, so a name that does not decode cleanly still reaches the system calls
    // unchanged. A root of "/" gives "/DCIM", not "//DCIM".
    static QByteArray childPath(const QByteArray& folder, const std::string& name) {
        QByteArray out = folder;
        if (!out.endsWith('/')) out += '/';
        out.append(name.data(), static_cast<qsizetype>(name.size()));
        return out;
    }

    bool walkFolder(const QByteArray& path) {
        const auto entries = listFolder(path);
        return !entries || walkEntries(path, *entries);  // an unreadable folder inside the tree is passed over
    }

    // Recurses with walkFolder; a false return must be passed straight up so that the whole walk
    // unwinds. Entries of kind other, symbolic links among them, match neither branch below and
    // are skipped.
    bool walkEntries(const QByteArray& folder, const std::vector<Entry>& entries) {
        for (const Entry& entry : entries) {
            if (cancelled()) return false;
            const QByteArray path = childPath(folder, entry.name);
            const std::optional<CardkeepEntryStat> stat = m_reader(path);
            if (!stat) {
                // Unreadable attributes drop the entry, but never the sub-tree below it.
                const bool folderEntry = entry.type == DT_DIR || (entry.type == DT_UNKNOWN && isDirectoryNoFollow(path));
                if (folderEntry && !walkFolder(path)) return false;
                continue;
            }
            const QString name = QFile::decodeName(entry.name.c_str());
            if (stat->kind == CardkeepEntryStat::Kind::directory) {
                // A camera's thumbnails, and what the system keeps on the card (deleted clips in a
                // recycle bin, a file system check's lost+found): no material of this shoot.
                if (CardkeepExtensions::ignoredFolderNames().contains(name.toUpper()) ||
                    folder_roles::isSystemFolderName(name))
                    continue;
                if (name != m_progress.currentDirectory) {
                    m_progress.currentDirectory = name;
                    // Folders are recorded as well as files, so a brand can be recognised from the
                    // folder layout even if no file in it is kept.
                    m_recordedPaths.append(QFile::decodeName(path));
                    report();
                }
                if (!walkFolder(path)) return false;
            } else if (stat->kind == CardkeepEntryStat::Kind::file) {
                keepFile(QFile::decodeName(path), name, *stat);
            }
        }
        return true;
    }

    void keepFile(const QString& path, const QString& name, const CardkeepEntryStat& stat) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // "A001.MOV" gives "MOV"; a name without a dot, or ending in one, gives an empty
        // extension.
        const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
        if (CardkeepExtensions::shouldIgnore(name, extension)) return;
        CardkeepSourceFile file;
        file.id = newUuid();
        file.relativePath = path;
        file.fileName = name;
        file.fileExtension = extension;
        file.category = CardkeepExtensions::category(extension);
        file.fileSize = stat.size;
        file.creationDate = stat.creationDate;
        file.modificationDate = stat.modificationDate;
        m_recordedPaths.append(path);
        // Lower-cased for the brand test, which looks for "braw" and the like; the file record
        // keeps the card's spelling.
        m_extensions.insert(extension.toLower());
        m_totalSize += stat.size;
        switch (file.category) {
        case CardkeepFileCategory::video: ++m_progress.videoCount; break;
        case CardkeepFileCategory::audio: ++m_progress.audioCount; break;
        case CardkeepFileCategory::photo: ++m_progress.photoCount; break;
        // Counted in filesFound alone, so that number can exceed the sum of the three kinds.
        case CardkeepFileCategory::other: break;
        }
        m_files.append(std::move(file));
        m_progress.filesFound = m_files.size();
        // With 120 files this reports at 50 and 100; the final count comes with the outcome.
        if (m_progress.filesFound % CardkeepScanner::kFilesPerReport == 0) report();
    }

    const CardkeepStatReader& m_reader;
    std::shared_ptr<CardkeepScanHandle::State> m_state;
    std::shared_ptr<std::atomic<bool>> m_shuttingDown;
    QList<CardkeepSourceFile> m_files;
    QStringList m_recordedPaths;
    QSet<QString> m_extensions;
    qint64 m_totalSize = 0;
    ScanProgress m_progress;
};

}  // namespace

CardkeepScanner& CardkeepScanner::shared() {
    static CardkeepScanner instance;
    return instance;
}

CardkeepScanner::CardkeepScanner(CardkeepStatReader reader)
    : m_reader(std::move(reader)), m_shuttingDown(std::make_shared<std::atomic<bool>>(false)),
      m_pool(std::make_unique<ProgramThreadPool>()) {
    // Two cards are read at once; a further scan waits in the queue.
    m_pool->setMaxThreadCount(2);
}

CardkeepScanner::~CardkeepScanner() {
    *m_shuttingDown = true;  // walks stop at their next entry
    // The flag has to be raised first, or a long walk would use up the whole five seconds. It is
    // shared with the walks, so one that overruns the wait still reads a live flag.
    m_pool->waitForDone(5000);
}

CardkeepScanHandle CardkeepScanner::scanVolume(const QString& path, const QString& volumeName, ProgressCallback onProgress,
                                               DoneCallback onDone) {
    auto state = std::make_shared<CardkeepScanHandle::State>();
    state->onProgress = std::move(onProgress);
    state->onDone = std::move(onDone);
    // Captures copies and not the scanner itself, so the job does not depend on the scanner's
    // members.
    m_pool->start([reader = m_reader, state, shuttingDown = m_shuttingDown, path, volumeName] {
        CardkeepScanOutcome outcome = Walk(reader, state, shuttingDown).run(path, volumeName);
        postToMainThread(QCoreApplication::instance(), [state, outcome = std::move(outcome)]() mutable {
            if (state->delivered) return;
            // Set before onDone runs, so a cancel() from inside that callback has no effect.
            state->delivered = true;
            // A cancel that arrives after the walk has finished, but before this closure runs,
            // still replaces the complete result or the error.
            if (state->cancelled) outcome = CardkeepScanCancellation{};
            // The callbacks go with the outcome: an owner they hold keeps the handle, and so this state.
            const DoneCallback done = std::exchange(state->onDone, nullptr);
            state->onProgress = nullptr;
            if (done) done(std::move(outcome));
        });
    });
    // Dropping the handle does not stop the scan.
    return CardkeepScanHandle(state);
}

CardkeepStatReader CardkeepScanner::statxReader() {
    return [](const QByteArray& path) -> std::optional<CardkeepEntryStat> {
        struct statx sx {};
        const unsigned mask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
        if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, mask, &sx) != 0) return std::nullopt;
        CardkeepEntryStat stat;
        if (S_ISDIR(sx.stx_mode))
            stat.kind = CardkeepEntryStat::Kind::directory;
        else if (S_ISREG(sx.stx_mode))
            stat.kind = CardkeepEntryStat::Kind::file;
        // stx_mask tells which fields were really filled in. Without a birth time creationDate
        // stays empty instead of reading as 1970, and analyzeDates falls back to the modification
        // date.
        if (sx.stx_mask & STATX_SIZE) stat.size = static_cast<qint64>(sx.stx_size);
        if (sx.stx_mask & STATX_MTIME) stat.modificationDate = stampOf(sx.stx_mtime);
        if (sx.stx_mask & STATX_BTIME) stat.creationDate = stampOf(sx.stx_btime);
        return stat;
    };
}

}  // namespace kestrune
