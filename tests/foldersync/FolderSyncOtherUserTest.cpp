#include "FolderSyncWatcherFixture.h"

#include "foldersync/FileKey.h"
#include "platform/FileSystem.h"

#include "support/TempHome.h"
#include "support/QtPrinters.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace kestrune::test {
namespace {

constexpr int kNobody = 65534;

// A system tool by its full path: nobody cannot reach the tools installed for root alone.
QString tool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name),
                                          {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// Commands run as the account nobody: another user of a folder shared on this machine.
QStringList asNobody(QStringList command) {
    command[0] = tool(qPrintable(command[0]));
    return QStringList{QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                       QStringLiteral("--clear-groups"), QStringLiteral("--")} +
           command;
}

// Empty when this process can act as nobody; otherwise why not.
QString otherUserUnavailable() {
    if (::geteuid() != 0) return QStringLiteral("switching to another user needs root");
    for (const char* name : {"setpriv", "python3", "ln", "cp"})
        if (tool(name).isEmpty()) return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(name));
    if (QProcess::execute(tool("setpriv"), asNobody({QStringLiteral("true")})) != 0)
        return QStringLiteral("setpriv cannot switch to user %1 here").arg(kNobody);
    return {};
}

bool runAsNobody(const QStringList& command) {
    return QProcess::execute(tool("setpriv"), asNobody(command)) == 0;
}

bool pythonAsNobody(const char* script, const QStringList& arguments) {
    return runAsNobody(QStringList{QStringLiteral("python3"), QStringLiteral("-c"), QString::fromLatin1(script)} +
                       arguments);
}

constexpr char kWriteFile[] = "import sys; open(sys.argv[1], 'wb').write(b'f' * int(sys.argv[2]))";
// Written unnamed, then given its name complete: linkat through /proc, as unprivileged tools do.
constexpr char kTmpfileThenLink[] = R"(
import os, sys
fd = os.open(sys.argv[1], os.O_TMPFILE | os.O_WRONLY, 0o644)
os.write(fd, b'f' * int(sys.argv[3]))
proc = os.open('/proc/self/fd', os.O_RDONLY | os.O_DIRECTORY)
os.link(str(fd), sys.argv[2], src_dir_fd=proc)
os.close(fd)
)";
constexpr char kWriteThenRename[] = R"(
import os, sys
open(sys.argv[1], 'wb').write(b'f' * int(sys.argv[3]))
os.rename(sys.argv[1], sys.argv[2])
)";
// A copy that goes on as the test says: each line of its input writes one more part.
constexpr char kSlowCopy[] = R"(
import sys
with open(sys.argv[1], 'wb') as out:
    for line in sys.stdin:
        out.write(b'p' * 65536)
        out.flush()
)";

// A writer that takes one step a line, tab-separated, and answers each with "ok": "open <handle>
// <path>", "write <handle>" (64 KiB more), "close <handle>", "close all" (one right after the
// other), "rename <from> <to>".
constexpr char kStepWriter[] = R"(
import os, sys
handles = {}
for line in sys.stdin:
    step, *arguments = line.rstrip('\n').split('\t')
    if step == 'open':
        handles[arguments[0]] = os.open(arguments[1], os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    elif step == 'write':
        os.write(handles[arguments[0]], b'p' * 65536)
    elif step == 'close':
        os.close(handles.pop(arguments[0]))
    elif step == 'close all':
        for handle in handles.values():
            os.close(handle)
        handles.clear()
    elif step == 'rename':
        os.rename(arguments[0], arguments[1])
    print('ok', flush=True)
)";

class StepWriter {
public:
    StepWriter() {
        m_process.start(tool("setpriv"), asNobody({QStringLiteral("python3"), QStringLiteral("-c"),
                                                   QString::fromLatin1(kStepWriter)}));
    }
    ~StepWriter() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) m_process.kill();
    }
    // The steps, one after the other, each done before the next.
    bool run(const QList<QStringList>& steps) {
        for (const QStringList& step : steps) {
            m_process.write(step.join(u'\t').toUtf8() + '\n');
            if (!waitFor([this] { return m_process.canReadLine(); }) || m_process.readLine() != "ok\n") return false;
        }
        return true;
    }

