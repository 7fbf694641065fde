/*
 * Copies a file from the card into a temporary file, reads both back, and gives the copy its final
 * name only when they agree. prepare chooses and reserves the name and makes the first copy pass;
 * finish verifies, renames and, where a failure may pass, copies again. All state between the two
 * travels in Pending, so they can run on different threads and in different instances. The
 * reservation table is shared by the whole process, and a name stays in it until finish is done
 * with the file. Copy passes and duplicate comparisons hold the card lock, while verify passes do
 * not.
 */
#include "cardkeep/CardkeepVerifiedCopy.h"

#include "cardkeep/CardkeepCopyDecision.h"
#include "core/FileNames.h"
#include "core/StagedWrite.h"
#include "core/StagedWriteJournal.h"
#include "platform/FileSystem.h"
#include "platform/Sha256.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QHash>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

// Aligned for O_DIRECT reads.
struct Buffer {
    explicit Buffer(size_t size) {
        void* p = nullptr;
        if (::posix_memalign(&p, 4096, size) == 0) data.reset(static_cast<char*>(p));
    }
    // Memory from posix_memalign has to go back through free, not delete.
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> data;
};

QString cancelledText() { return QString::fromLatin1(CardkeepCopyResult::kCancelled); }

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray parentOf(const QByteArray& path) { return path.left(path.lastIndexOf('/')); }

// Fills up to size bytes unless the file ends first; negative errno on failure.
ssize_t readFull(CardkeepCopyIO& io, int fd, char* buffer, size_t size) {
    // One read may return less than asked, so for 10 bytes it may take a 6 and a 4. Looping makes
    // a short total mean the end of the file, which the block comparisons rely on.
    size_t total = 0;
    while (total < size) {
        const ssize_t n = io.read(fd, buffer + total, size - total);
        if (n < 0) return n;
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(total);
}

QMutex g_reservationsMutex;
// Case-folded name -> the path as reserved.
QHash<QString, QString>& reservations() {
    static auto* map = new QHash<QString, QString>;  // never destroyed: copies may still run at exit
    return *map;
}

}  // namespace

// Looks up and inserts under one lock, so two transfers cannot both get a name. Keys are
// case-folded: while A.MOV is held, a.mov is refused.
bool CardkeepDestinationReservations::reserve(const QString& path) {
    QMutexLocker lock(&g_reservationsMutex);
    const QString key = path.toCaseFolded();
    if (reservations().contains(key)) return false;
    reservations().insert(key, path);
    return true;
}

void CardkeepDestinationReservations::release(const QString& path) {
    QMutexLocker lock(&g_reservationsMutex);
    reservations().remove(path.toCaseFolded());
}

int CardkeepDestinationReservations::removeTemporaryCopies() {
    QMutexLocker lock(&g_reservationsMutex);
    int removed = 0;
    // Uses the stored path, not the folded key, because the temporary name is built from the real
    // spelling. A reservation with no temporary file adds 0 to the count.
    for (const QString& path : std::as_const(reservations()))
        removed += ::unlink(StagedWriteJournal::cardCopyName(path).constData()) == 0;
    return removed;
}

CardkeepVerifiedCopy::CardkeepVerifiedCopy(CardkeepCopyIO& io, QString projectFolder, const std::atomic<bool>& cancelled,
                                           std::mutex& cardReadLock, Events events)
    : m_io(io), m_projectFolder(std::move(projectFolder)), m_cancelled(cancelled), m_cardReadLock(cardReadLock),
      m_events(std::move(events)) {}

// Fills in what every outcome shares and leaves checksums and match flags to the callers that
// succeeded. retryCount is 0 when the first attempt decided the outcome, and the duration is the
// sum over all passes so far.
CardkeepCopyResult CardkeepVerifiedCopy::result(const Pending& pending, const QString& destination,
                                                const std::optional<QString>& error) const {
    CardkeepCopyResult r;
    r.id = newUuid();
    r.sourceFile = pending.mapping.source;
    r.destinationPath = destination;
    r.retryCount = pending.attempt;
    r.copyDuration = pending.seconds;
    r.error = error;
    return r;
}

