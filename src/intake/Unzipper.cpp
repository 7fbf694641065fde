#include "intake/Unzipper.h"

#include "core/FileNames.h"
#include "core/Localization.h"
#include "core/PathChecks.h"
#include "core/SystemErrorText.h"
#include "core/StagedWrite.h"
#include "intake/ItemMover.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "platform/ZipTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kestrune {

namespace {

constexpr const char* kFallbackFolderName = "Archive";

// A taken folder name gets "_1", "_2", ... at its end, its start shortened where the disk needs it.
QString folderName(const QString& name, int counter, FileSystemKind disk) {
    if (counter == 0) return name;
    const QString suffix = u'_' + QString::number(counter);
    return cutToLength(name, kMaxNameLength - nameLength(suffix, disk), disk) + suffix;
}

std::atomic<qint64> g_freeSpaceMargin{-1};

bool climbsOrIsAbsolute(const QString& name) {
    if (name.startsWith(u'/') || name.startsWith(u'\\')) return true;
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    return parts.contains(QStringLiteral(".."));
}

std::optional<qint64> freeSpace(const QString& folder) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0) return std::nullopt;
    // A driver that tells no sizes at all (fusefat says 0 of 0) leaves the room unknown, not none.
    if (info.f_blocks == 0) return std::nullopt;
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

UnzipperError errorOf(UnzipperError::Kind kind, const QString& archive, const QString& subject = {},
                     int systemError = 0, qint64 bytes = 0) {
    return UnzipperError{kind, archive, subject, systemError, bytes};
}

// The path an entry takes on a disk of that kind, compared as the disk compares names: pieces
// mapped to names it holds, and without case on the disks of Windows (FAT and exFAT ignore it).
QString heldPath(const QStringList& pieces, FileSystemKind disk) {
    QStringList held;
    for (const QString& piece : pieces) held.append(PathChecks::nameOnDisk(piece, disk));
    const QString path = held.join(u'/');
    return disk == FileSystemKind::posix ? path : path.toCaseFolded();
}

// unzip's status for a write that failed: "the disk is (or was) full".
constexpr int kUnzipWriteFailed = 50;
constexpr char kProbeName[] = ".kestrune-probe";
constexpr int kProbeBytes = 64 * 1024;

// Why the disk of the open folder `fd` refuses writes now (read-only, full, gone), by writing a
// small file into it; 0 when it takes one. The folder is the extraction's own temporary one, so a
// probe a cut leaves goes with it.
int refusalOf(int fd) {
    struct statvfs disk {};
    if (::fstatvfs(fd, &disk) != 0) return errno;
    if (disk.f_flag & ST_RDONLY) return EROFS;
    const int probe = ::openat(fd, kProbeName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (probe < 0) return errno;
    const QByteArray block(kProbeBytes, '\0');
    const ssize_t written = ::write(probe, block.constData(), block.size());
    // A short write without an error is a disk that had room for only part of it.
    int error = written == block.size() ? 0 : written < 0 ? errno : ENOSPC;
    if (!error && ::fsync(probe) != 0) error = errno;
    if (::close(probe) != 0 && !error) error = errno;
    ::unlinkat(fd, kProbeName, 0);
    return error;
}

}  // namespace

QString UnzipperError::message() const {
    const Localization& strings = Localization::shared();
    const QString name = QFileInfo(archive).fileName();
    switch (kind) {
    case Kind::unreadable: return strings.format(QStringLiteral("unzip.error.unreadable %@"), {name});
    case Kind::unzipFailed:
        if (systemError)
            return strings.format(QStringLiteral("unzip.error.failed_because %@ %@"), {name, systemErrorText(systemError)});
        return strings.format(QStringLiteral("unzip.error.failed %@"), {name});
    case Kind::cannotCreateFolder:
        return strings.format(QStringLiteral("unzip.error.cannot_create %@ %@"), {subject, systemErrorText(systemError)});
    case Kind::cannotStart: return strings.format(QStringLiteral("unzip.error.cannot_start %@"), {name});
    case Kind::refusedPlace: return strings.format(QStringLiteral("unzip.error.outside %@ %@"), {name, subject});
    case Kind::refusedLink: return strings.format(QStringLiteral("unzip.error.link %@ %@"), {name, subject});
    case Kind::refusedName: return strings.format(QStringLiteral("unzip.error.name %@ %@"), {name, subject});
    case Kind::refusedMeetingNames:
        return strings.format(QStringLiteral("unzip.error.names_meet %@ %@"), {name, subject});
    case Kind::refusedExpansion:
        return strings.format(QStringLiteral("unzip.error.too_large %@ %@"), {name, strings.byteCount(bytes)});
    case Kind::refusedSpace:
        return strings.format(QStringLiteral("unzip.error.no_space %@ %@"), {name, strings.byteCount(bytes)});
    }
    return {};
}

