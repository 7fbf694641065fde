/*
 * Wraps single file system calls so that each reports 0 or an errno value, and builds a recursive
 * folder copy from them. copyContents calls the virtual operations, so an override also takes
 * effect inside a tree copy. Paths are converted between QString and the native byte form at each
 * call.
 */
#include "projects/Copier.h"

#include "platform/FileSystem.h"

#include <QFile>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace kestrune {

namespace fs = std::filesystem;

namespace {

fs::path native(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString fromNative(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

int errnoOf(const std::error_code& error) { return error ? (error.value() ? error.value() : EIO) : 0; }

}  // namespace

// Unlike makeFolders, this reports EEXIST for an existing folder, which CompanionInstaller relies
// on to notice a taken staging name. The process's umask can narrow 0755.
int Copier::makeFolder(const QString& path) {
    return ::mkdir(QFile::encodeName(path).constData(), 0755) == 0 ? 0 : errno;
}

int Copier::makeFolders(const QString& path) {
    std::error_code error;
    fs::create_directories(native(path), error);
    return errnoOf(error);
}

// With no copy option set, an existing destination is an error and is not overwritten.
int Copier::copyFile(const QString& from, const QString& to) {
    std::error_code error;
    fs::copy_file(native(from), native(to), fs::copy_options::none, error);
    return errnoOf(error);
}

int Copier::copySymlink(const QString& from, const QString& to) {
    std::error_code error;
    fs::copy_symlink(native(from), native(to), error);
    return errnoOf(error);
}

int Copier::setMode(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0 ? 0 : errno;
}

int Copier::rename(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

int Copier::exchange(const QString& a, const QString& b) { return FileSystem::exchange(a, b); }

// A path that does not exist counts as success, so callers can clean up without checking first.
int Copier::removeTree(const QString& path) {
    std::error_code error;
    fs::remove_all(native(path), error);  // removes a symbolic link, never what it points to
    return errnoOf(error);
}

// A failure leaves what was copied so far in place; removing it is up to the caller.
int Copier::copyContents(const QString& from, const QString& to) {
    std::error_code error;
    for (fs::directory_iterator it(native(from), error), end; !error && it != end; it.increment(error)) {
        // The status of the entry itself, so a link to a folder is recreated as a link and never
        // walked into, which also keeps link cycles out of the recursion.
        const fs::file_status status = it->symlink_status(error);
        if (error) break;
        const QString source = fromNative(it->path());
        const QString target = to + u'/' + fromNative(it->path().filename());
        int result = 0;
        if (fs::is_symlink(status)) {
            result = copySymlink(source, target);
        } else if (fs::is_directory(status)) {
            result = makeFolder(target);
            if (result == 0) result = copyContents(source, target);
            // After the contents, so that a read-only source folder can still be filled.
            if (result == 0) result = setMode(target, static_cast<mode_t>(status.permissions()) & 07777);
        } else if (fs::is_regular_file(status)) {
            result = copyFile(source, target);
        }
        if (result != 0) return result;
    }
    // Errors from opening, reading or advancing the directory end the loop and surface here; an
    // empty folder gives 0.
    return errnoOf(error);
}

}  // namespace kestrune