private:
    QProcess m_process;
};

// The writer probe as a user without the right to take leases on others' files sees it.
FileWriters withoutLeaseRights(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid != ::geteuid())
        return FileWriters::unknown;
    return FileSystem::writers(path);
}

class FolderSyncOtherUserTest : public FolderSyncWatcherTest {
protected:
    void SetUp() override {
        FolderSyncWatcherTest::SetUp();
        if (const QString reason = otherUserUnavailable(); !reason.isEmpty()) GTEST_SKIP() << reason.toStdString();
        // nobody reaches the folders and writes into them.
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        root = dir.path() + "/Shared";
        staging = dir.path() + "/Staging";
        for (const QString& folder : {root, staging}) {
            QDir().mkpath(folder);
            ::chmod(QFile::encodeName(folder).constData(), 0777);
        }
    }

    void makeWatcherWithStallLimit(int quietMs) {
        FolderSyncWatcher::Timings timings{150, 100, 150};
        timings.quietMs = quietMs;
        makeWatcher(timings, withoutLeaseRights);
    }

    // The last status of the sync.
    FolderSyncStatus lastStatus(const QUuid& id) const {
        for (auto it = statuses.crbegin(); it != statuses.crend(); ++it)
            if (it->first == id) return it->second;
        return FolderSyncStatus::idle();
    }

    QString root;
    QString staging;
};

