#include "core/StagedWriteJournal.h"

#include "core/FileNames.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cerrno>
#include <filesystem>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

constexpr char kTemporaryMarker[] = ".kestrune-";
constexpr char kCardCopySuffix[] = ".cardkeep-tmp";
constexpr char kClaimMarker[] = ".kestrune-claim-";
constexpr int kRandomLength = 6;
constexpr int kMaxRestoreNumber = 10000;
constexpr char kFoldersKey[] = "folders";

enum class LeftKind { none, temporary, claim };

bool isRandomTail(const QByteArray& name) {
    if (name.size() < kRandomLength) return false;
    for (qsizetype i = name.size() - kRandomLength; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Whether `marker` + the random tail ends a hidden name, with at least one character of the
// target's name before it.
bool endsWithMarker(const QByteArray& name, const QByteArray& marker) {
    const qsizetype at = name.size() - kRandomLength - marker.size();
    return name.startsWith('.') && at >= 2 && isRandomTail(name) && name.mid(at, marker.size()) == marker;
}

// What a name of the program's own left in a folder is; a claim's original name in `original`.
LeftKind leftKindOf(const QByteArray& name, QByteArray& original) {
    const QByteArray cardSuffix(kCardCopySuffix);
    if (name.endsWith(cardSuffix) && name.size() > cardSuffix.size()) return LeftKind::temporary;
    if (endsWithMarker(name, kClaimMarker)) {
        original = name.mid(1, name.size() - 1 - kRandomLength - qsizetype(sizeof kClaimMarker - 1));
        return LeftKind::claim;
    }
    if (endsWithMarker(name, kTemporaryMarker)) return LeftKind::temporary;
    return LeftKind::none;
}

// Removes an entry, a folder with all it holds; links are removed, never followed.
bool removeEntry(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return errno == ENOENT;
    if (!S_ISDIR(info.st_mode)) return ::unlink(path.constData()) == 0 || errno == ENOENT;
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(path.toStdString()), error);
    return !error;
}

QString folderOf(const QByteArray& path) { return QDir::cleanPath(QFileInfo(QFile::decodeName(path)).path()); }
QByteArray nameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

}  // namespace

bool StagedWriteJournal::putBack(const QByteArray& claim, const QString& original) {
    const QString from = QFile::decodeName(claim);
    const QFileInfo target(original);
    for (int n = 1; n <= kMaxRestoreNumber; ++n) {
        const QString to = n == 1 ? original : target.path() + u'/' + numberedName(target.fileName(), n);
        const int error = FileSystem::renameNoReplace(from, to);
        if (error == 0) return true;
        if (error != EEXIST) return false;
    }
    return false;
}

StagedWriteJournal& StagedWriteJournal::shared() {
    static auto* journal = new StagedWriteJournal(Paths::applicationSupport() + u'/' + QLatin1String(kFileName));
    return *journal;  // never destroyed: a write cut off at the quit may still end its name
}

StagedWriteJournal::StagedWriteJournal(QString file) : m_file(std::move(file)) {}

QByteArray StagedWriteJournal::freshName(const QString& target, Kind kind) {
    QByteArray name = AtomicFile::hiddenName(
        target, QByteArray(kind == Kind::claim ? kClaimMarker : kTemporaryMarker) + QByteArray(kRandomLength, 'X'));
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (qsizetype i = name.size() - kRandomLength; i < name.size(); ++i)
        name[i] = kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return name;
}

QByteArray StagedWriteJournal::cardCopyName(const QString& destination) {
    const qsizetype slash = destination.lastIndexOf(u'/');
    return QFile::encodeName(destination.left(slash + 1) +
                             temporaryName(destination.mid(slash + 1), QString::fromLatin1(kCardCopySuffix)));
}

std::optional<StagedWriteJournal::FolderId> StagedWriteJournal::idOf(const QString& folder) {
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return FolderId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

void StagedWriteJournal::loadLocked() {
    if (m_loaded) return;
    m_loaded = true;
    QFile file(m_file);
    if (!file.exists()) return;
    QJsonParseError error;
    const QJsonDocument document =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error) : QJsonDocument();
    if (!document.isObject()) {
        file.close();
        AtomicFile::keepAside(m_file);
        return;
    }
    for (const QJsonValue& folder : document.object().value(QLatin1String(kFoldersKey)).toArray())
        if (folder.isString() && !folder.toString().isEmpty()) m_listed.insert(folder.toString());
    m_unswept = m_listed;
}

void StagedWriteJournal::saveLocked() {
    QStringList folders(m_listed.begin(), m_listed.end());
    folders.sort();
    QJsonObject object;
    object.insert(QLatin1String(kFoldersKey), QJsonArray::fromStringList(folders));
    QDir().mkpath(QFileInfo(m_file).path());
    if (const auto error = AtomicFile::write(m_file, QJsonDocument(object).toJson()))
        qWarning("Kestrune: cannot write %s", qPrintable(m_file));
}

