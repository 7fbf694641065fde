#pragma once

#include <QString>

#include <sys/types.h>

namespace kestrune {

// The file operations an install makes, one call each, so that a test can make any of them fail
// (tests run as root, which ignores permission bits). Each returns 0 or an errno value. Nothing
// here follows a symbolic link that it creates, removes or moves.
class Copier {
public:
    virtual ~Copier() = default;

    virtual int makeFolder(const QString& path);   // one folder; its parent must exist
    virtual int makeFolders(const QString& path);  // with every missing parent
    virtual int copyFile(const QString& from, const QString& to);  // contents and permission bits
    virtual int copySymlink(const QString& from, const QString& to);
    virtual int setMode(const QString& path, mode_t mode);
    virtual int rename(const QString& from, const QString& to);
    virtual int exchange(const QString& a, const QString& b);  // both must exist
    virtual int removeTree(const QString& path);

    // Copies the contents of the folder `from` into the existing folder `to`, depth first, with
    // the operations above; stops at the first failure. Entries that are neither folders, files
    // nor symbolic links (sockets, pipes, devices) are left out.
    int copyContents(const QString& from, const QString& to);
};

}  // namespace kestrune