// An empty string means the file could not be read or the copy was cancelled; an empty file still
// gives a digest.
QString CardkeepVerifiedCopy::checksumOf(const QByteArray& path) {
    const int fd = m_io.open(path, O_RDONLY);
    if (fd < 0) return {};
    Buffer buffer(kBlockSize);
    Sha256 sha;
    for (;;) {
        const ssize_t n = cancelled() ? -ECANCELED : m_io.read(fd, buffer.data.get(), kBlockSize);
        if (n < 0) {
            m_io.close(fd);
            return {};
        }
        if (n == 0) break;
        sha.update(buffer.data.get(), static_cast<size_t>(n));
    }
    m_io.close(fd);
    return QString::fromLatin1(sha.hex());
}

// Tells three cases apart: not readable (also when cancelled), readable but different, and
// identical. A checksum is given just for the last, since on a difference the digest covers only
// part of the file.
CardkeepVerifiedCopy::Comparison CardkeepVerifiedCopy::compareFiles(const QByteArray& source, const QByteArray& other) {
    Comparison out;
    const int a = m_io.open(source, O_RDONLY);
    // The second file is opened only if the first one was, so the failure path has at most the
    // first to close.
    const int b = a < 0 ? -1 : m_io.open(other, O_RDONLY);
    if (a < 0 || b < 0) {
        if (a >= 0) m_io.close(a);
        return out;
    }
    // Compared as the disks hold them, not as pages an earlier read left behind.
    m_io.dropCache(a);
    m_io.dropCache(b);
    Buffer first(kBlockSize), second(kBlockSize);
    Sha256 sha;
    out.readable = true;
    out.identical = true;
    for (;;) {
        const ssize_t n = cancelled() ? -ECANCELED : readFull(m_io, a, first.data.get(), kBlockSize);
        const ssize_t m = n < 0 ? -1 : readFull(m_io, b, second.data.get(), kBlockSize);
        if (n < 0 || m < 0) {
            out.readable = out.identical = false;
            break;
        }
        // Lengths are compared first, so memcmp sees two blocks of the same size. When both files
        // end together, n and m are 0, the blocks count as equal and the loop ends below.
        if (n != m || std::memcmp(first.data.get(), second.data.get(), static_cast<size_t>(n)) != 0) {
            out.identical = false;
            break;
        }
        if (n == 0) break;
        sha.update(first.data.get(), static_cast<size_t>(n));
    }
    m_io.close(a);
    m_io.close(b);
    if (out.identical) out.checksum = QString::fromLatin1(sha.hex());
    return out;
}

// The same decision the previews and counts show; here the names are held against every copy of
// this process.
std::optional<QString> CardkeepVerifiedCopy::reserveDestination(Pending& pending, bool skipDuplicates) {
    // Takes the card lock for one comparison at a time. The caller must not hold it already:
    // std::mutex is not recursive, and copyPass locks it again later.
    const auto compare = [this](const QByteArray& source, const QByteArray& other) {
        std::lock_guard lock(m_cardReadLock);
        const Comparison same = compareFiles(source, other);
        return CardkeepCopyDecider::Comparison{same.identical, same.checksum};
    };
    const CardkeepCopyDecision decision =
        CardkeepCopyDecider::decide(pending.mapping, skipDuplicates, compare, &CardkeepDestinationReservations::reserve,
                                    &CardkeepDestinationReservations::release);
    switch (decision.kind) {
    case CardkeepCopyDecision::Kind::skipped:
        pending.skipped = true;
        pending.twin = decision.path;
        return std::nullopt;
    // Nothing is copied: the file in place has the same bytes, so one checksum serves both sides
    // and the result counts as a success.
    case CardkeepCopyDecision::Kind::alreadyThere: {
        CardkeepCopyResult done = result(pending, decision.path, std::nullopt);
        done.sourceChecksum = done.destinationChecksum = decision.checksum;
        done.sizesMatch = done.checksumsMatch = done.bytesMatch = true;
        pending.done = done;
        return std::nullopt;
    }
    case CardkeepCopyDecision::Kind::refused:
    case CardkeepCopyDecision::Kind::failed: return decision.error;
    case CardkeepCopyDecision::Kind::copy: break;
    }
    pending.destination = decision.path;
    pending.tempPath = StagedWriteJournal::cardCopyName(decision.path);
    ::unlink(pending.tempPath.constData());  // stale: nobody holds this name
    return std::nullopt;
}

