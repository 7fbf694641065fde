#pragma once

#include <QByteArray>

#include <sys/types.h>

namespace kestrune {

// The file operations of the verified copy, one seam so that tests can inject failures and watch
// the order of calls (tests run as root, so permissions cannot make a file fail). Each returns a
// negative errno on failure.
class CardkeepCopyIO {
public:
    virtual ~CardkeepCopyIO() = default;

    virtual int open(const QByteArray& path, int flags, mode_t mode = 0);
    virtual ssize_t read(int fd, void* buffer, size_t size);
    virtual ssize_t write(int fd, const void* buffer, size_t size);
    virtual int fsync(int fd);
    virtual int dropCache(int fd);  // POSIX_FADV_DONTNEED over the whole file
    virtual int renameNoReplace(const QByteArray& from, const QByteArray& to);
    virtual int close(int fd);

    // Called after the copy pass of an attempt (attempt 0-2), before the verify pass opens the copy.
    virtual void betweenPasses(const QByteArray& tempPath, int attempt) {}

    static CardkeepCopyIO& system();
};

}  // namespace kestrune