// Another user's file that appears whole is sent once its looks hold still: no writer was seen,
// so no close is awaited, and the stall limit plays no part.
TEST_F(FolderSyncOtherUserTest, AFinishedFileThatAppearsWholeIsSent) {
    makeWatcherWithStallLimit(600'000);
    const FolderSync sync = addSync(root);
    start(sync);

    constexpr int kSize = 96 * 1024;
    const QString size = QString::number(kSize);
    const struct {
        const char* name;
        std::function<bool(const QString& source, const QString& target)> place;
    } ways[] = {
        {"hard link.mov", [](const QString& source, const QString& target) {
             return runAsNobody({QStringLiteral("ln"), source, target});
         }},
        {"cp -l.wav", [](const QString& source, const QString& target) {
             return runAsNobody({QStringLiteral("cp"), QStringLiteral("-l"), source, target});
         }},
        {"unnamed then linked.mp4", [this, size](const QString&, const QString& target) {
             return pythonAsNobody(kTmpfileThenLink, {root, target, size});
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const QString source = staging + "/" + way.name;
        const QString target = root + "/" + way.name;
        ASSERT_TRUE(pythonAsNobody(kWriteFile, {source, size}));
        ASSERT_TRUE(way.place(source, target));
        ASSERT_TRUE(waitFor([&] { return !jobsWith(target).isEmpty(); })) << "never sent";
        quietPeriod();
        ASSERT_EQ(jobsWith(target).size(), 1);
        const JobRequest job = jobsWith(target).first();
        EXPECT_EQ(QFileInfo(target).size(), kSize);
        EXPECT_EQ(job.pendingHashes[job.files.indexOf(target)], fileKey(target));
    }
}

// Whatever the watcher thought of a file before, a forced pass judges what is on disk now: a file
// found there whose writer cannot be asked is sent once it stood still for the stall limit.
TEST_F(FolderSyncOtherUserTest, AForcedPassSendsAFileLinkedInByAnotherUser) {
    constexpr int kStallLimitMs = 1500;
    makeWatcherWithStallLimit(kStallLimitMs);
    const FolderSync sync = addSync(root);
    start(sync);
    const QString target = root + "/linked.mov";
    ASSERT_TRUE(pythonAsNobody(kWriteFile, {staging + "/linked.mov", "4096"}));
    ASSERT_TRUE(runAsNobody({QStringLiteral("ln"), staging + "/linked.mov", target}));
    quietPeriod();

    bool done = false;
    const qsizetype before = jobs().size();
    watcher->forceFullSync(sync, [&done] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(waitFor([&] { return jobs().size() > before; })) << "the forced pass never sent it";
    quietPeriod();
    ASSERT_EQ(jobs().size(), before + 1);
    EXPECT_EQ(jobs().last().files, QStringList{target});
    EXPECT_EQ(jobs().last().pendingHashes, QStringList{fileKey(target)});
}

// Another user's copy that was running when the watch began and stalls past the stall limit with
// the file open: it was seen writing, so it waits for its close and is sent once, complete, also
// when the sync's row is edited or "Sync now" runs while it stalls.
TEST_F(FolderSyncOtherUserTest, ACopyRunningAtWatchStartThatStallsIsSentOnceComplete) {
    constexpr int kStallLimitMs = 1500;
    makeWatcherWithStallLimit(kStallLimitMs);
    enum class DuringStall { nothing, rowEdited, forcedPass };
    const struct {
        const char* name;
        DuringStall during;
    } cases[] = {{"stalled.mov", DuringStall::nothing},
                 {"edited.mov", DuringStall::rowEdited},
                 {"synced now.mov", DuringStall::forcedPass}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own, so that the other row's file has no say in its statuses.
        const QString folder = root + "/" + QFileInfo(QString::fromLatin1(c.name)).baseName();
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0777);
        const QString path = folder + "/" + c.name;
        QProcess copy;
        copy.start(tool("setpriv"), asNobody({QStringLiteral("python3"), QStringLiteral("-c"),
                                                        QString::fromLatin1(kSlowCopy), path}));
        ASSERT_TRUE(copy.waitForStarted());
        copy.write("part\n");
        ASSERT_TRUE(waitFor([&] { return QFileInfo(path).size() == 65536; }));

        FolderSync sync = addSync(folder);
        start(sync);
        copy.write("part\n");
        ASSERT_TRUE(waitFor([&] { return QFileInfo(path).size() == 2 * 65536; }));
        quietPeriod(500);
        if (c.during == DuringStall::rowEdited) {
            // Its watch is made anew.
            sync.premiereBinRoot = QStringLiteral("Day 2");
            settings->update([sync](Config& config) { config.folderSyncs.last() = sync; });
            watcher->restartSync(sync);
        } else if (c.during == DuringStall::forcedPass) {
            bool done = false;
            watcher->forceFullSync(sync, [&done] { done = true; });
            ASSERT_TRUE(waitFor([&] { return done; }));
        }
        quietPeriod(kStallLimitMs + 1000);
        EXPECT_TRUE(jobsWith(path).isEmpty()) << "sent half-written";
        const FolderSyncStatus waiting = lastStatus(sync.id);
        EXPECT_EQ(waiting.kind, FolderSyncStatus::Kind::waiting);
        EXPECT_EQ(waiting.currentFile, QString::fromLatin1(c.name)) << "the status names the file that waits";

        copy.write("part\n");
        copy.closeWriteChannel();
        ASSERT_TRUE(copy.waitForFinished());
        ASSERT_TRUE(waitFor([&] { return !jobsWith(path).isEmpty(); }));
        quietPeriod();
        ASSERT_EQ(jobsWith(path).size(), 1);
        EXPECT_EQ(jobsWith(path).first().pendingHashes, QStringList{fileKey(path)});
        EXPECT_EQ(QFileInfo(path).size(), 3 * 65536);
        watcher->stopWatching(sync.id);
    }
}

// Another user's writers stalled half-way with the file open: each file is sent once, complete.
// A write with no close since, or a close while other handles the watch saw opened stay open,
// holds a file past any quiet period. A handle the watch could not count (opened in the same
// instant as another, whose two opens the kernel folds into one, or opened before the file was
// renamed in) is guarded by the quiet period that follows every let-go: its next write is seen.
TEST_F(FolderSyncOtherUserTest, FilesWithAWriterStillAtWorkAreSentOnceComplete) {
    constexpr int kQuietMs = 3000;
    FolderSyncWatcher::Timings timings{150, 100, 150};
    timings.quietMs = kQuietMs;
    timings.openHandlesMs = 8000;
    makeWatcher(timings, withoutLeaseRights);
    const FolderSync sync = addSync(root);
    start(sync);
    const auto at = [this](const char* name) { return root + "/" + name; };
    constexpr int kPastTheQuietPeriod = kQuietMs + 1000;
    constexpr int kWithinTheQuietPeriod = 800;
    const struct {
        const char* name;
        QList<QStringList> start;  // leaves root/name half-written, handle "w" open
        int stallMs;
        qint64 size;  // once w wrote the rest and every handle closed
    } cases[] = {
        {"second handle.mov",
         {{"open", "v", at("second handle.mov")},
          {"write", "v"},
          {"open", "w", at("second handle.mov")},
          {"write", "w"},
          {"close", "v"}},
         kPastTheQuietPeriod, 3 * 65536},
        {"two handles at once.mov",
         {{"open", "v", at("two handles at once.mov")},
          {"open", "w", at("two handles at once.mov")},
          {"write", "v"},
          {"write", "w"},
          {"close", "v"}},
         kWithinTheQuietPeriod, 3 * 65536},
        {"from a part name.mov",
         {{"open", "w", at("from a part name.mov.part")},
          {"write", "w"},
          {"rename", at("from a part name.mov.part"), at("from a part name.mov")}},
         kPastTheQuietPeriod, 2 * 65536},
        {"from outside.mov",
         {{"open", "w", staging + "/from outside.mov.part"},
          {"write", "w"},
          {"rename", staging + "/from outside.mov.part", at("from outside.mov")}},
         kWithinTheQuietPeriod, 2 * 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = at(c.name);
        StepWriter writer;
        ASSERT_TRUE(writer.run(c.start));
        quietPeriod(c.stallMs);
        EXPECT_TRUE(jobsWith(path).isEmpty()) << "sent half-written";
        ASSERT_TRUE(writer.run({{"write", "w"}, {"close all"}}));
        ASSERT_TRUE(waitFor([&] { return !jobsWith(path).isEmpty(); }));
        quietPeriod();
        ASSERT_EQ(jobsWith(path).size(), 1);
        EXPECT_EQ(QFileInfo(path).size(), c.size);
        EXPECT_EQ(jobsWith(path).first().pendingHashes, QStringList{fileKey(path)});
    }

    // Two handles closed in the same instant may reach the watch as one close, and the count of
    // open handles never comes down: the file is sent once that wait is over.
    const QString path = at("closed together.mov");
    StepWriter writer;
    ASSERT_TRUE(writer.run({{"open", "v", path}, {"write", "v"}, {"open", "w", path}, {"write", "w"}, {"close all"}}));
    ASSERT_TRUE(waitFor([&] { return !jobsWith(path).isEmpty(); }, timings.openHandlesMs + kDefaultWaitMs));
    quietPeriod();
    ASSERT_EQ(jobsWith(path).size(), 1);
    EXPECT_EQ(jobsWith(path).first().pendingHashes, QStringList{fileKey(path)});
}

// A finished file renamed into the folder, from outside or from a part name inside: a handle on it
// may have gone unseen, so it is sent once it held still for the quiet period, as one found by a
// walk is.
TEST_F(FolderSyncOtherUserTest, AFileRenamedIntoPlaceSettlesByTheQuietPeriod) {
    constexpr int kQuietMs = 1500;
    makeWatcherWithStallLimit(kQuietMs);
    const FolderSync sync = addSync(root);
    start(sync);
    const struct {
        const char* name;
        QString partName;
    } cases[] = {{"moved in.mov", staging + "/moved in.mov.part"}, {"renamed.mov", root + "/renamed.mov.part"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = root + "/" + c.name;
        QElapsedTimer sinceRename;
        ASSERT_TRUE(pythonAsNobody(kWriteThenRename, {c.partName, target, "4096"}));
        sinceRename.start();
        ASSERT_TRUE(waitFor([&] { return !jobsWith(target).isEmpty(); }));
        EXPECT_GE(sinceRename.elapsed(), kQuietMs);
        quietPeriod();
        ASSERT_EQ(jobsWith(target).size(), 1);
        EXPECT_EQ(jobsWith(target).first().pendingHashes, QStringList{fileKey(target)});
    }
}

}  // namespace
}  // namespace kestrune::test
