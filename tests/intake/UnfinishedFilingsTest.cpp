#include "intake/UnfinishedFilings.h"

#include "core/CopiedSource.h"
#include "core/JsonValues.h"
#include "core/StagedWriteJournal.h"
#include "core/UnfinishedMoves.h"
#include "intake/ProcessingHistoryManager.h"
#include "support/ForkedChild.h"
#include "support/LoggedWarnings.h"
#include "support/MountGuard.h"
#include "support/NoLinkMount.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune::test {
namespace {

DownloadItem itemAt(const QString& path) {
    DownloadItem item;
    item.id = newUuid();
    item.path = path;
    item.originUrl = QStringLiteral("https://www.soundstripe.com/songs/1");
    return item;
}

// Runs `cut` in a child process, as the run a kill ends: this process's journal is the next start's.
void inARunCutOff(const std::function<void()>& cut) {
    const pid_t child = ::fork();
    if (child == 0) {
        cut();
        ::_exit(0);
    }
    const std::string ended = endOfChild(child);
    ASSERT_TRUE(ended.empty()) << ended;
}


// Approved downloads that a cut kept from their outcome are handed over again at the next start
// while they still lie where they were, the same item, and no move put them in place; what a move
// of the program's put in place (its source then goes at the start), what the user moved away and
// what ended are not. A file of the user's at a filing's destination keeps nothing from being
// offered; a hand-over with a target of its own is done once something new stands there.
TEST(UnfinishedFilings, ACutLeavesForTheQueueOnlyWhatStillLiesWhereItWas) {
    QTemporaryDir dir;
    const QString downloads = dir.path() + "/Downloads";
    const QString project = dir.path() + "/Project";
    QDir().mkpath(project);
    enum class Began { no, filing, handOver };  // a filing waits for its approval; a hand-over names its target
    const struct Case {
        const char* label;
        Began began;
        bool targetTaken;  // something lies at its target when it begins
        bool copied;       // its copy took its name and the journal carries the move (its source not yet gone)
        std::function<void(const QString& source, const QString& target)> after;
        bool leftBehind;
    } cases[] = {
        {"its turn never came", Began::no, false, false, {}, true},
        {"cut while copied", Began::filing, false, false, {}, true},
        {"copied into place, its source not yet removed", Began::filing, false, true, {}, false},
        {"a file of the user's at its destination since", Began::filing, false, false,
         [](const QString&, const QString& target) { writeFile(target, "the user's own"); }, true},
        {"copied in place of a file the user chose to replace", Began::filing, true, true, {}, false},
        {"moved away by the user", Began::no, false, false, [](const QString& source, const QString&) { QFile::remove(source); },
         false},
        {"another download under its name", Began::filing, false, false,
         [](const QString& source, const QString&) {
             writeFile(source + ".new", "another");
             ::rename(QFile::encodeName(source + ".new").constData(), QFile::encodeName(source).constData());
         },
         false},
        {"a hand-over cut before its target was made", Began::handOver, false, false, {}, true},
        {"a hand-over whose target was made", Began::handOver, false, false,
         [](const QString&, const QString& target) { QDir().mkpath(target); }, false},
        {"a hand-over cut before it replaced what stood at its target", Began::handOver, true, false, {}, true},
    };

    QHash<QUuid, int> caseOf;
    inARunCutOff([&] {
        UnfinishedFilings run(dir.path());
        QList<DownloadItem> items;
        for (int i = 0; i < int(std::size(cases)); ++i) {
            items.append(itemAt(writeFile(downloads + "/take" + QString::number(i) + ".wav", "take")));
            caseOf.insert(items.last().id, i);
        }
        const DownloadItem ended = itemAt(writeFile(downloads + "/ended.wav", "take"));
        run.approved(items + QList<DownloadItem>{ended});
        run.ended(ended.id);
        for (const DownloadItem& item : items) {
            const Case& c = cases[caseOf.value(item.id)];
            const QString target = project + "/" + QFileInfo(item.path).fileName();
            if (c.targetTaken) writeFile(target, "the user's own");
            if (c.began == Began::filing) run.waitForEntry(item.id);
            if (c.began == Began::handOver) run.placing(item.id, target);
            if (!c.copied) continue;
            // As the mover leaves it when cut off after the copy took its name.
            const QString staged = writeFile(project + "/.copy" + QString::number(caseOf.value(item.id)), "take");
            CopiedSource read(item.path);
            struct stat info {};
            ::lstat(QFile::encodeName(item.path).constData(), &info);
            read.note({}, info);
            UnfinishedMoves::begin(read, QFile::encodeName(staged), target, {});
            QFile::remove(target);
            QFile::rename(staged, target);
        }
        run.flush(QDeadlineTimer(5000));
        // Cut here: nothing reached its outcome.
    });
    // The child's table of ids is its own: each case is known by its download's name.
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QString source = downloads + "/take" + QString::number(i) + ".wav";
        if (cases[i].after) cases[i].after(source, project + "/" + QFileInfo(source).fileName());
    }

