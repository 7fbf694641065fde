/*
 * Walks material folders once and answers which files in them share a name and size with a given
 * file. build opens each root and walk reports folders and files; add stores a file and files it
 * under one or two keys, and twins follows a key's chain and compares sizes. Files, links, names
 * and folders refer to each other by position, so nothing may be removed or reordered once added.
 * mediaFileCount uses the same walk but keeps only a number.
 */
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

// Walks the folder open at fd (which it closes), relative stats only, no links followed; each
// folder is told to `onFolder` before its files are to `onFile`.
template <typename OnFolder, typename OnFile>
void walk(int fd, const QByteArray& path, const OnFolder& onFolder, const OnFile& onFile) {
    // From here the stream owns fd, and closedir closes it; only when fdopendir fails must fd be
    // closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    onFolder(path);
    // Subfolders wait until this folder has been read to its end. build relies on that: it keeps
    // one current folder, and descending midway would file the remaining names under the
    // subfolder.
    std::vector<std::string> folders;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        struct stat st {};
        if (e->d_type == DT_LNK) continue;
        if (e->d_type == DT_DIR) {
            if (!isBundle(e->d_name)) folders.emplace_back(e->d_name);
            continue;
        }
        // Gives the size, and also the type where the file system reports none in d_type. A link
        // that gets this far is neither folder nor regular file and is dropped.
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (!isBundle(e->d_name)) folders.emplace_back(e->d_name);
        } else if (S_ISREG(st.st_mode)) {
            onFile(e->d_name, static_cast<qint64>(st.st_size));
        }
    }
    // The subfolders are opened relative to this descriptor, so the stream stays open until the
    // last of them is done; each level of depth holds one descriptor.
    const int parent = ::dirfd(dir);
    for (const std::string& name : folders) {
        const int child = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) walk(child, path + '/' + QByteArray::fromStdString(name), onFolder, onFile);
    }
    ::closedir(dir);
}

// The key a name is filed under: the name without case. Most names are ASCII, lowered here in
// one pass; others take the full Unicode rule, as the names asked about do.
QString keyOf(const char* name, std::size_t length) {
    QString key(qsizetype(length), Qt::Uninitialized);
    QChar* out = key.data();
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // One byte outside ASCII discards the partly filled key and starts over from the whole
        // name, since bytes and characters no longer correspond one to one.
        if (c >= 0x80) return QFile::decodeName(QByteArray(name, qsizetype(length))).toLower();
        out[i] = QChar(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    return key;
}

}  // namespace

CardkeepFootageIndex CardkeepFootageIndex::build(const QString& folder) { return build(QStringList{folder}); }

CardkeepFootageIndex CardkeepFootageIndex::build(QStringList folders) {
    CardkeepFootageIndex index;
    // Must come before the test below, which passes over equal paths: a folder given twice would
    // otherwise be walked twice and its files listed double.
    folders.removeDuplicates();
    for (const QString& folder : std::as_const(folders)) {
        const bool below = std::any_of(folders.cbegin(), folders.cend(), [&](const QString& other) {
            return other != folder && PathChecks::isUnder(folder, other);
        });
        if (below) continue;
        const QByteArray root = QFile::encodeName(folder);
        // A missing folder or a plain file fails to open here and is passed over. Unlike the
        // folders below it, the root may itself be a link, as O_NOFOLLOW is not given.
        const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        qsizetype folderNow = -1;
        walk(
            fd, root,
            [&](const QByteArray& path) {
                folderNow = index.m_folders.size();
                index.m_folders.append(QFile::decodeName(path));
            },
            [&](const char* name, qint64 size) { index.add(name, size, folderNow); });
    }
    return index;
}

qsizetype CardkeepFootageIndex::mediaFileCount(const QString& folder) {
    const QByteArray root = QFile::encodeName(folder);
    const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    qsizetype count = 0;
    walk(fd, root, [](const QByteArray&) {}, [&count](const char* name, qint64) {
        const QString fileName = QFile::decodeName(name);
        const QString extension = QFileInfo(fileName).suffix();
        if (CardkeepExtensions::category(extension) != CardkeepFileCategory::other &&
            !CardkeepExtensions::shouldIgnore(fileName, extension))
            ++count;
    });
    return count;
}

void CardkeepFootageIndex::add(const char* name, qint64 size, qsizetype folder) {
    const std::size_t length = std::strlen(name);
    const qsizetype file = qsizetype(m_files.size());
    // The name's offset is taken before the name is appended. Offsets stay valid when the buffer
    // grows and moves, which pointers would not.
    m_files.push_back({size, folder, m_names.size(), qsizetype(length)});
    m_names.append(name, qsizetype(length));
    const QString key = keyOf(name, length);
    fileUnder(key, file);
    // "<stem>_<digits><.ext>" is also filed under "<stem><.ext>".
    qsizetype dot = key.lastIndexOf(u'.');
    // Without a dot, or with only a leading one, the whole name counts as the stem.
    if (dot <= 0) dot = key.size();
    qsizetype digits = dot;
    while (digits > 0 && key[digits - 1].isDigit()) --digits;
    // In "c001_01.mov" the dot is at 7 and the digits start at 5, after the underscore at 4, so
    // the file is also filed under "c001.mov". At least one character must precede the underscore:
    // "_01.mov" gets no second key.
    if (digits < dot && digits >= 2 && key[digits - 1] == u'_') fileUnder(key.left(digits - 1) + key.mid(dot), file);
}

void CardkeepFootageIndex::fileUnder(const QString& key, qsizetype file) {
    // A new key starts at 0, which is why heads are stored one too high: the first link then gets
    // 0 - 1 = -1 as its next, the end of the chain.
    qsizetype& head = m_heads[key];  // one past the newest link; 0: none yet
    m_links.push_back({file, head - 1});
    head = qsizetype(m_links.size());
}

QString CardkeepFootageIndex::pathOf(const File& file) const {
    return m_folders.at(file.folder) + u'/' + QFile::decodeName(m_names.sliced(file.nameAt, file.nameLength));
}

QStringList CardkeepFootageIndex::twins(const QString& fileName, qint64 size) const {
    QStringList out;
    // An unknown name yields 0 - 1 = -1, and the loop does not run.
    for (qsizetype link = m_heads.value(fileName.toLower()) - 1; link >= 0; link = m_links[std::size_t(link)].next) {
        const File& file = m_files[std::size_t(m_links[std::size_t(link)].file)];
        if (file.size == size) out.append(pathOf(file));
    }
    std::reverse(out.begin(), out.end());  // in the walk's order
    return out;
}

}  // namespace kestrune
