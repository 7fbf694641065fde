/*
 * Exercises the merging of numbered zip parts into one folder in Downloads. addPart sorts archives
 * into groups by file name and reports how complete a group is; mergeGroup then unpacks the parts
 * that arrived, deletes the archives it could unpack and lets the group go. A group that stays
 * incomplete is offered through onGroupReady after an idle time. Later, releaseEmptyFolders takes
 * away folders the merge made, once their files have been filed elsewhere. The tests work on real
 * archives in a temporary home and judge mostly by what is left on disk.
 */
#include "intake/CloudZipMerger.h"
#include "intake/FileProcessor.h"

#include "ZipFixture.h"
#include "support/MemorySettings.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <semaphore>
#include <thread>

using namespace kestrune;
using namespace kestrune::test;

namespace {

const QString kStamp = "20240618T091234Z";

class CloudZipMergerTest : public ::testing::Test {
protected:
    TempHome m_home;

    // Builds names such as Footage-20240618T091234Z-3-002.zip: folder, stamp, total, then the part
    // number padded to three digits. The group's base name is the same text without the part
    // number, so parts must agree on the first three fields to belong together.
    QString part(const QString& folder, int total, int number, const QList<ZipEntry>& entries) {
        return writeZip(m_home.downloads() + QString("/%1-%2-%3-%4.zip").arg(folder, kStamp).arg(total).arg(number, 3, 10, QChar('0')),
                        entries);
    }
    // Hidden entries are listed too, so a temporary folder left behind under a dotted name makes
    // the comparison fail. The explicit sort gives code unit order, whatever the locale.
    QStringList visibleEntries(const QString& folder) const {
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    // Checks every 20 ms and counts a group as idle after 0.2 s, so the tests that wait for an
    // offer finish quickly.
    static CloudZipMerger::Options quick() {
        CloudZipMerger::Options options;
        options.checkIntervalMs = 20;
        options.timeoutSeconds = 0.2;
        return options;
    }
};

}  // namespace

TEST_F(CloudZipMergerTest, CompleteGroupMergesInPartOrderWithNameClashes) {
    CloudZipMerger merger(quick());
    // Made and added in the order 2, 3, 1, so that a merge in order of arrival would give clip.mov
    // the wrong content.
    const QString p2 = part("Footage", 3, 2, {{"clip.mov", "second"}, {"README", "2"}});
    const QString p3 = part("Footage", 3, 3, {{"clip.mov", "third"}, {"Sub/deep.wav", "deep"}});
    const QString p1 = part("Footage", 3, 1, {{"clip.mov", "first"}, {"README", "1"}});

    auto status = merger.addPart(p2, QString("https://drive.example/first"));
    EXPECT_EQ(status.kind, CloudZipGroupStatus::Kind::waitingForMore);
    EXPECT_EQ(status.baseName, "Footage-" + kStamp + "-3");
    EXPECT_EQ(status.received, 1);
    EXPECT_EQ(status.expected, 3);
    status = merger.addPart(p2, QString("https://drive.example/again"));  // the same part twice counts once
    EXPECT_EQ(status.received, 1);
    EXPECT_EQ(merger.addPart(p3, std::nullopt).kind, CloudZipGroupStatus::Kind::waitingForMore);
    status = merger.addPart(p1, QString("https://drive.example/other"));
    ASSERT_EQ(status.kind, CloudZipGroupStatus::Kind::allPartsReceived);

    const auto merged = merger.mergeGroup(status.baseName);
    ASSERT_TRUE(merged);
    const QString dest = m_home.downloads() + "/Footage";
    // Parts are taken by number, and the files within each by code point: "Sub/deep.wav" precedes
    // "clip.mov" since S is 0x53 and c is 0x63. The first part keeps its plain names and later
    // clashes are numbered from _1 on. A name without an extension still gets the dot, hence
    // "README_1.".
    EXPECT_EQ(*merged, (QStringList{dest + "/README", dest + "/clip.mov", dest + "/README_1.", dest + "/clip_1.mov",
                                    dest + "/Sub/deep.wav", dest + "/clip_2.mov"}));
    EXPECT_EQ(readFile(dest + "/clip.mov"), "first");
    EXPECT_EQ(readFile(dest + "/clip_1.mov"), "second");
    EXPECT_EQ(readFile(dest + "/clip_2.mov"), "third");
    // No temporary folders, no part archives left; the group is gone.
    EXPECT_EQ(visibleEntries(m_home.downloads()), QStringList{"Footage"});
    // The merge took the group out, so its name is now unknown and a second call fails instead of
    // unpacking anything twice.
    const auto again = merger.mergeGroup(status.baseName);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().description(), "ZIP groep 'Footage-" + kStamp + "-3' niet gevonden");
}