    UnfinishedFilings next(dir.path());
    const QList<UnfinishedFilings::Filing> earlier = next.takeEarlier();
    ASSERT_EQ(earlier.size(), qsizetype(std::size(cases))) << "the ended item is not among them";
    for (const UnfinishedFilings::Filing& filing : earlier) {
        const int index = QFileInfo(filing.source).completeBaseName().mid(4).toInt();
        const Case& c = cases[index];
        SCOPED_TRACE(c.label);
        EXPECT_EQ(UnfinishedFilings::isLeftBehind(filing, {downloads}), c.leftBehind);
        EXPECT_EQ(filing.origin, QStringLiteral("https://www.soundstripe.com/songs/1"));
    }
    // Taken, but listed until each was handed over again: a cut before that loses none of them.
    ASSERT_TRUE(next.flush(QDeadlineTimer(5000)));
    EXPECT_EQ(UnfinishedFilings(dir.path()).takeEarlier().size(), earlier.size());
    // Let go once handed over: a start after this one hands none of them over again.
    for (const UnfinishedFilings::Filing& filing : earlier) next.ended(filing.id);
    ASSERT_TRUE(next.flush(QDeadlineTimer(5000)));
    EXPECT_TRUE(UnfinishedFilings(dir.path()).takeEarlier().isEmpty());
}

// The list of approved downloads damaged between a cut and the next start: what can be read of it
// is handed over as ever, one entry that cannot be read costs that entry only, and the file is kept
// aside with a line in the log, so nothing of it is lost. A download a cut left claimed, whose
// journal is gone, comes back under its name and is handed over.
TEST(UnfinishedFilings, ADamagedListCostsOnlyWhatCannotBeRead) {
    QTemporaryDir dir;
    const QString downloads = dir.path() + "/Downloads";
    const QString file = dir.path() + "/" + UnfinishedFilings::kFileName;
    QList<DownloadItem> items;
    for (const char* name : {"one.wav", "two.wav", "three.wav"}) items.append(itemAt(writeFile(downloads + "/" + name, name)));
    {
        UnfinishedFilings run(dir.path());
        run.approved(items);
        ASSERT_TRUE(run.flush(QDeadlineTimer(5000)));
    }
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray whole = written.readAll();
    written.close();
    const qsizetype third = whole.indexOf(QFile::encodeName(items[2].id.toString(QUuid::WithoutBraces)).toUpper());
    ASSERT_GT(third, 0);

    const struct {
        const char* label;
        QByteArray content;
        QStringList handedOver;
    } rows[] = {
        {"whole", whole, {"one.wav", "two.wav", "three.wav"}},
        {"one entry damaged", QByteArray(whole).replace(third, 36, "not-an-id"), {"one.wav", "two.wav"}},
        {"cut short", whole.left(third + 10), {"one.wav", "two.wav"}},
        {"garbage", QByteArray("\x01\x7f[[{ not a list"), {}},
        {"another program's object", QByteArray(R"({"downloads": ["one.wav"]})"), {}},
        {"another program's list", QByteArray(R"(["one.wav", 2, {"source": 3}])"), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        writeFile(file, row.content);
        LoggedWarnings warnings;
        UnfinishedFilings next(dir.path());
        QStringList handedOver;
        for (const UnfinishedFilings::Filing& filing : next.takeEarlier())
            if (UnfinishedFilings::isLeftBehind(filing, {downloads})) handedOver.append(QFileInfo(filing.source).fileName());
        EXPECT_EQ(handedOver, row.handedOver);
        const QStringList aside = QDir(dir.path()).entryList({QString(UnfinishedFilings::kFileName) + ".unreadable-*"});
        const bool damaged = row.content != whole;
        EXPECT_EQ(aside.size(), damaged ? 1 : 0);
        if (damaged) EXPECT_EQ(readFile(dir.path() + "/" + aside.value(0)), row.content);
        EXPECT_EQ(warnings.lines().filter(UnfinishedFilings::kFileName).size(), damaged ? 1 : 0);
        for (const QString& name : aside) QFile::remove(dir.path() + "/" + name);
    }

    // Claimed by a move whose journal is gone: it comes back under its whole name.
    const DownloadItem claimed = itemAt(writeFile(downloads + "/" + QString(236, u'c') + ".wav", "claimed"));
    {
        UnfinishedFilings run(dir.path());
        run.approved({claimed});
        ASSERT_TRUE(run.flush(QDeadlineTimer(5000)));
    }
    const QByteArray claim = StagedWriteJournal::freshName(claimed.path, StagedWriteJournal::Kind::claim);
    ASSERT_TRUE(QFile::rename(claimed.path, QFile::decodeName(claim)));
    UnfinishedFilings next(dir.path());
    const QList<UnfinishedFilings::Filing> earlier = next.takeEarlier();
    ASSERT_EQ(earlier.size(), 1);
    EXPECT_TRUE(UnfinishedFilings::isLeftBehind(earlier.first(), {downloads}));
    EXPECT_EQ(readFile(claimed.path), "claimed");
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(claim)));
}

