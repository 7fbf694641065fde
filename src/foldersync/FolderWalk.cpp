/*
 * Lists the files below a folder by reading directory entries through open descriptors. The public
 * walk opens the root and hands it to a Walker, whose walk and enter call each other to go down
 * the tree, opening each sub-folder from its parent's descriptor instead of by path. All levels
 * append to one shared list, so a sub-folder's files appear where its entry was met. A sub-folder
 * that cannot be opened is passed over, while a root that cannot be opened gives no list.
 */
#include "foldersync/FolderWalk.h"

#include "projects/FolderRoles.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

FileStamp stampOf(const struct stat& info) {
    return {static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

struct Walker {
    const FolderWalk::NameFilter& accept;
    FolderWalk::Stamps stamps;
    QList<WalkedFile>& files;

    // `folderFd` is owned here and closed before returning.
    void walk(int folderFd, const QString& path, const QString& relative, bool decodable) {
        // On success the DIR takes over the descriptor and closedir ends both; only after a
        // failure must it be closed by hand.
        DIR* dir = ::fdopendir(folderFd);
        if (!dir) {
            ::close(folderFd);
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const char* rawName = entry->d_name;
            if (rawName[0] == '.') continue;  // also "." and ".."
            const QString name = QFile::decodeName(rawName);
            // Bytes that do not decode come back changed from this round trip. The flag is handed
            // down, so a good name below a bad folder is undecodable too.
            const bool nameDecodable = decodable && QFile::encodeName(name) == QByteArray(rawName);
            unsigned char type = entry->d_type;
            if (type == DT_DIR) {
                enter(::dirfd(dir), rawName, path + u'/' + name, relative.isEmpty() ? name : relative + u'/' + name,
                      nameDecodable);
                continue;
            }
            if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) continue;
            struct stat info {};
            if (type == DT_UNKNOWN) {
                if (::fstatat(::dirfd(dir), rawName, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
                if (S_ISDIR(info.st_mode)) {
                    enter(::dirfd(dir), rawName, path + u'/' + name,
                          relative.isEmpty() ? name : relative + u'/' + name, nameDecodable);
                    continue;
                }
            }
            if (accept && !accept(name)) continue;
            // Links and entries of unknown type still need the stat below, so they carry a stamp
            // even under skip.
            if (type == DT_REG && stamps == FolderWalk::Stamps::skip) {
                files.append({path + u'/' + name, relative, {}, nameDecodable});
                continue;
            }
            // Regular files and links to them; a link's target decides, and a linked folder is left.
            if (::fstatat(::dirfd(dir), rawName, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
            files.append({path + u'/' + name, relative, stampOf(info), nameDecodable});
        }
        ::closedir(dir);
    }

    void enter(int parentFd, const char* rawName, const QString& path, const QString& relative, bool decodable) {
        // What the system or a network disk keeps there (a NAS's thumbnails, a recycle bin) is no media.
        if (folder_roles::isSystemFolderName(QFile::decodeName(rawName))) return;
        // The raw bytes open even a folder whose name does not decode. O_NOFOLLOW makes the open
        // fail if a link has taken the folder's place since its entry was read.
        const int fd = ::openat(parentFd, rawName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) walk(fd, path, relative, decodable);
    }
};

}  // namespace

std::optional<QList<WalkedFile>> FolderWalk::walk(const QString& root, const NameFilter& accept, Stamps stamps) {
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    QList<WalkedFile> files;
    Walker walker{accept, stamps, files};
    walker.walk(fd, root, QString(), true);
    return files;
}

}  // namespace kestrune