TEST_F(CloudZipMergerTest, UnmatchedNamesAndOnePartArchives) {
    CloudZipMerger merger(quick());
    // No such file is written: the answer comes from the name alone. A name outside the pattern
    // joins no group, which shows as an empty base name and zero counts.
    const auto status = merger.addPart(m_home.downloads() + "/holiday.zip", std::nullopt);
    EXPECT_EQ(status.kind, CloudZipGroupStatus::Kind::waitingForMore);
    EXPECT_TRUE(status.baseName.isEmpty());
    EXPECT_EQ(status.received, 0);
    EXPECT_EQ(status.expected, 0);
    EXPECT_EQ(merger.addPart(part("Solo", 1, 1, {{"a.wav", "a"}}), std::nullopt).kind,
              CloudZipGroupStatus::Kind::allPartsReceived);
    // A count of 0 is never complete.
    EXPECT_EQ(merger.addPart(part("Zero", 0, 1, {{"a.wav", "a"}}), std::nullopt).kind,
              CloudZipGroupStatus::Kind::waitingForMore);
}

TEST_F(CloudZipMergerTest, IdleGroupIsOfferedWithTheFirstOriginAndMergesWhatArrived) {
    CloudZipMerger merger(quick());
    QList<std::pair<QString, std::optional<QString>>> offered;
    merger.onGroupReady = [&](const QString& name, const std::optional<QString>& origin) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        offered.append({name, origin});
    };
    // Parts 1 and 3 of 3 never complete the group, so only the idle time can make it ready.
    merger.addPart(part("Shoot", 3, 1, {{"a.mov", "a"}}), QString("https://drive.example/one"));
    merger.addPart(part("Shoot", 3, 3, {{"c.mov", "c"}}), QString("https://drive.example/three"));

    ASSERT_TRUE(waitFor([&] { return offered.size() >= 2; }));  // offered at every tick until merged
    EXPECT_EQ(offered[0].first, "Shoot-" + kStamp + "-3");
    EXPECT_EQ(offered[0].second, QString("https://drive.example/one"));
    const auto merged = merger.mergeGroup(offered[0].first);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->size(), 2);
    EXPECT_TRUE(merger.readyGroups().isEmpty());
}

TEST_F(CloudZipMergerTest, FailedPartStaysAndExistingFolderIsNotMixedInto) {
    writeFile(m_home.downloads() + "/Pack/mine.txt", "user's");
    CloudZipMerger merger(quick());
    merger.addPart(part("Pack", 3, 1, {{"a.wav", "a"}}), std::nullopt);
    // Named like part 2 but holding no archive. It still counts towards the three, because the
    // contents matter only when the group is merged.
    const QString broken = writeFile(m_home.downloads() + "/Pack-" + kStamp + "-3-002.zip", "not a zip");
    merger.addPart(broken, std::nullopt);
    const auto status = merger.addPart(part("Pack", 3, 3, {{"c.wav", "c"}}), std::nullopt);
    ASSERT_EQ(status.kind, CloudZipGroupStatus::Kind::allPartsReceived);

    const auto merged = merger.mergeGroup(status.baseName);
    // One unreadable part doesn't fail the merge: the others are unpacked, and the result lists
    // only their files.
    ASSERT_TRUE(merged);
    const QString dest = m_home.downloads() + "/Pack_1";
    EXPECT_EQ(*merged, (QStringList{dest + "/a.wav", dest + "/c.wav"}));
    EXPECT_EQ(visibleEntries(m_home.downloads() + "/Pack"), QStringList{"mine.txt"});
    EXPECT_TRUE(QFileInfo::exists(broken));
    // "Pack-…" sorts before "Pack_1" because a hyphen (0x2D) is below an underscore (0x5F).
    EXPECT_EQ(visibleEntries(m_home.downloads()), (QStringList{"Pack", QFileInfo(broken).fileName(), "Pack_1"}));
    EXPECT_FALSE(merger.mergeGroup(status.baseName));  // removed all the same
}