// A stored list is outside input: an entry is offered again only when it names what the watcher
// itself lists, an item directly in a folder the program watches (Downloads, the custom Downloads
// folder, the video downloader's folder; the folder itself may be a link to another disk), its
// path cleaned, the item neither a link nor a mount point; nothing else is looked at (a user's
// file deep in Downloads, or behind a bind mount, stays where it is). An entry the last version
// wrote names where its filing was to go, without what stood there: a download whole where it
// was, whose move no journal carries, is offered again whatever stands there now.
TEST(UnfinishedFilings, OnlyWhatTheWatcherListsIsOfferedAgain) {
    QTemporaryDir dir;
    const QString downloads = dir.path() + "/Downloads";
    const QString custom = dir.path() + "/Media/Incoming";
    const QString video = dir.path() + "/Videos/4K Downloader";
    const QString documents = dir.path() + "/Documents";
    const QString project = dir.path() + "/Project";
    const QString disk = dir.path() + "/Data disk/Downloads";  // where a linked watched folder leads
    const QString linked = dir.path() + "/Linked";
    for (const QString& file : {downloads + "/take.wav", downloads + "/Pack/a.wav", custom + "/song.mp3", video + "/clip.mp4",
                                documents + "/contract.wav", dir.path() + "/Downloads2/take.wav", project + "/take.wav",
                                downloads + "/Old Job/Footage/interview.wav", disk + "/score.wav"})
        writeFile(file, "bytes");
    const auto link = [](const QString& to, const QString& at) {
        return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
    };
    ASSERT_TRUE(link(documents, downloads + "/Docs"));
    ASSERT_TRUE(link(documents + "/contract.wav", downloads + "/contract.wav"));
    ASSERT_TRUE(link(disk, linked));
    // A folder of the user's bound into Downloads (root only, as the tests run).
    const QString bound = downloads + "/Bound";
    QDir().mkpath(bound);
    ASSERT_EQ(::mount(QFile::encodeName(documents).constData(), QFile::encodeName(bound).constData(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    MountGuard guard(bound);
    const auto unbind = qScopeGuard([&] { ::umount2(QFile::encodeName(bound).constData(), MNT_DETACH); });

    const struct {
        const char* label;
        QString source;
        std::optional<QString> target;  // as the last version wrote it: where the filing was to go
        bool offered;
    } rows[] = {
        {"in Downloads", downloads + "/take.wav", std::nullopt, true},
        {"a folder in Downloads", downloads + "/Pack", std::nullopt, true},
        {"in the custom Downloads folder", custom + "/song.mp3", std::nullopt, true},
        {"in the video downloader's folder", video + "/clip.mp4", std::nullopt, true},
        {"\"..\" that stays inside", downloads + "/Pack/../take.wav", std::nullopt, true},
        {"outside every watched folder", documents + "/contract.wav", std::nullopt, false},
        {"beside Downloads, under a name that begins alike", dir.path() + "/Downloads2/take.wav", std::nullopt, false},
        {"out of Downloads through \"..\"", downloads + "/../Documents/contract.wav", std::nullopt, false},
        {"a link to a file outside", downloads + "/contract.wav", std::nullopt, false},
        {"through a link to a folder outside", downloads + "/Docs/contract.wav", std::nullopt, false},
        {"a watched folder itself", custom, std::nullopt, false},
        {"the last version's, a file of the user's at its target", downloads + "/take.wav", project + "/take.wav", true},
        {"in a watched folder that is a link to another disk", linked + "/score.wav", std::nullopt, true},
        {"in a folder in Downloads", downloads + "/Pack/a.wav", std::nullopt, false},
        {"deep in Downloads, a user's file", downloads + "/Old Job/Footage/interview.wav", std::nullopt, false},
        {"behind a bind mount in Downloads", bound + "/contract.wav", std::nullopt, false},
        {"a bind mount in Downloads itself", bound, std::nullopt, false},
    };
    OrderedJson stored = OrderedJson::array();
    QHash<QUuid, int> rowOf;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const QUuid id = newUuid();
        rowOf.insert(id, i);
        // Not read before the cut ("0"): whatever lies there is taken for it.
        OrderedJson entry{{"id", toStd(uuidToString(id))}, {"source", toStd(rows[i].source)}, {"device", "0"}, {"inode", "0"}};
        if (rows[i].target) entry["target"] = toStd(*rows[i].target);
        stored.push_back(entry);
    }
    writeFile(dir.path() + "/" + UnfinishedFilings::kFileName, QByteArray::fromStdString(stored.dump(2)));

    UnfinishedFilings next(dir.path());
    const QList<UnfinishedFilings::Filing> earlier = next.takeEarlier();
    ASSERT_EQ(earlier.size(), qsizetype(std::size(rows)));
    for (const UnfinishedFilings::Filing& filing : earlier) {
        SCOPED_TRACE(rows[rowOf.value(filing.id)].label);
        EXPECT_EQ(UnfinishedFilings::isLeftBehind(filing, {downloads, custom, linked, video}), rows[rowOf.value(filing.id)].offered);
    }
    EXPECT_EQ(readFile(documents + "/contract.wav"), "bytes");
    EXPECT_EQ(readFile(project + "/take.wav"), "bytes");
}

// Filings a cut left after their moves began, their journal lost: the next start takes one for
// filed only where the bytes of what is left of its download stand where its entry says it went
// (or under that name where its folder was renamed to, or where its own record says it went), and
// only inside the project it was approved for; or, nothing being left, where something new stands
// at its destination. Another filing's record of the same download, the same bytes in another
// project, a destination that leaves its project (".." or another place) prove nothing; an entry
// of an earlier version, which names no project, is believed inside its destination's folder only.
// Only then, and only for what the watcher lists, does its download go and its record, for where it
// stands, come; nothing else is touched.
TEST(UnfinishedFilings, AFilingIsTakenForFiledOnlyWhereItsBytesStand) {
    TempHome home;
    const QString downloads = home.downloads();
    const QString documents = home.documents();
    const QString job = home.path() + "/Projects/Job";
    const QString project = job + "/03_Audio";
    const QString promo = home.path() + "/Projects/Promo/03_Audio";
    // How a row's destination is written, and which record the history holds of its download.
    enum class Record { none, own, anotherFilings };
    const struct Row {
        const char* label;
        QByteArray bytes;  // of the download where it lay; empty: gone
        QString source;    // in Downloads unless given
        std::function<void(const QString& destination)> beforeTheStart;
        std::optional<QString> filedAt;  // below the project, where the next start finds it filed
        bool folderRenamed = false;      // its destination's folder renamed aside since
        QString writtenAs;               // its destination as its entry names it; empty: where it went
        bool earlierVersion = false;     // its entry names no project
        // Its own names a copy of its bytes in the project (re-filed), another filing's one in Promo.
        Record record = Record::none;
    } rows[] = {
        {"its bytes at its destination", "take", {}, [](const QString& d) { writeFile(d, "take"); }, "a.wav"},
        {"another take of its size at its destination", "take", {}, [](const QString& d) { writeFile(d, "tape"); }, {}},
        {"nothing at its destination", "take", {}, {}, {}},
        {"its bytes in the folder its destination's was renamed to", "take", {}, [](const QString& d) { writeFile(d, "take"); },
         "Takes d old/d.wav", true},
        {"gone, something new at its destination", {}, {}, [](const QString& d) { writeFile(d, "take"); }, "e.wav"},
        {"outside every watched folder, its bytes at its destination", "take", documents + "/f.wav",
         [](const QString& d) { writeFile(d, "take"); }, {}},
        {"its bytes in another project, where another filing's record of its download says it went", "take", {}, {}, {},
         false, {}, false, Record::anotherFilings},
        {"its bytes where its own record says it went in its project", "take", {}, {}, "Music/h.wav", false, {}, false,
         Record::own},
        {"its bytes at a destination through \"..\" out of its project", "take", {},
         [&](const QString&) { writeFile(promo + "/i.wav", "take"); }, {}, false, job + "/03_Audio/../../Promo/03_Audio/i.wav"},
        {"its bytes at a destination in another project", "take", {}, [&](const QString&) { writeFile(promo + "/j.wav", "take"); },
         {}, false, promo + "/j.wav"},
        {"an earlier version's entry, its bytes at its destination", "take", {}, [](const QString& d) { writeFile(d, "take"); },
         "k.wav", false, {}, true},
        {"an earlier version's entry, its bytes in the folder its destination's was renamed to", "take", {},
         [](const QString& d) { writeFile(d, "take"); }, {}, true, {}, true},
    };
    QDir().mkpath(project);
    const auto projectId = StagedWriteJournal::folderIdOf(job);
    ASSERT_TRUE(projectId);
    OrderedJson stored = OrderedJson::array();
    QList<HistoryItem> history;
    QHash<QUuid, int> rowOf;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const Row& row = rows[i];
        const QString name = QString(QChar('a' + i)) + ".wav";
        const QString source = row.source.isEmpty() ? downloads + "/" + name : row.source;
        if (!row.bytes.isEmpty()) writeFile(source, row.bytes);
        const QString destination = (row.folderRenamed ? project + "/Takes " + QChar('a' + i) + "/" : project + "/") + name;
        QDir().mkpath(QFileInfo(destination).path());
        DownloadItem item = itemAt(source);
        item.targetPath = destination;
        const QUuid id = newUuid(), recordId = newUuid();
        rowOf.insert(id, i);
        OrderedJson entry{{"id", toStd(uuidToString(id))}, {"source", toStd(source)}, {"device", "0"}, {"inode", "0"},
                          {"destination", toStd(row.writtenAs.isEmpty() ? destination : row.writtenAs)},
                          {"destinationDevice", "0"}, {"destinationInode", "0"},
                          {"note", OrderedJson::parse(ProcessingHistoryManager::placementNote(item, now(), recordId).toStdString())}};
        if (!row.earlierVersion) {
            entry["project"] = toStd(job);
            entry["projectDevice"] = std::to_string(projectId->device);
            entry["projectInode"] = std::to_string(projectId->inode);
        }
        stored.push_back(entry);
        if (row.record != Record::none) {
            const QString filed = writeFile((row.record == Record::own ? project + "/Music/" : promo + "/") + name, row.bytes);
            HistoryItem record;
            record.id = row.record == Record::own ? recordId : newUuid();
            record.filename = name;
            record.sourcePath = source;
            record.destinationPath = filed;
            record.targetProject = row.record == Record::own ? "Job" : "Promo";
            history.append(record);
        }
        if (row.beforeTheStart) row.beforeTheStart(destination);
        if (row.folderRenamed) ASSERT_TRUE(QDir().rename(QFileInfo(destination).path(), QFileInfo(destination).path() + " old"));
    }
    writeFile(home.appSupport() + "/" + UnfinishedFilings::kFileName, QByteArray::fromStdString(stored.dump(2)));

    const QList<UnfinishedFilings::Filing> earlier = UnfinishedFilings(home.appSupport()).takeEarlier();
    ASSERT_EQ(earlier.size(), qsizetype(std::size(rows)));
    QStringList recorded;
    for (const QByteArray& note : UnfinishedFilings::finishFiled(earlier, {downloads}, history))
        recorded.append(QString::fromStdString(Json::parse(note.toStdString())["placed"]["destinationPath"].get<std::string>()));
    QStringList filed;
    for (const UnfinishedFilings::Filing& filing : earlier) {
        const Row& row = rows[rowOf.value(filing.id)];
        SCOPED_TRACE(row.label);
        if (row.filedAt) filed.append(QDir::cleanPath(project + "/" + *row.filedAt));
        if (!row.bytes.isEmpty()) EXPECT_EQ(QFileInfo::exists(filing.source), !row.filedAt) << "its download";
        if (!row.bytes.isEmpty() && !row.filedAt) EXPECT_EQ(readFile(filing.source), row.bytes);
    }
    recorded.sort();
    filed.sort();
    EXPECT_EQ(recorded, filed);
    EXPECT_TRUE(QDir(downloads).entryList(QDir::Hidden | QDir::Files).filter(".kestrune-").isEmpty());
    for (const QString& name : QDir(promo).entryList(QDir::Files)) EXPECT_EQ(readFile(promo + "/" + name), "take") << name.toStdString();
}

// Where a filing goes is on disk before its move, in a file of its own that the next start reads
// back with the list; it goes once the filing ends, and one a filing no longer listed left behind
// goes at the next start.
TEST(UnfinishedFilings, WhereAFilingGoesIsKeptUntilItEnds) {
    TempHome home;
    const QString downloads = home.downloads();
    const QString destination = home.path() + "/Projects/Job/03_Audio/take.wav";
    const DownloadItem item = itemAt(writeFile(downloads + "/take.wav", "take"));
    const DownloadItem other = itemAt(writeFile(downloads + "/other.wav", "other"));
    const QString folder = home.appSupport() + "/" + UnfinishedFilings::kDestinationsFolder;
    const QString leftOver = writeFile(folder + "/" + uuidToString(newUuid()) + ".json", "{}");
    const auto destinations = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden); };
    {
        UnfinishedFilings filings(home.appSupport());
        EXPECT_FALSE(QFileInfo::exists(leftOver)) << "a destination of a filing no longer listed";
        filings.approved({item, other});
        const QString job = home.path() + "/Projects/Job";
        filings.filingTo(item.id, destination, job, ProcessingHistoryManager::placementNote(item, now()));
        filings.filingTo(other.id, destination + "2", job, ProcessingHistoryManager::placementNote(other, now()));
        filings.waitForEntry(item.id);
        filings.waitForEntry(other.id);
        EXPECT_EQ(destinations().size(), 2);
        filings.ended(other.id);
        ASSERT_TRUE(filings.flush(QDeadlineTimer(5000)));
        EXPECT_EQ(destinations(), QStringList{uuidToString(item.id) + ".json"});
    }
    const QList<UnfinishedFilings::Filing> earlier = UnfinishedFilings(home.appSupport()).takeEarlier();
    ASSERT_EQ(earlier.size(), 1);
    EXPECT_EQ(earlier.front().destination, destination);
    EXPECT_EQ(earlier.front().project, home.path() + "/Projects/Job");
    EXPECT_FALSE(earlier.front().note.isEmpty());
}