int StagedWriteJournal::begin(const QByteArray& path) {
    const QString folder = folderOf(path);
    bool unswept;
    {
        QMutexLocker lock(&m_mutex);
        loadLocked();
        unswept = m_unswept.contains(folder);
    }
    if (unswept) sweep(folder);
    const auto id = idOf(folder);
    if (!id) return errno ? errno : ENOTDIR;

    QMutexLocker lock(&m_mutex);
    Held& held = m_held[path];
    if (held.count == 0) held = {*id, nameOf(path), folder, 0, true};
    ++held.count;
    ++m_busy[folder];
    if (!m_listed.contains(folder)) {
        // Written before the name is made, so that the journal names every folder where one stands.
        // Folders whose writes all ended cleanly leave it with the same write.
        for (auto it = m_listed.begin(); it != m_listed.end();) {
            if (m_busy.value(*it) == 0 && !m_unswept.contains(*it)) it = m_listed.erase(it);
            else ++it;
        }
        m_listed.insert(folder);
        saveLocked();
    }
    return 0;
}

void StagedWriteJournal::release(const QByteArray& path, bool leftBehind) {
    auto it = m_held.find(path);
    if (it == m_held.end()) return;
    if (leftBehind) m_unswept.insert(it->folderPath);
    if (it->writing) {
        auto busy = m_busy.find(it->folderPath);
        if (busy != m_busy.end() && --*busy <= 0) m_busy.erase(busy);
    }
    if (--it->count <= 0) m_held.erase(it);
}

void StagedWriteJournal::end(const QByteArray& path, bool leftBehind) {
    QMutexLocker lock(&m_mutex);
    release(path, leftBehind);
}

bool StagedWriteJournal::discard(const QByteArray& path) {
    std::optional<Held> held;
    {
        QMutexLocker lock(&m_mutex);
        if (const auto it = m_held.constFind(path); it != m_held.cend()) held = *it;
    }
    bool removed = removeEntry(path);
    // Nothing there may also be a disk pulled out: the folder is then no longer the one written into.
    if (removed && held && idOf(held->folderPath) != std::optional<FolderId>(held->folder)) removed = false;
    end(path, !removed);
    return removed;
}

bool StagedWriteJournal::holdForSweep(const QByteArray& path, const FolderId& folder, const QByteArray& name) {
    QMutexLocker lock(&m_mutex);
    for (const Held& held : std::as_const(m_held))
        if (held.folder == folder && held.name == name) return false;
    m_held.insert(path, {folder, name, folderOf(path), 1, false});
    return true;
}

int StagedWriteJournal::sweep(const QString& folder) {
    const auto id = idOf(folder);
    if (!id) return 0;  // not there (a disk not plugged in): swept when it is back
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir) return 0;
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) names.append(QByteArray(entry->d_name));
    ::closedir(dir);

    int handled = 0;
    bool clean = true;
    for (const QByteArray& name : std::as_const(names)) {
        QByteArray original;
        const LeftKind kind = leftKindOf(name, original);
        if (kind == LeftKind::none) continue;
        const QByteArray path = encoded + '/' + name;
        if (!holdForSweep(path, *id, name)) continue;  // this process is writing it
        const bool done = kind == LeftKind::temporary ? removeEntry(path) : putBack(path, folder + u'/' + QFile::decodeName(original));
        handled += done;
        clean &= done;
        QMutexLocker lock(&m_mutex);
        release(path, false);
    }
    QMutexLocker lock(&m_mutex);
    if (clean) m_unswept.remove(folder);
    return handled;
}

int StagedWriteJournal::sweepAll() { return sweepBelow(QStringLiteral("/")); }

int StagedWriteJournal::sweepBelow(const QString& root) {
    const QString top = QDir::cleanPath(root);
    QStringList folders;
    {
        QMutexLocker lock(&m_mutex);
        loadLocked();
        for (const QString& folder : std::as_const(m_listed))
            if (top == u'/' || folder == top || folder.startsWith(top + u'/')) folders.append(folder);
    }
    int handled = 0;
    for (const QString& folder : std::as_const(folders)) {
        {
            // A folder being written into is swept too: its own names in use are passed over.
            QMutexLocker lock(&m_mutex);
            m_unswept.insert(folder);
        }
        handled += sweep(folder);
    }
    QMutexLocker lock(&m_mutex);
    const qsizetype before = m_listed.size();
    for (auto it = m_listed.begin(); it != m_listed.end();) {
        if (m_busy.value(*it) == 0 && !m_unswept.contains(*it)) it = m_listed.erase(it);
        else ++it;
    }
    if (m_listed.size() != before) saveLocked();
    return handled;
}

}  // namespace kestrune
