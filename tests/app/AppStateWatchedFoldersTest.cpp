#include "AppStateFixture.h"

#include "core/JsonValues.h"
#include "intake/UnfinishedFilings.h"
#include "support/NoLinkMount.h"
#include "support/WaitFor.h"

#include <QDeadlineTimer>
#include <QDir>

#include <algorithm>
#include <cerrno>

namespace kestrune::test {
namespace {

class AppStateWatchedFoldersTest : public AppStateFixture {
protected:
    // The sources the approved-filings list holds now.
    QStringList listed() const {
        QStringList sources;
        const Json stored = Json::parse(readFile(m_home.appSupport() + "/" + UnfinishedFilings::kFileName).toStdString(),
                                        nullptr, false);
        if (stored.is_array())
            for (const Json& entry : stored) sources << QString::fromStdString(entry.value("source", ""));
        return sources;
    }
    qsizetype rowsAt(const QString& path) const {
        const QList<DownloadItem>& items = m_state->queuedItems();
        return std::count_if(items.begin(), items.end(), [&](const DownloadItem& i) { return i.path == path; });
    }
    bool isUnwatched(const QString& folder) const {
        const UnwatchedFolders& unwatched = m_state->unwatchedFolders();
        return std::any_of(unwatched.begin(), unwatched.end(), [&](const UnwatchedFolder& f) { return f.folder == folder; });
    }
};

// The custom Downloads folder lies on a USB disk, and the program ended while a download there
// waited to be filed; the next start comes before the disk. The entry is kept (an entry whose
// download is gone from a folder that is there goes), the screen's state says the folder is not
// watched, and once the disk is connected the download is offered, once: the disk pulled out and
// connected again offers nothing more.
TEST_F(AppStateWatchedFoldersTest, AnEntryOnADiskConnectedAfterTheStartIsOfferedOnce) {
    NoLinkMount disk;
    if (disk.path().isEmpty()) GTEST_SKIP() << disk.unavailable().toStdString();
    const QString custom = disk.path() + "/Downloads";
    const QString take = writeFile(custom + "/take.wav", wavBytes());
    const QString goneFromHome = m_home.downloads() + "/deleted since.wav";
    Config config;
    config.customDownloadsFolder = custom;
    storeConfig(config);
    {
        UnfinishedFilings approved(m_home.appSupport());
        DownloadItem onDisk;
        onDisk.id = newUuid();
        onDisk.path = take;
        onDisk.originUrl = QStringLiteral("https://www.soundstripe.com/songs/1");
        DownloadItem deleted = onDisk;
        deleted.id = newUuid();
        deleted.path = goneFromHome;
        approved.approved({onDisk, deleted});
        ASSERT_TRUE(approved.flush(QDeadlineTimer(10000)));
    }
    disk.pull();

    startState();
    // The entry gone from a folder that is there is let go in the same pass that keeps the other.
    ASSERT_TRUE(waitFor([&] { return !listed().contains(goneFromHome); }, 20000)) << listed().join(", ").toStdString();
    EXPECT_EQ(listed(), QStringList{take}) << "an entry on a disk not connected was let go";
    ASSERT_TRUE(waitFor([&] { return isUnwatched(custom); })) << "a folder that is not there is said to be watched";
    EXPECT_EQ(rowsAt(take), 0);

    ASSERT_TRUE(disk.plugIn());
    ASSERT_TRUE(waitFor([&] { return rowsAt(take) == 1; }, 20000)) << "not offered once its disk was back";
    EXPECT_FALSE(isUnwatched(custom));
    EXPECT_TRUE(waitFor([&] { return listed().isEmpty(); })) << "offered, and still listed";

    disk.pull();
    ASSERT_TRUE(waitFor([&] { return isUnwatched(custom); }));
    ASSERT_TRUE(disk.plugIn());
    ASSERT_TRUE(waitFor([&] { return !isUnwatched(custom); }));
    EXPECT_FALSE(waitFor([&] { return rowsAt(take) != 1 || !listed().isEmpty(); }, 1500)) << "offered again";
}

}  // namespace
}  // namespace kestrune::test
