#include "intake/Unzipper.h"

#include "core/PathChecks.h"
#include "platform/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

constexpr const char* kFallbackFolderName = "Archive";

// unzip expands wildcards in the archive name itself, so "Pack [1].zip" would open "Pack 1.zip".
bool hasWildcard(const QString& path) {
    for (const QChar c : path) {
        if (c == u'*' || c == u'?' || c == u'[' || c == u']') return true;
    }
    return false;
}

void collectFiles(const QString& folder, QStringList& files) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') names.append(QFile::decodeName(entry->d_name));
    }
    names.sort();
    for (const QString& name : names) {
        struct stat info {};
        if (::fstatat(dirFd, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const QString path = folder + u'/' + name;
        if (S_ISDIR(info.st_mode)) collectFiles(path, files);
        else if (S_ISREG(info.st_mode)) files.append(path);
    }
    ::closedir(dir);
}

}  // namespace

Result<UnzipResult, UnzipperError> Unzipper::unzip(const QString& archive, const QString& targetFolder,
                                                   const FolderClaim& claim) {
    const auto name = PathChecks::component(QFileInfo(archive).completeBaseName());
    auto folder = claimFolder(targetFolder, name ? *name : QString::fromLatin1(kFallbackFolderName), claim);
    if (!folder) return Result<UnzipResult, UnzipperError>::failure(folder.error());
    auto files = extractInto(archive, *folder);
    if (!files) return Result<UnzipResult, UnzipperError>::failure(files.error());
    return UnzipResult{*folder, *files};
}

Result<QString, UnzipperError> Unzipper::claimFolder(const QString& targetFolder, const QString& name,
                                                     const FolderClaim& claim) {
    using R = Result<QString, UnzipperError>;
    if (!QDir().mkpath(targetFolder)) {
        return R::failure({UnzipperError::Kind::cannotCreateFolder, "Cannot create " + targetFolder});
    }
    for (int counter = 0;; ++counter) {
        const QString folder = targetFolder + u'/' + (counter == 0 ? name : name + u'_' + QString::number(counter));
        if (claim.willCreate) claim.willCreate(folder);
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) == 0) return folder;
        const int error = errno;
        if (claim.notCreated) claim.notCreated(folder);
        if (error != EEXIST) {
            return R::failure({UnzipperError::Kind::cannotCreateFolder, QString::fromLocal8Bit(std::strerror(error))});
        }
    }
}

Result<QStringList, UnzipperError> Unzipper::extractInto(const QString& archive, const QString& folder) {
    using R = Result<QStringList, UnzipperError>;
    QString source = archive;
    QTemporaryDir linkFolder;
    if (hasWildcard(archive)) {
        // A plain-named link to the archive keeps unzip from reading the name as a pattern.
        source = linkFolder.path() + QStringLiteral("/archive.zip");
        if (!linkFolder.isValid() || hasWildcard(source) ||
            !QFile::link(QFileInfo(archive).absoluteFilePath(), source)) {
            return R::failure({UnzipperError::Kind::cannotStart, "Cannot prepare " + archive});
        }
    }
    // No time limit: a large archive takes as long as it takes.
    const auto run = ProcessRunner::run(QString::fromLatin1(kUnzipTool), {"-q", "-n", source, "-d", folder}, -1);
    if (!run) return R::failure({UnzipperError::Kind::cannotStart, QStringLiteral("Cannot run unzip")});
    if (run->crashed || run->exitCode != 0) {
        const QByteArray& bytes = run->standardError;
        QString text = QString::fromUtf8(bytes);
        if (text.toUtf8() != bytes) text = QString::fromLatin1(kUnknownError);  // not valid UTF-8
        return R::failure({UnzipperError::Kind::unzipFailed, text});
    }
    return visibleFiles(folder);
}

QStringList Unzipper::visibleFiles(const QString& folder) {
    QStringList files;
    collectFiles(folder, files);
    return files;
}

}  // namespace kestrune