TEST_F(CloudZipMergerTest, GroupIsMergedOnceAndLatePartsFollowIntoTheSameFolder) {
    CloudZipMerger merger(quick());
    merger.addPart(part("Late", 3, 1, {{"a.wav", "a"}}), std::nullopt);
    const auto status = merger.addPart(part("Late", 3, 2, {{"b.wav", "b"}}), std::nullopt);

    // The worker signals entered from inside its merge and then waits for proceed, which holds the
    // merge half done while this thread makes its checks.
    std::binary_semaphore entered(0), proceed(0);
    bool first = true;
    QStringList claimed;
    Unzipper::FolderClaim claim{[&](const QString& folder) {
                                    claimed.append(folder);
                                    // Only the first claim blocks. The callback is called for
                                    // further folders, and proceed is released just once, so
                                    // waiting again would hang the worker.
                                    if (std::exchange(first, false)) {
                                        entered.release();
                                        proceed.acquire();
                                    }
                                },
                                {}};
    Result<QStringList, CloudZipMergerError> firstMerge = QStringList{};
    // firstMerge, first and claimed are written on the worker and read here only after join, so
    // they need no lock.
    std::thread worker([&] { firstMerge = merger.mergeGroup(status.baseName, claim); });
    entered.acquire();

    // Must return at once with an error. If it waited for the running merge, the test would hang,
    // as proceed is released only further down.
    const auto second = merger.mergeGroup(status.baseName);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, CloudZipMergerError::Kind::alreadyMerging);
    EXPECT_TRUE(merger.readyGroups().isEmpty());  // not offered while merging
    // Arrives while its group is being merged: it isn't part of the running merge, but is kept for
    // the next one.
    merger.addPart(part("Late", 3, 3, {{"c.wav", "c"}}), std::nullopt);
    proceed.release();
    worker.join();

    ASSERT_TRUE(firstMerge);
    const QString dest = m_home.downloads() + "/Late";
    EXPECT_EQ(*firstMerge, (QStringList{dest + "/a.wav", dest + "/b.wav"}));
    EXPECT_EQ(claimed.first(), dest);  // heard of before it was created
    for (const QString& folder : claimed) EXPECT_TRUE(folder.startsWith(m_home.downloads() + "/Late"));

    // The late part goes into "Late" again and not into a numbered "Late_1", although the folder
    // already exists: the merger still knows it as the group's own.
    const auto late = merger.mergeGroup(status.baseName);
    ASSERT_TRUE(late);
    EXPECT_EQ(*late, QStringList{dest + "/c.wav"});
    EXPECT_EQ(visibleEntries(m_home.downloads()), QStringList{"Late"});
}