// A download approved on a USB disk and left to the next start: the disk plugged in again may come
// back under another number. Where the disk numbers its items anew at each mount (a FUSE driver's,
// FAT's), the download at its name is offered; on a disk whose numbers last, another number is
// another file.
TEST(UnfinishedFilings, ADiskPluggedInAgainUnderAnotherNumberStillHoldsItsDownload) {
    QTemporaryDir dir;
    NoLinkMount usb;
    if (usb.path().isEmpty()) GTEST_SKIP() << usb.unavailable().toStdString();
    const QString onUsb = writeFile(usb.path() + "/Downloads/take.wav", "bytes");
    const QString onHome = writeFile(dir.path() + "/Downloads/take.wav", "bytes");
    OrderedJson stored = OrderedJson::array();
    QHash<QUuid, bool> offered;
    for (const auto& [source, expected] : {std::pair{onUsb, true}, std::pair{onHome, false}}) {
        const auto now = StagedWriteJournal::itemIdOf(QFile::encodeName(source));
        ASSERT_TRUE(now);
        const QUuid id = newUuid();
        offered.insert(id, expected);
        // As it was read before the disk went: the same item under the device number it had then.
        stored.push_back(OrderedJson{{"id", toStd(uuidToString(id))},
                                     {"source", toStd(source)},
                                     {"device", std::to_string(now->device + 1)},
                                     {"inode", std::to_string(now->inode)}});
    }
    writeFile(dir.path() + "/" + UnfinishedFilings::kFileName, QByteArray::fromStdString(stored.dump(2)));
    UnfinishedFilings next(dir.path());
    const QList<UnfinishedFilings::Filing> earlier = next.takeEarlier();
    ASSERT_EQ(earlier.size(), 2);
    for (const UnfinishedFilings::Filing& filing : earlier) {
        SCOPED_TRACE(filing.source.toStdString());
        EXPECT_NE(filing.sourceIdentity, UnfinishedFilings::Identity{}) << "read as not read";
        EXPECT_EQ(UnfinishedFilings::isLeftBehind(filing, {usb.path() + "/Downloads", dir.path() + "/Downloads"}),
                  offered.value(filing.id));
    }
}

}  // namespace
}  // namespace kestrune::test
