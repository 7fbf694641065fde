/*
 * Settles claims: each goes back under its source's name or a numbered one, or is removed because
 * the same bytes stand elsewhere. Equality rests on kinds, sizes, link texts and SHA-256 digests,
 * and an item that cannot be read counts as different, so doubt leads to a put-back. Restoring one
 * source runs from finding its claims, through a hold on each, to the put-back and the release.
 * The sweep by name gathers folders, looks for filed copies, then sweeps. The mutex covers the
 * journal's lists, while folders are listed and bytes compared outside it.
 */
#include "core/StagedWriteJournal.h"

#include "core/FileNames.h"
#include "core/StagedWriteFolderSearch.h"
#include "core/StagedWriteJournalParts.h"
#include "platform/FileSystem.h"
#include "platform/Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

// The journal's claims: put back under their names, or, where what they hold is filed already,
// removed; found wherever their folders went.
namespace kestrune {

using namespace stagedwrite;

namespace {

// The name itself is tried first, then the numbers 2 to 10000, which bounds the renames for one
// claim.
constexpr int kMaxRestoreNumber = 10000;
// How many folders beside a watched folder a sweep by name looks into (one renamed aside).
constexpr int kFoldersBesideWatched = 2000;

// What an item holds, entry by entry, its names left out: kind, size, and a file's SHA-256 or a
// link's text. Read only as far as needed: `sizesOnly` skips the digests.
bool contentOf(const QByteArray& path, bool sizesOnly, QList<QByteArray>& out) {
    struct stat info {};
    // lstat describes a link itself, so a link is compared by its text and a link to a parent
    // folder cannot make the recursion endless.
    if (::lstat(path.constData(), &info) != 0) return false;
    // A folder's key is the kind alone; a 5-byte file gives "32768 5", with the digest after
    // another space when bytes are asked for.
    QByteArray key = QByteArray::number(info.st_mode & S_IFMT);
    if (S_ISREG(info.st_mode)) {
        key += ' ' + QByteArray::number(qint64(info.st_size));
        if (!sizesOnly) {
            const QByteArray digest = Sha256::ofFile(QFile::decodeName(path));
            // Failing here keeps an unreadable file from matching another one that could not be
            // read either.
            if (digest.isEmpty()) return false;
            key += ' ' + digest;
        }
    } else if (S_ISLNK(info.st_mode)) {
        QByteArray text(qsizetype(info.st_size) + 1, Qt::Uninitialized);
        const ssize_t size = ::readlink(path.constData(), text.data(), size_t(text.size()));
        if (size < 0) return false;
        // readlink writes no terminating zero, so the length it returns decides how much of the
        // buffer counts.
        key += ' ' + text.left(size);
    } else if (!S_ISDIR(info.st_mode)) {
        // Sockets, pipes and devices have no content to compare, and one of them anywhere in a
        // folder makes the whole folder unequal to everything.
        return false;
    }
    out.append(key);
    if (!S_ISDIR(info.st_mode)) return true;
    const auto names = namesIn(path);
    if (!names) return false;
    for (const QByteArray& name : *names) {
        if (name == "." || name == "..") continue;
        if (!contentOf(path + '/' + name, sizesOnly, out)) return false;
    }
    return true;
}

// Sorting lines the keys up without names, since two disks may list the same entries in different
// orders. `read` must be checked besides the list, which may be partial or empty after a failure.
QList<QByteArray> sortedContent(const QByteArray& path, bool sizesOnly, bool& read) {
    QList<QByteArray> content;
    read = contentOf(path, sizesOnly, content);
    std::sort(content.begin(), content.end());
    return content;
}

}  // namespace

bool StagedWriteJournal::sameContent(const QByteArray& one, const QByteArray& other) {
    bool first = false, second = false;
    // Kinds and sizes first: most items that differ differ there, and nothing is read for it.
    if (sortedContent(one, true, first) != sortedContent(other, true, second) || !first || !second) return false;
    const QList<QByteArray> bytes = sortedContent(one, false, first);
    // `second` is set by the call to its left, so the order matters. Without the two flags, a pair
    // of unreadable items would give two empty lists and pass as equal.
    return first && bytes == sortedContent(other, false, second) && second;
}

bool StagedWriteJournal::putBack(const QByteArray& claim, const QString& original) {
    const QString from = QFile::decodeName(claim);
    const QFileInfo target(original);
    for (int n = 1; n <= kMaxRestoreNumber; ++n) {
        const QString to = n == 1 ? original : target.path() + u'/' + numberedName(target.fileName(), n);
        // The rename refuses a taken name in one step, so nothing that appears there between two
        // tries is overwritten. With the name and number 2 taken, the claim gets number 3.
        const int error = FileSystem::renameNoReplace(from, to);
        if (error == 0) return true;
        // Another error, such as a missing folder or a read-only disk, would meet every further
        // number too.
        if (error != EEXIST) return false;
    }
    return false;
}

// Removal needs a full match of bytes read in this very call. When the removal fails, the result
// is false and the claim still stands.
bool StagedWriteJournal::putBackUnlessFiled(const QByteArray& claim, const QString& original, const QString& filed) {
    const QByteArray name = QFile::encodeName(original);
    struct stat taken {};
    const bool standsUnderItsName = ::lstat(name.constData(), &taken) == 0;
    // Its copy: the move that claimed it was done, and another item of the same bytes is no loss.
    if ((!filed.isEmpty() && sameContent(claim, QFile::encodeName(filed))) || (standsUnderItsName && sameContent(claim, name)))
        return removeEntry(claim);
    // Reached also when other bytes stand under the name; putBack then numbers the claim and
    // leaves that item alone.
    return putBack(claim, original);
}

QList<QByteArray> StagedWriteJournal::claimsOf(const QString& original, bool* unreached) {
    const QFileInfo info(original);
    const QString folder = QDir::cleanPath(info.path());
    const QByteArray wanted = QFile::encodeName(info.fileName());
    // A claim no record names (its journal damaged) is known by the name made for `original`.
    QByteArray made = nameOf(freshName(original, Kind::claim));
    // Without its random end the fresh name is the prefix shared by claims made for `original`,
    // cut the same way when the name is long.
    made.chop(kRandomLength);
    struct Entry {
        std::optional<ItemId> id;
        QByteArray disk;
        QSet<QByteArray> begun;
    };
    QList<Entry> entries;
    QHash<QByteArray, QByteArray> whole;
    {
        // The entries are copied under the lock because the folder search below may take long and
        // runs without it.
        QMutexLocker lock(&m_mutex);
        loadLocked();
        for (const Folder& listed : std::as_const(m_folders))
            if (listed.path == folder) entries.append({listed.id, listed.disk, begunIn(listed.names)});
        whole = wholeNamesLocked();
    }
    // Beside it, and where its folder is now when the journal knows that folder.
    QList<std::pair<QString, QList<QByteArray>>> places;
    // The folder at the path is listed even when the journal has no entry for it, which is how a
    // claim no record names is found.
    if (const auto listing = namesIn(QFile::encodeName(folder))) places.append({folder, *listing});
    if (unreached) *unreached = false;
    for (const Entry& entry : std::as_const(entries)) {
        const auto found = StagedWriteFolderSearch::find(folder, entry.id, entry.disk, entry.begun,
                                                         StagedWriteFolderSearch::Reach::everywhere);
        if (found && found->path != folder) places.append({found->path, found->listing});
        // One entry whose folder is not found is enough, even when other places gave claims.
        if (!found && unreached) *unreached = true;
    }
    QList<QByteArray> claims;
    for (const auto& [place, listing] : std::as_const(places)) {
        for (const QByteArray& name : listing) {
            QByteArray stands;
            if (leftKindOf(name, stands) != LeftKind::claim) continue;
            const QByteArray known = whole.value(name);
            // A recorded name decides alone: two long names may be cut to the same prefix, and the
            // prefix would confuse their claims.
            const bool forIt = known.isEmpty() ? name.chopped(kRandomLength) == made : known == wanted;
            const QByteArray path = QFile::encodeName(place) + '/' + name;
            // Two entries may lead to the same folder, which would list its claims twice.
            if (forIt && !claims.contains(path)) claims.append(path);
        }
    }
    return claims;
}

int StagedWriteJournal::restoreClaimsOf(const QString& original, const QString& filed) {
    const QString name = QFileInfo(original).fileName();
    int restored = 0;
    for (const QByteArray& claim : claimsOf(original)) {
        // The claim's own folder is used, not that of `original`: a claim of /a/clip.mov now
        // standing in /b goes back as /b/clip.mov.
        const QString folder = folderOf(claim);
        const auto id = folderIdOf(folder);
        if (!id || !holdForSweep(claim, *id, nameOf(claim))) continue;  // this process is using it
        const bool back = putBackUnlessFiled(claim, folder + u'/' + name, filed);
        restored += back;
        // release() is called with the mutex held, holdForSweep() without it. A claim that stayed
        // is passed on as left behind, so its folder is swept again.
        QMutexLocker lock(&m_mutex);
        release(claim, !back);
    }
    return restored;
}

bool StagedWriteJournal::removeIfFiled(const QString& path, const QString& filed) {
    const QByteArray claim = freshName(path, Kind::claim);
    // The journal must know the claim's name before the rename, or a cut right after it would
    // leave the source hidden with no record.
    if (begin(claim, path) != 0) return false;
    if (FileSystem::renameNoReplace(path, QFile::decodeName(claim)) != 0) {
        end(claim);
        return false;
    }
    // If `path` and `filed` are the same item, the rename has just taken it away from `filed`, so
    // the comparison fails and it is put back.
    const bool filedThere = sameContent(claim, QFile::encodeName(filed));
    const bool settled = filedThere ? removeEntry(claim) : putBack(claim, path);
    end(claim, !settled);
    // True needs both the match and the removal; an item put back, even successfully, gives false.
    return filedThere && settled;
}

int StagedWriteJournal::sweepByName(const QStringList& watched, const QStringList& projects) {
    bool damaged = false;
    QSet<QByteArray> salvaged;
    {
        QMutexLocker lock(&m_mutex);
        loadLocked();
        damaged = m_damaged;
        salvaged = m_salvagedBegun;
    }
    QStringList folders;
    for (const QString& folder : watched) {
        const auto listing = namesIn(QFile::encodeName(folder));
        // A watched folder that cannot be listed or holds none of the program's names is left out.
        if (listing && holdsOwnName(*listing)) folders.append(QDir::cleanPath(folder));
    }
    // A watched folder the user renamed aside (and made anew under its name): known by a name the
    // damaged journal still held, as nothing else tells it from the user's other folders there.
    for (const QString& folder : watched) {
        if (salvaged.isEmpty() || folder.isEmpty()) continue;
        const QString above = QFileInfo(QDir::cleanPath(folder)).path();
        int beside = 0;
        for (const QByteArray& name : namesIn(QFile::encodeName(above)).value_or(QList<QByteArray>())) {
            // Hidden names are skipped before the counter moves, so they use up none of the 2000;
            // plain files do count.
            if (name.startsWith('.') || ++beside > kFoldersBesideWatched) continue;
            const QString path = above + u'/' + QFile::decodeName(name);
            const auto listing = namesIn(QFile::encodeName(path));
            if (listing && std::any_of(listing->cbegin(), listing->cend(), [&](const QByteArray& n) { return salvaged.contains(n); }))
                folders.append(path);
        }
    }
    if (damaged) {
        // What it named may stand in any folder of a project.
        const auto collect = [&](const StagedWriteFolderSearch::Found& folder) {
            if (holdsOwnName(folder.listing)) folders.append(folder.path);
            return false;
        };
        for (const QString& root : projects) {
            // Each projects folder starts with a full budget, so a large one takes nothing from
            // the next.
            int budget = StagedWriteFolderSearch::kFoldersPerProjectsFolder;
            StagedWriteFolderSearch::walkFolders(root, collect, budget);
        }
    }
    folders.removeDuplicates();
    // This has to come before the sweeps, since it fills m_filedCopies, which is emptied once they
    // are done.
    if (damaged) findFiledCopies(folders, projects);
    {
        QMutexLocker lock(&m_mutex);
        for (const QString& folder : std::as_const(folders)) {
            // A folder the journal lists already keeps its entry with its names; another is added
            // without names or identity, marked as met by name.
            if (folderLocked(folder, std::nullopt)) continue;
            Folder met;
            met.path = folder;
            met.unswept = true;
            met.byName = true;
            m_folders.append(met);
        }
    }
    int handled = 0;
    // The sweeps run after the lock above is released, and the lock is taken again for the
    // clean-up.
    for (const QString& folder : std::as_const(folders)) handled += sweep(folder, std::nullopt);
    QMutexLocker lock(&m_mutex);
    m_filedCopies.clear();
    if (pruneLocked()) saveLocked();
    return handled;
}

void StagedWriteJournal::findFiledCopies(const QStringList& folders, const QStringList& projects) {
    QHash<QByteArray, QByteArray> recorded;
    QStringList known;
    {
        QMutexLocker lock(&m_mutex);
        recorded = wholeNamesLocked();
        known = m_known;
    }
    // The claims by the whole name their copies would have.
    QHash<QByteArray, QList<QByteArray>> wanted;
    for (const QString& folder : folders) {
        const QByteArray encoded = QFile::encodeName(folder);
        for (const QByteArray& name : namesIn(encoded).value_or(QList<QByteArray>())) {
            QByteArray original;
            if (!name.startsWith('.') || leftKindOf(name, original) != LeftKind::claim) continue;
            // The whole name comes from the journal, else from the known paths, else from the
            // claim's own name, which may be cut short.
            QByteArray whole = recorded.value(name);
            if (whole.isEmpty()) whole = wholeNameAmong(known, name);
            // Claims from different folders can share a name, as two cards may each hold a
            // clip.mov, so each name keeps a list.
            wanted[whole.isEmpty() ? original : whole].append(encoded + '/' + name);
        }
    }
    // Without claims there is nothing to look for, and the walk through the projects is spared.
    if (wanted.isEmpty()) return;
    QHash<QByteArray, QString> found;
    const auto look = [&](const StagedWriteFolderSearch::Found& folder) {
        const QByteArray encoded = QFile::encodeName(folder.path);
        for (const QByteArray& name : folder.listing) {
            const auto claims = wanted.constFind(name);
            if (claims == wanted.cend()) continue;
            for (const QByteArray& claim : *claims) {
                // The first copy found is kept. An item beside the claim is passed over here, as
                // putBackUnlessFiled() compares what stands under the claim's name itself.
                if (found.contains(claim) || folderOf(claim) == folder.path) continue;
                // The name only picks candidates: a clip.mov of another size in some project is
                // rejected by the bytes and the claim stays without a copy.
                if (sameContent(claim, encoded + '/' + name)) found.insert(claim, folder.path + u'/' + QFile::decodeName(name));
            }
        }
        return false;
    };
    for (const QString& root : projects) {
        int budget = StagedWriteFolderSearch::kFoldersPerProjectsFolder;
        StagedWriteFolderSearch::walkFolders(root, look, budget);
    }
    QMutexLocker lock(&m_mutex);
    m_filedCopies.insert(found);
}

}  // namespace kestrune