// Plan errors, a cancel and a refused name are final and go into done. A failed copy pass is left
// in failure instead, so that finish can decide on another attempt.
CardkeepVerifiedCopy::Pending CardkeepVerifiedCopy::prepare(const CardkeepFileMapping& mapping, bool skipDuplicates) {
    Pending pending;
    pending.mapping = mapping;
    if (mapping.planError) {
        pending.done = result(pending, mapping.destinationPath, mapping.planError->message());
        return pending;
    }
    if (cancelled()) {
        pending.done = result(pending, mapping.destinationPath, cancelledText());
        return pending;
    }
    if (const auto failure = reserveDestination(pending, skipDuplicates)) {
        pending.done = result(pending, mapping.destinationPath, failure);
        return pending;
    }
    if (pending.skipped || pending.done) return pending;
    copyPass(pending);
    return pending;
}

// Makes one attempt at the temporary file and leaves either a source checksum or a failure in
// pending. finish calls it again for retries, so the previous failure is cleared first. The card
// lock is held for the whole pass.
void CardkeepVerifiedCopy::copyPass(Pending& pending) {
    std::lock_guard lock(m_cardReadLock);
    QElapsedTimer clock;
    clock.start();
    pending.failure.reset();
    pending.lasting = false;
    if (m_events.phase) m_events.phase(CardkeepVerificationPhase::copying);
    const auto fail = [&](int error) {
        pending.failure = "Copy failed: " + errorText(error);
        pending.lasting = FileSystem::isLastingError(error);
        pending.seconds += clock.nsecsElapsed() / 1e9;
    };
    if (const int error = FileSystem::makePathBelow(m_projectFolder, QFile::decodeName(parentOf(pending.tempPath)))) {
        fail(error);
        pending.lasting = true;  // a project folder that is gone does not come back between attempts
        return;
    }
    // relativePath is opened as it stands, with no volume path put in front.
    const int src = m_io.open(QFile::encodeName(pending.mapping.source.relativePath), O_RDONLY);
    if (src < 0) return fail(-src);
    if (pending.attempt > 0) m_io.dropCache(src);  // a bad read the kernel cached is read again
    // Taken before the first read, which may itself move the access time.
    struct stat sourceStat {};
    ::fstat(src, &sourceStat);
    // The folder is in the journal before the copy exists, so a cut leaves nothing it misses.
    StagedWriteJournal& journal = StagedWriteJournal::shared();
    // From here on the journal has an entry, so each way out must end it, discard it or leave it
    // to finish.
    if (const int error = journal.begin(pending.tempPath)) {
        m_io.close(src);
        return fail(error);
    }
    // O_EXCL makes this fail rather than write into a file that already has the name; a retry
    // depends on the earlier temporary file having been removed.
    const int tmp = m_io.open(pending.tempPath, O_WRONLY | O_CREAT | O_EXCL, 0666);  // the umask decides
    if (tmp < 0) {
        journal.end(pending.tempPath);
        m_io.close(src);
        return fail(-tmp);
    }
    Buffer buffer(kBlockSize);
    Sha256 sha;
    std::optional<QString> failure;
    for (;;) {
        if (cancelled()) {
            failure = cancelledText();
            break;
        }
        const ssize_t n = readFull(m_io, src, buffer.data.get(), kBlockSize);
        if (n < 0) {
            failure = "Copy failed: " + errorText(static_cast<int>(-n));
            pending.lasting = FileSystem::isLastingError(static_cast<int>(-n));
            break;
        }
        if (n == 0) break;
        // The digest runs beside the write; both only read the buffer.
        auto digest = std::async(std::launch::async, [&sha, &buffer, n] { sha.update(buffer.data.get(), static_cast<size_t>(n)); });
        // A write may take fewer bytes than offered: of 10 it may take 6, and the next round
        // offers the other 4.
        ssize_t written = 0;
        while (written < n) {
            const ssize_t w = m_io.write(tmp, buffer.data.get() + written, static_cast<size_t>(n - written));
            if (w < 0) {
                failure = "Copy failed: " + errorText(static_cast<int>(-w));
                pending.lasting = FileSystem::isLastingError(static_cast<int>(-w));
                break;
            }
            written += w;
        }
        // The next read overwrites the buffer, so the digest has to be through with it, also after
        // a failed write.
        digest.wait();
        if (failure) break;
    }
    if (!failure) {
        // Set after the last write, which would otherwise move the modification time; the copy
        // thus keeps the times of the source.
        const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
        ::futimens(tmp, times);
        // Must come before the cache is dropped, since pages not yet written out cannot be
        // dropped.
        if (const int error = m_io.fsync(tmp); error < 0) {
            failure = "Copy failed: " + errorText(-error);
            pending.lasting = FileSystem::isLastingError(-error);
        }
        m_io.dropCache(tmp);  // the verify pass must read the disk, not the cache
    }
    m_io.close(tmp);
    m_io.close(src);
    if (!failure) {
        struct stat st {};
        // Compared with the size recorded in the mapping. With 1000 recorded and 900 on disk the
        // text is "Size mismatch: source 1000 vs dest 900"; lasting stays false, so finish may try
        // again.
        const qint64 actual = ::stat(pending.tempPath.constData(), &st) == 0 ? st.st_size : -1;
        const qint64 expected = pending.mapping.source.fileSize;
        if (m_events.sizeChecked) m_events.sizeChecked(actual == expected);
        if (actual != expected) failure = QStringLiteral("Size mismatch: source %1 vs dest %2").arg(expected).arg(actual);
    }
    pending.sourceChecksum = failure ? QString() : QString::fromLatin1(sha.hex());
    if (failure) {
        pending.failure = failure;
        journal.discard(pending.tempPath);
    }
    // The early returns above add their time in fail, so no pass is counted twice.
    pending.seconds += clock.nsecsElapsed() / 1e9;
}

