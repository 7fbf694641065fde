// The checks that prove a copy read what the card and the disk hold, not pages an earlier read
// left in the page cache: at the first read of each open, the file's cached share is measured
// with mincore. Needs a real file system; tmpfs keeps every page in memory.
#include "cardkeep/CardkeepCopyIO.h"
#include "cardkeep/CardkeepTransfer.h"

#include "CardkeepTransferFixture.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

constexpr long kTmpfsMagic = 0x01021994;

bool onTmpfs(const QString& folder) {
    struct statfs fs {};
    return ::statfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_type == kTmpfsMagic;
}

// The share of the file's pages in the page cache, 0 to 1.
double cachedShare(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    ::fstat(fd, &st);
    double share = 0;
    if (st.st_size > 0) {
        void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        const size_t pages = (static_cast<size_t>(st.st_size) + 4095) / 4096;
        std::vector<unsigned char> resident(pages);
        if (map != MAP_FAILED && ::mincore(map, static_cast<size_t>(st.st_size), resident.data()) == 0)
            share = double(std::count_if(resident.begin(), resident.end(), [](unsigned char p) { return p & 1; })) / pages;
        if (map != MAP_FAILED) ::munmap(map, static_cast<size_t>(st.st_size));
    }
    ::close(fd);
    return share;
}

// The real file operations; notes the cached share of a file at the first read of each open.
class ResidencyIO : public CardkeepCopyIO {
public:
    struct FirstRead {
        QString path;
        double cached;
    };

    int open(const QByteArray& path, int flags, mode_t mode = 0) override {
        const int fd = CardkeepCopyIO::open(path, flags, mode);
        std::lock_guard lock(m_mutex);
        if (fd >= 0) m_unread.insert(fd, path);
        return fd;
    }
    ssize_t read(int fd, void* buffer, size_t size) override {
        QByteArray path;
        {
            std::lock_guard lock(m_mutex);
            path = m_unread.take(fd);
        }
        if (!path.isEmpty()) {
            const double cached = cachedShare(path);
            std::lock_guard lock(m_mutex);
            m_reads.append({QString::fromUtf8(path), cached});
        }
        return CardkeepCopyIO::read(fd, buffer, size);
    }
    int close(int fd) override {
        {
            std::lock_guard lock(m_mutex);
            m_unread.remove(fd);
        }
        return CardkeepCopyIO::close(fd);
    }
    // The cached share at each first read of the file, in order.
    QList<double> firstReads(const QString& path) const {
        std::lock_guard lock(m_mutex);
        QList<double> out;
        for (const FirstRead& read : m_reads)
            if (read.path == path) out.append(read.cached);
        return out;
    }

private:
    mutable std::mutex m_mutex;
    QHash<int, QByteArray> m_unread;
    QList<FirstRead> m_reads;
};

// On disk (clean pages, as on a card), then read once, so that all of it is cached.
QString settled(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ::fsync(fd);
    ::close(fd);
    (void)readFile(path);
    return path;
}

QString cachedFile(const QString& path, qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(static_cast<quint32>(size)).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    writeFile(path, bytes);
    return settled(path);
}

QString cachedCopy(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).path());
    QFile::copy(from, to);
    return settled(to);
}

struct RealDisk {
    // The system temp folder unless it is tmpfs; then the build folder.
    QTemporaryDir dir{onTmpfs(QDir::tempPath()) ? QDir::currentPath() + "/residency-XXXXXX" : QString()};
    QString card() const { return dir.path() + "/card/DCIM"; }
    QString footage() const { return dir.path() + "/project/Footage"; }
};

}  // namespace

TEST(CardkeepCacheResidency, EveryComparisonReadsTheDisksNotTheCache) {
    RealDisk disk;
    if (onTmpfs(disk.dir.path())) GTEST_SKIP() << "only tmpfs here: it keeps every page";

    ASSERT_TRUE(QDir().mkpath(disk.dir.path() + "/project"));  // chosen by the user: it exists

    // The verify pass reads the source again from the card, after the copy pass read all of it.
    const QString big = cachedFile(disk.card() + "/BIG.MP4", 64 << 20);
    ResidencyIO io;
    std::unique_ptr<CardkeepTransfer> t(runTransfer(disk.dir.path() + "/project", {mappingFor(big, disk.footage())}, &io));
    ASSERT_EQ(t->report()->successCount(), 1);
    QList<double> reads = io.firstReads(big);
    ASSERT_EQ(reads.size(), 2);
    EXPECT_GT(reads[0], 0.5) << "mincore sees the warm source";  // the measure works here
    EXPECT_LT(reads[1], 0.01) << "the verify pass read the source from the cache";
    reads = io.firstReads(disk.footage() + "/BIG.MP4.cardkeep-tmp");
    ASSERT_EQ(reads.size(), 1);
    EXPECT_LT(reads[0], 0.01);

    // An identical file already at the name: both sides compared from disk.
    const QString same = cachedFile(disk.card() + "/SAME.MP4", 8 << 20);
    const QString there = cachedCopy(same, disk.footage() + "/SAME.MP4");
    ResidencyIO atName;
    t.reset(runTransfer(disk.dir.path() + "/project", {mappingFor(same, disk.footage())}, &atName));
    ASSERT_EQ(t->report()->successCount(), 1);
    EXPECT_EQ(t->report()->results[0].destinationPath, there);
    for (const QString& path : {same, there}) {
        reads = atName.firstReads(path);
        ASSERT_FALSE(reads.isEmpty()) << path.toStdString();
        EXPECT_LT(reads[0], 0.01) << path.toStdString();
    }

    // An identical twin elsewhere in the footage folder: skipped only after a comparison from disk.
    const QString clip = cachedFile(disk.card() + "/TWIN.MP4", 8 << 20);
    const QString twin = cachedCopy(clip, disk.footage() + "/Day 1/TWIN.MP4");
    CardkeepFileMapping mapping = mappingFor(clip, disk.footage() + "/Day 2");
    mapping.isDuplicate = true;
    mapping.twinPaths = {twin};
    ResidencyIO twins;
    t.reset(runTransfer(disk.dir.path() + "/project", {mapping}, &twins));
    EXPECT_EQ(t->report()->skippedCount, 1);
    for (const QString& path : {clip, twin}) {
        reads = twins.firstReads(path);
        ASSERT_FALSE(reads.isEmpty()) << path.toStdString();
        EXPECT_LT(reads[0], 0.01) << path.toStdString();
    }
}
