#include "cardkeep/CardkeepFootageIndex.h"

#include "cardkeep/CardkeepExtensions.h"
#include "core/PathChecks.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

bool isBundle(const char* name) {
    static const char* const kSuffixes[] = {".app", ".bundle", ".framework", ".fcpbundle", ".photoslibrary", ".rtfd"};
    const size_t length = std::strlen(name);
    for (const char* suffix : kSuffixes) {
        const size_t n = std::strlen(suffix);
        if (length > n && ::strcasecmp(name + length - n, suffix) == 0) return true;
    }
    return false;
}

// Walks the folder open at fd (which it closes), relative stats only, no links followed.
template <typename OnFile>
void walk(int fd, const QByteArray& path, const OnFile& onFile) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> folders;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        struct stat st {};
        if (e->d_type == DT_LNK) continue;
        if (e->d_type == DT_DIR) {
            if (!isBundle(e->d_name)) folders.emplace_back(e->d_name);
            continue;
        }
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (!isBundle(e->d_name)) folders.emplace_back(e->d_name);
        } else if (S_ISREG(st.st_mode)) {
            onFile(e->d_name, static_cast<qint64>(st.st_size), path);
        }
    }
    const int parent = ::dirfd(dir);
    for (const std::string& name : folders) {
        const int child = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) walk(child, path + '/' + QByteArray::fromStdString(name), onFile);
    }
    ::closedir(dir);
}

}  // namespace

CardkeepFootageIndex CardkeepFootageIndex::build(const QString& folder) { return build(QStringList{folder}); }

CardkeepFootageIndex CardkeepFootageIndex::build(QStringList folders) {
    CardkeepFootageIndex index;
    folders.removeDuplicates();
    for (const QString& folder : std::as_const(folders)) {
        const bool below = std::any_of(folders.cbegin(), folders.cend(), [&](const QString& other) {
            return other != folder && PathChecks::isUnder(folder, other);
        });
        if (below) continue;
        const QByteArray root = QFile::encodeName(folder);
        const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        walk(fd, root, [&index](const char* name, qint64 size, const QByteArray& parent) {
            index.add(QFile::decodeName(name), size, QFile::decodeName(parent + '/' + name));
        });
    }
    return index;
}

qsizetype CardkeepFootageIndex::mediaFileCount(const QString& folder) {
    const QByteArray root = QFile::encodeName(folder);
    const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    qsizetype count = 0;
    walk(fd, root, [&count](const char* name, qint64, const QByteArray&) {
        const QString fileName = QFile::decodeName(name);
        const QString extension = QFileInfo(fileName).suffix();
        if (CardkeepExtensions::category(extension) != CardkeepFileCategory::other &&
            !CardkeepExtensions::shouldIgnore(fileName, extension))
            ++count;
    });
    return count;
}

void CardkeepFootageIndex::add(const QString& name, qint64 size, const QString& path) {
    ++m_fileCount;
    const QString key = name.toLower();
    m_entries[key].append({size, path});
    // "<stem>_<digits><.ext>" is also filed under "<stem><.ext>".
    qsizetype dot = key.lastIndexOf(u'.');
    if (dot <= 0) dot = key.size();
    qsizetype digits = dot;
    while (digits > 0 && key[digits - 1].isDigit()) --digits;
    if (digits < dot && digits >= 2 && key[digits - 1] == u'_')
        m_entries[key.left(digits - 1) + key.mid(dot)].append({size, path});
}

QStringList CardkeepFootageIndex::twins(const QString& fileName, qint64 size) const {
    QStringList out;
    for (const Entry& entry : m_entries.value(fileName.toLower()))
        if (entry.size == size) out.append(entry.path);
    return out;
}

}  // namespace kestrune