// Returns nothing when the copy is good, otherwise the failure text. Two checks cover different
// faults: the digest of the temporary file against the one from the copy pass finds a bad write,
// and the comparison with a fresh read of the source finds a bad first read. If the card gave one
// wrong byte while copying, the digests still agree and only the comparison differs.
std::optional<QString> CardkeepVerifiedCopy::verifyPass(Pending& pending, QString& destinationChecksum) {
    m_io.betweenPasses(pending.tempPath, pending.attempt);
    QElapsedTimer clock;
    clock.start();
    if (m_events.phase) m_events.phase(CardkeepVerificationPhase::checksum);
    if (cancelled()) return cancelledText();
    // O_DIRECT reads past the page cache. Some file systems refuse it with EINVAL, and the plain
    // open then relies on the cache drop at the end of copyPass.
    int tmp = m_io.open(pending.tempPath, O_RDONLY | O_DIRECT);
    if (tmp == -EINVAL) tmp = m_io.open(pending.tempPath, O_RDONLY);
    const int src = m_io.open(QFile::encodeName(pending.mapping.source.relativePath), O_RDONLY);
    // The source is read again from the card: the pages the copy pass left would hand back the
    // very bytes it copied, a wrong read included. A file only read has clean pages, so all go.
    if (src >= 0) m_io.dropCache(src);
    bool tempReadable = tmp >= 0, sourceReadable = src >= 0, sameBytes = true, wasCancelled = false;
    // Two copy buffers: the disk reads the next block (uncached, so without read-ahead) while this
    // one is hashed and compared.
    Buffer copies[2] = {Buffer(kBlockSize), Buffer(kBlockSize)};
    Buffer original(kBlockSize);
    Sha256 sha;
    int current = 0;
    ssize_t n = tempReadable ? readFull(m_io, tmp, copies[current].data.get(), kBlockSize) : -1;
    while (tempReadable) {
        if (cancelled()) {
            wasCancelled = true;
            break;
        }
        if (n < 0) {
            tempReadable = false;
            break;
        }
        const Buffer& copy = copies[current];
        Buffer& following = copies[1 - current];
        std::future<ssize_t> next;
        if (n > 0)
            next = std::async(std::launch::async, [this, tmp, &following] { return readFull(m_io, tmp, following.data.get(), kBlockSize); });
        auto digest = std::async(std::launch::async, [&sha, &copy, n] { sha.update(copy.data.get(), static_cast<size_t>(n)); });
        // Once the source fails or differs it is read no further, but the temporary file is still
        // hashed to its end for the checksum verdict.
        if (sourceReadable && sameBytes) {
            // At the copy's end one more byte of source means the source is longer.
            const size_t want = n == 0 ? 1 : static_cast<size_t>(n);
            // Asks for as many bytes as the copy's block holds. With a copy of 10 bytes and a
            // source of 12, the first 10 match; at the copy's end one more byte is asked for, m is
            // 1 against n of 0, and the files differ.
            const ssize_t m = readFull(m_io, src, original.data.get(), want);
            if (m < 0)
                sourceReadable = false;
            else if (m != n || std::memcmp(copy.data.get(), original.data.get(), static_cast<size_t>(n)) != 0)
                sameBytes = false;
        }
        // The current buffer receives the block after next, so its digest must be finished before
        // the buffers swap.
        digest.wait();
        if (n == 0) break;
        // Reached only with n above 0, the case in which next was started.
        n = next.get();
        current = 1 - current;
    }
    if (tmp >= 0) m_io.close(tmp);
    if (src >= 0) m_io.close(src);
    pending.seconds += clock.nsecsElapsed() / 1e9;
    if (wasCancelled) return cancelledText();
    destinationChecksum = tempReadable ? QString::fromLatin1(sha.hex()) : QString();
    const bool checksumOK = tempReadable && destinationChecksum == pending.sourceChecksum;
    if (m_events.checksumChecked) m_events.checksumChecked(checksumOK);
    if (!checksumOK) return QStringLiteral("Checksum mismatch");
    // The bytes were already compared in the loop above; this phase is reported only once the
    // checksum has passed.
    if (m_events.phase) m_events.phase(CardkeepVerificationPhase::byteCompare);
    const bool bytesOK = sourceReadable && sameBytes;
    if (m_events.bytesChecked) m_events.bytesChecked(bytesOK);
    if (!bytesOK) return QStringLiteral("Byte comparison mismatch");
    return std::nullopt;
}