// A merged archive's files are downloads of their own: as each is filed into a project, the
// folders the merge made around it go once empty. Nothing else goes: Downloads itself, a folder
// the user put something into, a folder someone replaced with one of their own.
TEST_F(CloudZipMergerTest, FoldersTheMergeMadeGoOnceTheirFilesAreFiled) {
    CloudZipMerger merger(quick());
    merger.addPart(part("Shoot", 2, 1, {{"Day 1/Cam A/a.mov", "a"}, {"Day 1/Cam B/b.mov", "b"}}), std::nullopt);
    const auto status = merger.addPart(part("Shoot", 2, 2, {{"Day 2/c.mov", "c"}, {"Notes/d.wav", "d"}}), std::nullopt);
    ASSERT_EQ(status.kind, CloudZipGroupStatus::Kind::allPartsReceived);
    const auto merged = merger.mergeGroup(status.baseName);
    ASSERT_TRUE(merged);
    const QString dest = m_home.downloads() + "/Shoot";
    ASSERT_EQ(merged->size(), 4);

    // Filed by the placement, which tells the merger each file that left.
    const QString job = m_home.path() + "/Projects/Job";
    writeFile(job + "/Job.prproj", "project");
    FileProcessor::Dependencies dependencies;
    dependencies.settings = std::make_shared<MemorySettings>(Config::defaultValue());
    Logger log(m_home.appSupport() + "/actions.log");
    dependencies.moveLog = &log;
    ProcessingHistoryManager history(m_home.appSupport());
    dependencies.history = &history;
    // Links the two classes: the processor reports each source path that a file has left, and the
    // merger looks from there for folders to remove. The log, the history and the merger are used
    // by pointer or reference, so they are declared before the processor and outlive it.
    dependencies.sourceLeft = [&](const QString& source) { merger.releaseEmptyFolders(source); };
    const FileProcessor processor(std::move(dependencies));
    // ASSERT_TRUE in here leaves only the lambda, not the test; a failed placement is recorded,
    // and the checks after the call still run.
    const auto file = [&](const QString& path) {
        DownloadItem item;
        item.id = newUuid();
        item.path = path;
        item.status = ItemStatus::processing;
        item.targetProject = ProjectInfo{newUuid(), "Job", m_home.path() + "/Projects", job + "/Job.prproj", now()};
        item.targetPath = job + "/02_Footage/" + QFileInfo(path).fileName();
        const auto placed = processor.place(item, false);
        ASSERT_TRUE(placed) << placed.error().detail.toStdString();
    };

    file(dest + "/Day 1/Cam A/a.mov");
    EXPECT_FALSE(QFileInfo::exists(dest + "/Day 1/Cam A"));
    EXPECT_TRUE(QFileInfo::exists(dest + "/Day 1/Cam B/b.mov"));
    file(dest + "/Day 1/Cam B/b.mov");
    EXPECT_FALSE(QFileInfo::exists(dest + "/Day 1")) << "empty all the way up to the merge's folder";
    EXPECT_TRUE(QFileInfo(dest).isDir()) << "still holds the other files";

    // The user keeps a note in one folder; another is replaced by a folder of the user's own.
    writeFile(dest + "/Notes/mine.txt", "user's");
    // Renamed away, not deleted: the merge's folder still exists elsewhere, so the new "Day 2" is
    // certainly another folder on disk under the same path. A check by path alone would remove it.
    ASSERT_TRUE(QDir().rename(dest + "/Day 2", m_home.path() + "/elsewhere"));
    ASSERT_TRUE(QDir().mkpath(dest + "/Day 2"));
    ASSERT_TRUE(QFile::rename(m_home.path() + "/elsewhere/c.mov", dest + "/Day 2/c.mov"));
    file(dest + "/Day 2/c.mov");
    file(dest + "/Notes/d.wav");
    EXPECT_TRUE(QFileInfo(dest + "/Day 2").isDir()) << "not the folder the merge made";
    EXPECT_EQ(visibleEntries(dest + "/Notes"), QStringList{"mine.txt"});
    EXPECT_EQ(visibleEntries(dest), (QStringList{"Day 2", "Notes"}));

    // Once those are gone too, the merge's folder goes with its last own folder; Downloads stays.
    QFile::remove(dest + "/Notes/mine.txt");
    QDir(dest + "/Day 2").removeRecursively();
    // d.wav was filed long ago, so the file needn't exist: its path only says where to start.
    // "Notes" couldn't go at the first try, but is still known as the merge's own and goes now,
    // followed by "Shoot".
    merger.releaseEmptyFolders(dest + "/Notes/d.wav");
    EXPECT_FALSE(QFileInfo::exists(dest));
    EXPECT_TRUE(QFileInfo(m_home.downloads()).isDir());
    // A file directly in Downloads: its parent wasn't made by a merge, so it stays even when
    // empty.
    merger.releaseEmptyFolders(m_home.downloads() + "/x.wav");
    EXPECT_TRUE(QFileInfo(m_home.downloads()).isDir());
    EXPECT_EQ(readFile(job + "/02_Footage/c.mov"), "c");
}

