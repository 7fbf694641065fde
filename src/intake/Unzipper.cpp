#include "intake/Unzipper.h"

#include "core/Localization.h"
#include "core/PathChecks.h"
#include "core/SystemErrorText.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "platform/ZipTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kestrune {

namespace {

constexpr const char* kFallbackFolderName = "Archive";

bool climbsOrIsAbsolute(const QString& name) {
    if (name.startsWith(u'/') || name.startsWith(u'\\')) return true;
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    return parts.contains(QStringLiteral(".."));
}

std::optional<qint64> freeSpace(const QString& folder) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0) return std::nullopt;
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

UnzipperError errorOf(UnzipperError::Kind kind, const QString& archive, const QString& subject = {},
                     int systemError = 0, qint64 bytes = 0) {
    return UnzipperError{kind, archive, subject, systemError, bytes};
}

void removeTree(const QString& folder) {
    std::error_code error;  // never follows links
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
}

}  // namespace

QString UnzipperError::message() const {
    const Localization& strings = Localization::shared();
    const QString name = QFileInfo(archive).fileName();
    switch (kind) {
    case Kind::unreadable: return strings.format(QStringLiteral("unzip.error.unreadable %@"), {name});
    case Kind::unzipFailed: return strings.format(QStringLiteral("unzip.error.failed %@"), {name});
    case Kind::cannotCreateFolder:
        return strings.format(QStringLiteral("unzip.error.cannot_create %@ %@"), {subject, systemErrorText(systemError)});
    case Kind::cannotStart: return strings.format(QStringLiteral("unzip.error.cannot_start %@"), {name});
    case Kind::refusedPlace: return strings.format(QStringLiteral("unzip.error.outside %@ %@"), {name, subject});
    case Kind::refusedLink: return strings.format(QStringLiteral("unzip.error.link %@ %@"), {name, subject});
    case Kind::refusedName: return strings.format(QStringLiteral("unzip.error.name %@ %@"), {name, subject});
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
    if (const int error = FileSystem::makePath(targetFolder))
        return R::failure(errorOf(UnzipperError::Kind::cannotCreateFolder, archive, targetFolder, error));
    if (const auto checked = checkEntries(archive, targetFolder); !checked) return R::failure(checked.error());
    // The folder takes the archive's name as the target's disk can hold it.
    const FileSystemKind disk = FileSystemType::of(targetFolder);
    const auto name = PathChecks::component(PathChecks::nameOnDisk(QFileInfo(archive).completeBaseName(), disk), disk);
    auto folder = claimFolder(targetFolder, name ? *name : QString::fromLatin1(kFallbackFolderName), claim);
    if (!folder) return R::failure(folder.error());
    auto files = extractInto(archive, *folder);
    if (!files) {
        // The folder is ours (always a new one): nothing half-extracted stays behind.
        removeTree(*folder);
        if (claim.notCreated) claim.notCreated(*folder);
        return R::failure(files.error());
    }
    return UnzipResult{*folder, *files};
}

Status<UnzipperError> Unzipper::checkEntries(const QString& archive, const QString& targetFolder) {
    using S = Status<UnzipperError>;
    using Kind = UnzipperError::Kind;
    const auto entries = ZipTool::list(archive);
    if (!entries) return S::failure(errorOf(Kind::unreadable, archive));
    // unzip writes the entries' names as they stand: one the disk cannot hold is said before
    // anything is extracted, not met halfway.
    const FileSystemKind disk = FileSystemType::of(targetFolder);
    qint64 total = 0;
    for (const ZipEntryInfo& entry : *entries) {
        if (climbsOrIsAbsolute(entry.name)) return S::failure(errorOf(Kind::refusedPlace, archive, entry.name));
        if (entry.isLink) return S::failure(errorOf(Kind::refusedLink, archive, entry.name));
        for (const QString& piece : entry.name.split(u'/', Qt::SkipEmptyParts)) {
            const auto held = PathChecks::component(piece, disk);
            if (!held && (held.error().kind == PathCheckError::Kind::diskCharacter ||
                          held.error().kind == PathCheckError::Kind::diskTrailing))
                return S::failure(errorOf(Kind::refusedName, archive, held.error().message()));
        }
        total += entry.size;
    }
    struct stat info {};
    const qint64 archiveSize =
        ::stat(QFile::encodeName(archive).constData(), &info) == 0 ? static_cast<qint64>(info.st_size) : 0;
    if (total > kMaxExpansionRatio * archiveSize) return S::failure(errorOf(Kind::refusedExpansion, archive, {}, 0, total));
    const auto free = freeSpace(targetFolder);
    if (free && total > *free - kFreeSpaceMargin) return S::failure(errorOf(Kind::refusedSpace, archive, {}, 0, total));
    return Done{};
}

Result<QString, UnzipperError> Unzipper::claimFolder(const QString& targetFolder, const QString& name,
                                                     const FolderClaim& claim) {
    using R = Result<QString, UnzipperError>;
    if (const int error = FileSystem::makePath(targetFolder))
        return R::failure(errorOf(UnzipperError::Kind::cannotCreateFolder, {}, targetFolder, error));
    for (int counter = 0;; ++counter) {
        const QString folder = targetFolder + u'/' + (counter == 0 ? name : name + u'_' + QString::number(counter));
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
    const auto run = ProcessRunner::run(QString::fromLatin1(ZipTool::kUnzipProgram),
                                        {"-q", "-n", source.path(), "-d", folder}, kExtractTimeoutMs);
    if (!run) return R::failure(errorOf(UnzipperError::Kind::cannotStart, archive));
    if (run->crashed || run->exitCode != 0) {
        // The tool's words go to the log; the user reads the reason in the interface language.
        qWarning("Kestrune: unzip failed for %s: %s", qPrintable(archive),
                 qPrintable(QString::fromUtf8(run->standardError).trimmed()));
        return R::failure(errorOf(UnzipperError::Kind::unzipFailed, archive));
    }
    return visibleFiles(folder);
}

QStringList Unzipper::visibleFiles(const QString& folder) {
    QStringList files;
    FileSystem::walk(folder, [&](const WalkEntry& entry) {
        if (entry.kind == FileKind::regular) files.append(entry.path);
        return true;
    });
    return files;
}

}  // namespace kestrune