Result<UnzipResult, UnzipperError> Unzipper::unzip(const QString& archive, const QString& targetFolder,
                                                   const FolderClaim& claim) {
    using R = Result<UnzipResult, UnzipperError>;
    using Kind = UnzipperError::Kind;
    if (const int error = FileSystem::makePath(targetFolder))
        return R::failure(errorOf(Kind::cannotCreateFolder, archive, targetFolder, error));
    const auto checked = checkEntries(archive, targetFolder);
    if (!checked) return R::failure(checked.error());
    // The folder takes the archive's name as the target's disk can hold it.
    const FileSystemKind disk = FileSystemType::of(targetFolder);
    const auto held = PathChecks::component(PathChecks::nameOnDisk(QFileInfo(archive).completeBaseName(), disk), disk);
    const QString name = held ? *held : QString::fromLatin1(kFallbackFolderName);

    // Extracted under a hidden temporary name and put in place whole, so that a cut never leaves
    // half an archive under its folder's name: beside the target when the entries' names hold there
    // as they stand, else beside the archive, whence they come over under names the target's disk
    // holds (numbered where two meet there).
    const bool asTheyStand = *checked == Names::asTheyStand;
    const QString stagingFolder = asTheyStand ? targetFolder : QFileInfo(archive).path();
    StagedWrite staged(stagingFolder + u'/' + name, StagedWrite::Kind::folder);
    if (staged.error()) return R::failure(errorOf(Kind::cannotCreateFolder, archive, stagingFolder, staged.error()));
    if (auto extracted = extractInto(archive, QFile::decodeName(staged.path())); !extracted)
        return R::failure(extracted.error());
    for (int counter = 0;; ++counter) {
        const QString folder = targetFolder + u'/' + folderName(name, counter, disk);
        if (claim.willCreate) claim.willCreate(folder);
        const int error = asTheyStand ? staged.commit(folder) : ItemMover::move(QFile::decodeName(staged.path()), folder);
        if (error == 0) return UnzipResult{folder, visibleFiles(folder)};
        if (claim.notCreated) claim.notCreated(folder);
        if (error != EEXIST) return R::failure(errorOf(Kind::cannotCreateFolder, archive, folder, error));
    }
}

Result<Unzipper::Names, UnzipperError> Unzipper::checkEntries(const QString& archive, const QString& targetFolder) {
    using S = Result<Names, UnzipperError>;
    using Kind = UnzipperError::Kind;
    const auto entries = ZipTool::list(archive);
    if (!entries) return S::failure(errorOf(Kind::unreadable, archive));
    // unzip writes the entries' names as they stand. Names the target's disk cannot hold are
    // extracted where the archive lies and take names the disk holds on their way over; where
    // that disk cannot hold them either, that is said before anything is extracted.
    const FileSystemKind disk = FileSystemType::of(targetFolder);
    const FileSystemKind archiveDisk = FileSystemType::of(QFileInfo(archive).path());
    Names names = Names::asTheyStand;
    qint64 total = 0;
    // Each folder and file an entry makes, as the target's disk holds it -> as the archive names it;
    // the same where the archive lies, where mapped entries are extracted first.
    QHash<QString, QString> onDisk, onArchiveDisk;
    const bool archiveFoldsCase = archiveDisk == FileSystemKind::fat || archiveDisk == FileSystemKind::exfat;
    for (const ZipEntryInfo& entry : *entries) {
        if (climbsOrIsAbsolute(entry.name)) return S::failure(errorOf(Kind::refusedPlace, archive, entry.name));
        if (entry.isLink) return S::failure(errorOf(Kind::refusedLink, archive, entry.name));
        const QStringList pieces = entry.name.split(u'/', Qt::SkipEmptyParts);
        // Two that meet there ("Kick.wav" and "kick.wav" on exFAT) would make unzip drop one: they
        // come over one by one and the later one takes a numbered name.
        for (qsizetype i = 1; i <= pieces.size(); ++i) {
            const QStringList path = pieces.mid(0, i);
            const QString raw = path.join(u'/');
            const QString key = heldPath(path, disk);
            if (const auto it = onDisk.constFind(key); it == onDisk.cend()) onDisk.insert(key, raw);
            else if (*it != raw) names = Names::mapped;
            // Where they are extracted first (beside the archive) a FAT or exFAT disk takes them for
            // one as well, and unzip would keep only one of them.
            if (!archiveFoldsCase) continue;
            const QString staged = raw.toCaseFolded();
            if (const auto it = onArchiveDisk.constFind(staged); it == onArchiveDisk.cend()) onArchiveDisk.insert(staged, raw);
            else if (*it != raw) return S::failure(errorOf(Kind::refusedMeetingNames, archive, raw));
        }
        for (const QString& piece : pieces) {
            const auto held = PathChecks::component(piece, disk);
            if (held || !held.error().isDiskRule()) continue;
            const auto staged = PathChecks::component(piece, archiveDisk);
            if (!staged || PathChecks::nameOnDisk(piece, disk).isEmpty())
                return S::failure(errorOf(Kind::refusedName, archive, held.error().message()));
            names = Names::mapped;
        }
        total += entry.size;
    }
    struct stat info {};
    const qint64 archiveSize =
        ::stat(QFile::encodeName(archive).constData(), &info) == 0 ? static_cast<qint64>(info.st_size) : 0;
    if (total > kMaxExpansionRatio * archiveSize) return S::failure(errorOf(Kind::refusedExpansion, archive, {}, 0, total));
    const auto free = freeSpace(targetFolder);
    const qint64 margin = g_freeSpaceMargin >= 0 ? g_freeSpaceMargin.load() : kFreeSpaceMargin;
    if (free && total > *free - margin) return S::failure(errorOf(Kind::refusedSpace, archive, {}, 0, total));
    return names;
}