// A merge whose every part fails leaves no empty folder of its own behind.
TEST_F(CloudZipMergerTest, AMergeThatPlacedNothingLeavesNoFolder) {
    CloudZipMerger merger(quick());
    merger.addPart(writeFile(m_home.downloads() + "/Broken-" + kStamp + "-2-001.zip", "not a zip"), std::nullopt);
    const auto status =
        merger.addPart(writeFile(m_home.downloads() + "/Broken-" + kStamp + "-2-002.zip", "nor this"), std::nullopt);
    const auto merged = merger.mergeGroup(status.baseName);
    // Unpacking nothing still counts as a finished merge with an empty list, not as an error.
    ASSERT_TRUE(merged);
    EXPECT_TRUE(merged->isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_home.downloads() + "/Broken"));
    EXPECT_EQ(visibleEntries(m_home.downloads()).size(), 2) << "the failed parts stay";
}

// A folder name as long as the part names allow leaves no room for the temporary folders' mark:
// the parts are merged all the same, into the group's folder or the numbered one beside it.
TEST_F(CloudZipMergerTest, AGroupWithTheLongestNameIsMergedWhole) {
    // The suffix takes 27 characters, which leaves 228 for the folder, so each part name is
    // exactly 255 bytes long, the usual limit for one file name on Linux.
    const QString longest(255 - QString("-%1-2-001.zip").arg(kStamp).size(), u'L');
    struct Case {
        QString folder;
        bool taken;  // a folder of that name is already there
    };
    // The last row has 114 é of two bytes each, again 228 bytes: the limit counts UTF-8 bytes, so
    // shortening by characters would not be enough.
    for (const Case& row : {Case{longest, false}, Case{longest, true}, Case{QString(longest.size() / 2, u'é'), true}}) {
        SCOPED_TRACE(row.folder.size());
        const QString downloads = m_home.downloads();
        // The rows share one home, so Downloads is emptied first; otherwise folders of the
        // previous row would count as taken.
        QDir(downloads).removeRecursively();
        QDir().mkpath(downloads);
        if (row.taken) writeFile(downloads + "/" + row.folder + "/mine.txt", "user's");
        CloudZipMerger merger(quick());
        merger.addPart(part(row.folder, 2, 1, {{"a.wav", "a"}}), std::nullopt);
        const auto status = merger.addPart(part(row.folder, 2, 2, {{"b.wav", "b"}}), std::nullopt);
        ASSERT_EQ(status.kind, CloudZipGroupStatus::Kind::allPartsReceived);
        const auto merged = merger.mergeGroup(status.baseName);
        ASSERT_TRUE(merged);
        ASSERT_EQ(merged->size(), 2);
        // Taken from the result, since the folder may be the group's own or a numbered one.
        // Reading both files from it shows that the parts weren't split over two folders.
        const QString dest = QFileInfo(merged->first()).path();
        EXPECT_EQ(readFile(dest + "/a.wav"), "a");
        EXPECT_EQ(readFile(dest + "/b.wav"), "b");
        QStringList expected{QFileInfo(dest).fileName()};
        if (row.taken) expected.prepend(row.folder);
        EXPECT_EQ(visibleEntries(downloads), expected) << "parts and temporary folders are gone";
        if (row.taken) EXPECT_EQ(visibleEntries(downloads + "/" + row.folder), QStringList{"mine.txt"});
    }
}
