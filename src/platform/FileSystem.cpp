#include "platform/FileSystem.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kestrune {

int FileSystem::renameNoReplace(const QString& from, const QString& to) {
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::syscall(SYS_renameat2, AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without renameat2 flags: link refuses an existing target too (files only).
    if (::link(f.constData(), t.constData()) != 0) return errno;
    ::unlink(f.constData());
    return 0;
}

int FileSystem::makePath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    for (qsizetype i = 1; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '/') continue;
        const QByteArray part = bytes.left(i);
        if (::mkdir(part.constData(), 0755) == 0) continue;
        if (errno != EEXIST) return errno;
        struct stat st {};
        if (::stat(part.constData(), &st) != 0) return errno;
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    }
    return 0;
}

int FileSystem::exchange(const QString& a, const QString& b) {
    const QByteArray x = QFile::encodeName(a);
    const QByteArray y = QFile::encodeName(b);
    if (::syscall(SYS_renameat2, AT_FDCWD, x.constData(), AT_FDCWD, y.constData(), RENAME_EXCHANGE) == 0)
        return 0;
    return errno;
}

}  // namespace kestrune