Result<QString, UnzipperError> Unzipper::claimFolder(const QString& targetFolder, const QString& name,
                                                     const FolderClaim& claim) {
    using R = Result<QString, UnzipperError>;
    if (const int error = FileSystem::makePath(targetFolder))
        return R::failure(errorOf(UnzipperError::Kind::cannotCreateFolder, {}, targetFolder, error));
    const FileSystemKind disk = FileSystemType::of(targetFolder);
    for (int counter = 0;; ++counter) {
        const QString folder = targetFolder + u'/' + folderName(name, counter, disk);
        if (claim.willCreate) claim.willCreate(folder);
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) == 0) return folder;
        const int error = errno;
        if (claim.notCreated) claim.notCreated(folder);
        if (error != EEXIST) return R::failure(errorOf(UnzipperError::Kind::cannotCreateFolder, {}, folder, error));
    }
}

Result<QStringList, UnzipperError> Unzipper::extractInto(const QString& archive, const QString& folder) {
    using R = Result<QStringList, UnzipperError>;
    const ZipTool::LiteralName source(archive);
    if (!source.isValid()) return R::failure(errorOf(UnzipperError::Kind::cannotStart, archive));
    // Held open so that the disk written into can be asked why it failed, also once it is gone.
    const int held = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto closeHeld = qScopeGuard([held] {
        if (held >= 0) ::close(held);
    });
    const auto run = ProcessRunner::run(QString::fromLatin1(ZipTool::kUnzipProgram),
                                        {"-q", "-n", source.path(), "-d", folder}, kExtractTimeoutMs);
    if (!run) return R::failure(errorOf(UnzipperError::Kind::cannotStart, archive));
    if (run->crashed || run->exitCode != 0) {
        // The tool's words go to the log; the user reads the reason in the interface language.
        qWarning("Kestrune: unzip failed for %s: %s", qPrintable(archive),
                 qPrintable(QString::fromUtf8(run->standardError).trimmed()));
        int reason = held >= 0 ? refusalOf(held) : 0;
        // A write failed: the disk was full, unless it tells a reason of its own (read-only, gone).
        // Permission is none in a folder this extraction made and wrote into: fusefat answers so
        // when full.
        if (!run->crashed && run->exitCode == kUnzipWriteFailed && (!reason || reason == EPERM || reason == EACCES))
            reason = ENOSPC;
        return R::failure(errorOf(UnzipperError::Kind::unzipFailed, archive, {}, reason));
    }
    return visibleFiles(folder);
}

void Unzipper::setFreeSpaceMarginForTesting(qint64 bytes) { g_freeSpaceMargin = bytes; }

QStringList Unzipper::visibleFiles(const QString& folder) {
    QStringList files;
    FileSystem::walk(folder, [&](const WalkEntry& entry) {
        if (entry.kind == FileKind::regular) files.append(entry.path);
        return true;
    });
    return files;
}

}  // namespace kestrune
