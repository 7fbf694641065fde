#pragma once

#include <QString>

namespace kestrune {

// Low-level file operations the rest of the program shares. Each returns 0 or an errno value.
class FileSystem {
public:
    // Renames, refusing an existing target (EEXIST) instead of replacing it.
    static int renameNoReplace(const QString& from, const QString& to);
    // Swaps two existing paths in one step (ENOTSUP/EINVAL where the file system cannot).
    static int exchange(const QString& a, const QString& b);
    // mkdir -p: 0, or the errno of the first folder that fails (ENOTDIR for a file in the way).
    static int makePath(const QString& path);
};

}  // namespace kestrune