void CardkeepVerifiedCopy::removeTemp(const Pending& pending) {
    if (!pending.tempPath.isEmpty()) StagedWriteJournal::shared().discard(pending.tempPath);
}

// Loops until there is a result to return: verify, rename, or clean up and copy again. A skipped
// Pending has no copy to finish, so the caller must sort it out first.
CardkeepCopyResult CardkeepVerifiedCopy::finish(Pending& pending) {
    if (pending.done) return *pending.done;
    for (;;) {
        QString destinationChecksum;
        // A copy pass that failed skips verification and goes straight to the retry decision.
        if (!pending.failure) pending.failure = verifyPass(pending, destinationChecksum);
        while (!pending.failure) {
            // Fails with EEXIST instead of replacing, so a file that appeared under the name since
            // it was reserved is not overwritten.
            const int renamed = m_io.renameNoReplace(pending.tempPath, QFile::encodeName(pending.destination));
            if (renamed == 0) {
                // The folder is flushed before the journal entry ends, so the entry outlasts the
                // rename on its way to disk. The reservation goes last: by then the file itself
                // holds the name.
                StagedWrite::flushFolderOf(pending.tempPath);
                StagedWriteJournal::shared().end(pending.tempPath);
                CardkeepDestinationReservations::release(pending.destination);
                if (m_events.phase) m_events.phase(CardkeepVerificationPhase::complete);
                CardkeepCopyResult done = result(pending, pending.destination, std::nullopt);
                done.sourceChecksum = pending.sourceChecksum;
                done.destinationChecksum = destinationChecksum;
                done.sizesMatch = done.checksumsMatch = done.bytesMatch = true;
                return done;
            }
            if (renamed != -EEXIST) {
                pending.failure = "Rename failed: " + errorText(-renamed);
                pending.lasting = FileSystem::isLastingError(-renamed);
                break;
            }
            // Someone took the name meanwhile: the next free one.
            const QString taken = pending.destination;
            // reserveDestination puts a new temporary path into pending, but the verified bytes
            // still lie under this one; it is put back so that the next round renames the right
            // file.
            const QByteArray temp = pending.tempPath;
            const auto failure = reserveDestination(pending, false);
            // Released after the new choice, so the taken name could not be reserved again during
            // it.
            CardkeepDestinationReservations::release(taken);
            if (failure) pending.failure = failure;
            pending.tempPath = temp;
            if (pending.done) {  // an identical file appeared under a later name
                removeTemp(pending);
                return *pending.done;
            }
        }
        removeTemp(pending);
        // Another attempt is for what may read differently the next time, not for a refusal.
        const bool stop = *pending.failure == cancelledText() || cancelled() || pending.lasting ||
                          pending.attempt == kAttempts - 1;
        if (stop) {
            CardkeepDestinationReservations::release(pending.destination);
            // A cancel outranks the failure that happened to come with it.
            const QString message = cancelled() ? cancelledText() : *pending.failure;
            return result(pending, pending.destination.isEmpty() ? pending.mapping.destinationPath : pending.destination, message);
        }
        ++pending.attempt;
        // The retry runs on the calling thread and waits for the card lock if another file is
        // being copied; the reserved name is kept meanwhile.
        copyPass(pending);
    }
}

}  // namespace kestrune
