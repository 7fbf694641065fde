/*
 * Decides for each planned file whether it is copied, under which name, or why not, reading the
 * disk but copying nothing itself. decide() settles one file: it looks for an identical twin if
 * duplicates are skipped, then tries the planned name and numbered ones. It reaches comparisons
 * and name holding through functions passed in. decideRun() calls it for each file in order with
 * one shared set of held names, so earlier files affect later ones, and writes the outcome back
 * into the mappings.
 */
#include "cardkeep/CardkeepCopyDecision.h"

#include "core/FileNames.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

using Kind = CardkeepCopyDecision::Kind;

// Uses lstat so that a symbolic link never counts, even one that leads to a file of the right
// size. Testing the size first spares reading files that cannot be identical.
bool isFileOfSize(const QByteArray& path, qint64 size) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size;
}

// One comparison per pair: the duplicate mark and the decisions may ask more than once.
class RememberedComparisons {
public:
    // The function returned refers to this object and must not outlive it.
    CardkeepCopyDecider::Compare compare() {
        return [this](const QByteArray& source, const QByteArray& other) {
            const auto key = qMakePair(source, other);
            // A remembered result stands for as long as this object lives, even if one of the
            // files changes in the meantime.
            if (const auto it = m_compared.constFind(key); it != m_compared.cend()) return *it;
            return *m_compared.insert(key, CardkeepCopyDecider::compareBytes(source, other));
        };
    }

private:
    QHash<QPair<QByteArray, QByteArray>, CardkeepCopyDecider::Comparison> m_compared;
};

}  // namespace

CardkeepCopyDecision CardkeepCopyDecider::decide(const CardkeepFileMapping& mapping, bool skipDuplicates,
                                                 const Compare& compare, const Claim& claim, const Release& release) {
    // A refused plan ends here, before any name is claimed or any file is read.
    if (mapping.planError) return {Kind::refused, mapping.destinationPath, {}, mapping.planError->message()};
    const QByteArray source = QFile::encodeName(mapping.source.relativePath);
    const qint64 size = mapping.source.fileSize;
    if (skipDuplicates && mapping.isDuplicate) {
        for (const QString& twin : mapping.twinPaths) {
            const QByteArray path = QFile::encodeName(twin);
            // A twin that is gone, or whose size is no longer the card file's, is passed over; if
            // none is left, the file goes on to the naming below like any other.
            if (!isFileOfSize(path, size)) continue;
            if (const Comparison same = compare(source, path); same.identical) return {Kind::skipped, twin, same.checksum, {}};
        }
    }
    const QString planned = mapping.destinationPath;
    const QString folder = planned.left(planned.lastIndexOf(u'/'));
    const QString name = planned.mid(planned.lastIndexOf(u'/') + 1);
    FileSystemKind disk = FileSystemKind::posix;
    // The first round tries the planned name itself and the second the name numbered 2. If the
    // planned name holds other bytes and the second holds the card file's, the result is
    // alreadyThere with the second path.
    for (int n = 1; n < 100000; ++n) {
        // A numbered name is fitted to the folder's disk, asked once one is needed.
        if (n == 2) disk = FileSystemType::of(folder);
        const QString candidate = n == 1 ? planned : folder + u'/' + numberedName(name, n, disk);
        // The name is claimed before the disk is looked at, so that no other user of the same
        // claims can take it between the check and the copy. A refused claim leaves nothing to
        // release.
        if (!claim(candidate)) continue;
        const QByteArray path = QFile::encodeName(candidate);
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) {
            // ENOTDIR, like ENOENT, means that nothing exists at this path. This is the one return
            // that keeps the claim.
            if (errno == ENOENT || errno == ENOTDIR) return {Kind::copy, candidate, {}, {}};
            // Saved first because release() may run calls that change errno.
            const int error = errno;
            release(candidate);
            return {Kind::failed, planned, {}, "Copy failed: " + QString::fromLocal8Bit(std::strerror(error))};
        }
        if (S_ISREG(st.st_mode) && st.st_size == size) {
            if (const Comparison same = compare(source, path); same.identical) {
                // Nothing will be written here, so the name need not stay held, and a later file
                // with the same bytes can settle on it too.
                release(candidate);
                return {Kind::alreadyThere, candidate, same.checksum, {}};
            }
        }
        // The name is taken by something else: other bytes, another size, or an entry that is not
        // a regular file.
        release(candidate);
    }
    return {Kind::failed, planned, {}, QStringLiteral("Copy failed: no free name")};
}

QList<CardkeepCopyDecision> CardkeepCopyDecider::decideRun(QList<CardkeepFileMapping>& mappings, bool skipDuplicates) {
    RememberedComparisons comparisons;
    return decideRun(mappings, skipDuplicates, comparisons.compare());
}

CardkeepCopyDecider::BothWays CardkeepCopyDecider::decideRunBothWays(QList<CardkeepFileMapping>& mappings,
                                                                     bool skipDuplicates) {
    RememberedComparisons comparisons;
    const Compare compare = comparisons.compare();
    // Copied before the first run, which changes destinations and duplicate marks; the second run
    // has to start from the plan as it was. Both use one set of remembered comparisons, so a pair
    // is read only once.
    QList<CardkeepFileMapping> other = mappings;
    BothWays both;
    (skipDuplicates ? both.skipping : both.copying) = decideRun(mappings, skipDuplicates, compare);
    (skipDuplicates ? both.copying : both.skipping) = decideRun(other, !skipDuplicates, compare);
    return both;
}

// The decisions returned are those with duplicates skipped whatever skipDuplicates says; the flag
// only settles which way the mappings themselves are updated.
QList<CardkeepCopyDecision> CardkeepCopyDecider::decideRunFindingInProject(QList<CardkeepFileMapping>& mappings,
                                                                          bool skipDuplicates) {
    return decideRunBothWays(mappings, skipDuplicates).skipping;
}

QList<CardkeepCopyDecision> CardkeepCopyDecider::decideRun(QList<CardkeepFileMapping>& mappings, bool skipDuplicates,
                                                           const Compare& compare) {
    // Names given to earlier files of the run, without case as the copy holds them.
    QSet<QString> held;
    // Case is folded, so after "IMG.JPG" a later "img.jpg" in the same folder gets a numbered
    // name, even on a disk that could hold both.
    const Claim claim = [&held](const QString& path) {
        const QString key = path.toCaseFolded();
        if (held.contains(key)) return false;
        held.insert(key);
        return true;
    };
    const Release release = [&held](const QString& path) { held.remove(path.toCaseFolded()); };
    // For trying out names without taking them: peek only looks, so the release that goes with it
    // has nothing to undo.
    const Claim peek = [&held](const QString& path) { return !held.contains(path.toCaseFolded()); };
    const Release keep = [](const QString&) {};

    QList<CardkeepCopyDecision> decisions;
    decisions.reserve(mappings.size());
    for (CardkeepFileMapping& mapping : mappings) {
        // The planner's mark is confirmed by bytes here, before decide() reads it. Mappings with a
        // plan error are left alone, as decide() refuses them anyway.
        if (mapping.isDuplicate && !mapping.planError) {
            QString identicalTwin;
            for (const QString& twin : std::as_const(mapping.twinPaths)) {
                const QByteArray path = QFile::encodeName(twin);
                if (!isFileOfSize(path, mapping.source.fileSize)) continue;
                if (compare(QFile::encodeName(mapping.source.relativePath), path).identical) {
                    identicalTwin = twin;
                    break;
                }
            }
            // Only the first identical twin is kept. Without one the mark is cleared, and the file
            // is then treated as an ordinary one.
            mapping.isDuplicate = !identicalTwin.isEmpty();
            mapping.twinPaths = mapping.isDuplicate ? QStringList{identicalTwin} : QStringList();
        }
        CardkeepCopyDecision decision = decide(mapping, skipDuplicates, compare, claim, release);
        // Refused and failed files keep their planned destination.
        if (decision.kind == Kind::copy || decision.kind == Kind::alreadyThere) {
            mapping.destinationPath = decision.path;
        } else if (decision.kind == Kind::skipped) {
            // Where it would go if duplicates were copied after all; the name stays free for others.
            const CardkeepCopyDecision instead = decide(mapping, false, compare, peek, keep);
            if (instead.kind == Kind::copy || instead.kind == Kind::alreadyThere) mapping.destinationPath = instead.path;
        }
        // Appended for each mapping whatever its kind, so decision i belongs to mapping i.
        decisions.append(std::move(decision));
    }
    return decisions;
}

// Returns a result marked not identical if either file cannot be opened, the sizes differ or a
// block differs. The checksum stays empty in every case.
CardkeepCopyDecider::Comparison CardkeepCopyDecider::compareBytes(const QByteArray& source, const QByteArray& other) {
    Comparison out;
    QFile a(QFile::decodeName(source)), b(QFile::decodeName(other));
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size()) return out;
    // Blocks of 1 MiB bound the memory used: a file of 2.5 MiB takes three rounds with data and a
    // fourth that reads nothing and ends the loop.
    constexpr qint64 kBlock = 1 << 20;
    for (;;) {
        const QByteArray first = a.read(kBlock);
        const QByteArray second = b.read(kBlock);
        if (first != second) return out;
        if (first.isEmpty()) break;
    }
    // A failed read also gives an empty block, so reaching the end proves nothing until both files
    // report no error.
    out.identical = a.error() == QFile::NoError && b.error() == QFile::NoError;
    return out;
}

}  // namespace kestrune
