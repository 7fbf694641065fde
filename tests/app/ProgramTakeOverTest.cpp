#include "ProgramHandOverFixture.h"

#include "app/AppState.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "core/FolderOwnership.h"
#include "intake/UnfinishedFilings.h"
#include "platform/ExtendedAttributes.h"
#include "platform/Paths.h"
#include "projects/TemplateDeployer.h"

#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <unistd.h>

namespace kestrune::test {
namespace {

constexpr char kExtraOrigin[] = "https://www.soundstripe.com/songs/2";

QString finderActionPath() { return QFileInfo(programPath()).path() + "/kestrune-finder-action"; }

bool isStopped(pid_t pid) {
    return QString::fromLatin1(readFile(QStringLiteral("/proc/%1/stat").arg(pid))).section(u')', 1).trimmed().startsWith(u'T');
}

QString ownershipEvent(bool waiting, const QProcess& program) {
    return QStringLiteral("%1 %2\n").arg(waiting ? "waiting-for-folders" : "owns-folders").arg(program.processId());
}

// ---- the take-over ------------------------------------------------------------------------------

// The program a new start finds holding the folders, and how it goes.
enum class Before {
    quitting,           // in its quit (held there until the download below has landed)
    hungThenKilled,     // stopped (SIGSTOP), then killed
    hungThenContinued,  // stopped, then continued and told to quit
    threeStarts,        // in its quit, with two new starts 50 ms apart: one stays
};

const char* const kTakeOverWriterNames[] = {"fileSameDisk", "fileAcrossDisks", "folderAcrossDisks", "archive", "refiling", "cardOffload"};
const char* const kBeforeNames[] = {"quitting", "hungThenKilled", "hungThenContinued", "threeStarts"};

struct TakeOverRow {
    Writer writer;
    Before before;
};

std::string takeOverRowName(const ::testing::TestParamInfo<TakeOverRow>& info) {
    return std::string(kTakeOverWriterNames[int(info.param.writer)]) + "_" + kBeforeNames[int(info.param.before)];
}

// Where a take-over left a download that came while the new start waited.
class TakeOverChecks : public ProgramHandOverFixture {
protected:
    // Copies of the download outside Downloads and hidden names: where it was filed.
    int filedCopies(const QString& name) const {
        int copies = 0;
        // The project may lie on a disk of its own, outside the home.
        QStringList roots{home.path()};
        if (!destination().startsWith(home.path() + "/")) roots << destination();
        for (const QString& root : roots)
            for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
                const QString path = it.next();
                if (QFileInfo(path).fileName() == name && !path.startsWith(downloads + "/")) ++copies;
            }
        return copies;
    }
    int recordsNamed(const QString& name) const { return historyRecordsNamed(home.appSupport(), name); }
    // A download that finishes while a new start waits: it is neither looked at nor offered then.
    QString dropExtra() {
        const QString extra = QStringLiteral("extra.wav");
        const QString staged = writeFile(home.path() + "/staging/" + extra, randomBytes(256 << 10, 99));
        EXPECT_EQ(ExtendedAttributes::write(staged, ExtendedAttributes::kOriginUrl, kExtraOrigin), 0);
        EXPECT_TRUE(QFile::rename(staged, downloads + "/" + extra));
        return extra;
    }
    // Offered once by the program that took over, and filed once with one record.
    void expectExtraFiledOnce(const QString& extra) {
        EXPECT_TRUE(test::waitFor([&] { return filedCopies(extra) > 0 && recordsNamed(extra) > 0; }, 3 * kProgramStartMs))
            << "what came during the wait was never filed; " << describe();
        EXPECT_EQ(events().count("queued " + extra + "\n"), 1) << describe();
        EXPECT_EQ(filedCopies(extra), 1);
        EXPECT_EQ(recordsNamed(extra), 1);
    }
};

class ProgramTakeOverTest : public TakeOverChecks, public ::testing::WithParamInterface<TakeOverRow> {};

// A new start while the program before it still holds the user's folders, during each writer's
// work: it waits (a download that finishes meanwhile is neither looked at nor offered), and once
// that program is gone, however it went, it takes over whole: the writer's item is filed once
// with one record, the download that came meanwhile is offered once and filed once with one
// record, and the file manager's "deploy folder structure" reaches it for the rest of its run.
TEST_P(ProgramTakeOverTest, TheNextStartTakesOverWhole) {
    const TakeOverRow row = GetParam();
    SCOPED_TRACE(std::string(nameOf(row.writer)) + ", " + kBeforeNames[int(row.before)]);
    ASSERT_TRUE(prepare(row.writer, false, true));
    QProcess ending;
    const std::optional<qint64> startMs = start(ending);
    ASSERT_TRUE(startMs.has_value());
    begin();
    ASSERT_TRUE(waitFor(Moment::duringCopy)) << "the copy never began; " << describe();

    const pid_t endingPid = pid_t(ending.processId());
    const bool inItsQuit = row.before == Before::quitting || row.before == Before::threeStarts;
    if (inItsQuit) {
        ::kill(endingPid, SIGTERM);
        // Held once it no longer answers a new start nor the editors, so that the new one meets it
        // still ending and serves the editors itself.
        const QString answering = SingleInstance::serverName(Paths::applicationSupport());
        const auto serving = [&] {
            const int fd = connectToProgram(port);
            if (fd >= 0) ::close(fd);
            return fd >= 0;
        };
        ASSERT_TRUE(test::waitFor([&] { return !QFileInfo::exists(answering) && !serving(); }, kProgramStartMs))
            << "its quit never began";
    }
    ::kill(endingPid, SIGSTOP);
    ASSERT_TRUE(test::waitFor([&] { return isStopped(endingPid); })) << "it ended before the new start";

    QProcess second;
    launch(second);
    QProcess third;
    QProcess* stays = &second;
    if (row.before == Before::threeStarts) {
        QThread::msleep(50);
        launch(third);
        // Whichever of the two claims the program first stays; the other shows it and steps aside.
        ASSERT_TRUE(test::waitFor([&] { return second.state() == QProcess::NotRunning || third.state() == QProcess::NotRunning; },
                                  kProgramStartMs))
            << "neither stepped aside";
        QProcess& left = second.state() == QProcess::NotRunning ? second : third;
        if (&left == &second) stays = &third;
        EXPECT_EQ(left.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(left.exitCode(), 0) << "the start that steps aside shows the other one";
    }
    QProcess& next = *stays;
    ASSERT_TRUE(test::waitFor([&] { return events().contains(ownershipEvent(true, next)); }, kProgramStartMs))
        << "the new start does not wait; " << describe();

    // A download finishes while it waits.
    const QString extra = QStringLiteral("extra.wav");
    if (writer == Writer::archive) {
        // That Downloads keeps no origin: the browser extension tells the new start of it, as it
        // answers at once once the last program stopped answering in its quit.
        ASSERT_TRUE(test::waitFor([&] {
            const int extension = connectToProgram(port);
            if (extension < 0) return false;
            const auto told = exchange(extension, "POST", "/stock-metadata", R"({"filename":"extra.wav","title":"Extra"})");
            ::close(extension);
            return told && told->status == 200;
        }, kProgramStartMs)) << "the new start never answered the browser";
    }
    ASSERT_EQ(dropExtra(), extra);

    switch (row.before) {
    case Before::quitting:
    case Before::threeStarts: ::kill(endingPid, SIGCONT); break;
    case Before::hungThenKilled: ::kill(endingPid, SIGKILL); break;
    case Before::hungThenContinued:
        ::kill(endingPid, SIGCONT);
        ::kill(endingPid, SIGTERM);
        break;
    }
    EXPECT_TRUE(endsWithin(ending, onThisMachine(kQuitBoundMs, *startMs)));
    ASSERT_TRUE(test::waitFor([&] { return events().contains(ownershipEvent(false, next)); }, kProgramStartMs))
        << "never took over; " << describe();

    EXPECT_TRUE(settled(3 * kProgramStartMs)) << "not filed; " << describe();
    expectFiledOnceAndWhole();
    expectExtraFiledOnce(extra);

    // The file manager's action reaches the program that took over.
    const QString film = home.path() + "/Film";
    QDir().mkpath(film);
    QProcess action;
    QProcessEnvironment environment = programEnvironment(port);
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
    action.setProcessEnvironment(environment);
    action.setProcessChannelMode(QProcess::MergedChannels);
    action.start(finderActionPath(), {"--current", film});
    ASSERT_TRUE(action.waitForFinished(kProgramStartMs));
    EXPECT_EQ(action.exitCode(), 0) << action.readAll().toStdString();
    EXPECT_TRUE(QFileInfo(film + "/" + TemplateDeployer::standardTemplate().first().name).isDir());

    ::kill(pid_t(next.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(next, onThisMachine(kQuitBoundMs, *startMs)));
}

INSTANTIATE_TEST_SUITE_P(Writers, ProgramTakeOverTest,
                         ::testing::Values(TakeOverRow{Writer::fileAcrossDisks, Before::hungThenContinued},
                                           TakeOverRow{Writer::folderAcrossDisks, Before::hungThenKilled},
                                           TakeOverRow{Writer::archive, Before::quitting},
                                           TakeOverRow{Writer::refiling, Before::threeStarts},
                                           TakeOverRow{Writer::cardOffload, Before::hungThenKilled}),
                         takeOverRowName);

// ---- the lock file swapped while a program runs ------------------------------------------------

enum class LockFileFate { deleted, replacedByAFolder, cannotBeOpened };

std::string fateName(const ::testing::TestParamInfo<LockFileFate>& info) {
    switch (info.param) {
    case LockFileFate::deleted: return "Deleted";
    case LockFileFate::replacedByAFolder: return "ReplacedByAFolder";
    case LockFileFate::cannotBeOpened: return "CannotBeOpened";
    }
    return "";
}

class ProgramFolderLockTest : public ::testing::TestWithParam<LockFileFate> {
protected:
    void SetUp() override { ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first"; }
    void launch(QProcess& program) {
        QProcessEnvironment environment = programEnvironment(port);
        environment.insert("KESTRUNE_TEST_EVENT_LOG", events);
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.start(programPath(), {});
    }
    bool logged(const QString& line) const { return QString::fromUtf8(readFile(events)).contains(line); }

    TempHome home;
    quint16 port = freePort();
    QString events = home.path() + "/events.log";
};

// Whatever becomes of the lock file while a program runs, a start beside it (here while it does not
// answer) never owns the user's folders too: it waits, and takes over once that program is gone.
TEST_P(ProgramFolderLockTest, NeverTwoOwners) {
    QProcess owner;
    launch(owner);
    ASSERT_TRUE(test::waitFor([&] { return logged(ownershipEvent(false, owner)); }, kProgramStartMs));
    const QString lockFile = home.appSupport() + "/" + FolderOwnership::kFileName;
    ASSERT_TRUE(QFile::remove(lockFile));
    if (GetParam() == LockFileFate::replacedByAFolder) ASSERT_TRUE(QDir().mkpath(lockFile));
    if (GetParam() == LockFileFate::cannotBeOpened)
        ASSERT_EQ(::symlink(FolderOwnership::kFileName, QFile::encodeName(lockFile).constData()), 0);
    const pid_t ownerPid = pid_t(owner.processId());
    ::kill(ownerPid, SIGSTOP);
    ASSERT_TRUE(test::waitFor([&] { return isStopped(ownerPid); }));

    QProcess next;
    launch(next);
    ASSERT_TRUE(test::waitFor([&] { return logged(ownershipEvent(true, next)) || logged(ownershipEvent(false, next)); },
                              kProgramStartMs));
    EXPECT_TRUE(logged(ownershipEvent(true, next)));
    EXPECT_FALSE(test::waitFor([&] { return logged(ownershipEvent(false, next)); }, 5 * FolderOwnership::kPollMs))
        << "two owners";

    ::kill(ownerPid, SIGKILL);
    EXPECT_TRUE(endsWithin(owner, kProgramStartMs));
    EXPECT_TRUE(test::waitFor([&] { return logged(ownershipEvent(false, next)); }, kProgramStartMs)) << "never took over";
    ::kill(pid_t(next.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(next, kProgramStartMs + kQuitBoundMs));
}

INSTANTIATE_TEST_SUITE_P(Fates, ProgramFolderLockTest,
                         ::testing::Values(LockFileFate::deleted, LockFileFate::replacedByAFolder, LockFileFate::cannotBeOpened),
                         fateName);

// ---- the user's folders, whatever becomes of the settings folder --------------------------------

// What becomes of the first program's settings folder while it runs, before a folder download
// comes, or which one the new start has.
enum class SettingsFolder {
    deleted,
    renamedAside,
    replaced,   // renamed aside, and a new one with its settings put in its place
    secondOne,  // the first program has settings and history of their own, on the same Downloads folder
};
// How the first program is while the new start waits, its folder download's copy under way.
enum class FirstProgram {
    hung,      // stopped (SIGSTOP), holding the editors' port; then continued and told to quit
    quitting,  // told to quit (with one settings folder: no longer serving, and held there a while)
};

struct OwnershipRow {
    SettingsFolder folder;
    FirstProgram first;
};

std::string ownershipRowName(const ::testing::TestParamInfo<OwnershipRow>& info) {
    const char* const folders[] = {"Deleted", "RenamedAside", "Replaced", "SecondOne"};
    return std::string(folders[int(info.param.folder)]) + (info.param.first == FirstProgram::hung ? "_Hung" : "_Quitting");
}

class ProgramOwnershipTest : public TakeOverChecks, public ::testing::WithParamInterface<OwnershipRow> {};

// However the settings folder went, or whichever one the new start has, a new start beside a
// program that copies a folder download from the same Downloads folder never owns the user's
// folders too: it waits and says so, and takes over once that program has ended. The folder
// download is filed once and whole with one record, nothing is left hidden, and a download that
// came meanwhile is offered once and filed once.
TEST_P(ProgramOwnershipTest, NeverTwoOwnersOfOneDownloadsFolder) {
    const OwnershipRow row = GetParam();
    ASSERT_TRUE(prepare(Writer::folderAcrossDisks, false, false));
    const bool ownSettings = row.folder == SettingsFolder::secondOne;
    const QString firstData = home.path() + "/Second setup";
    if (ownSettings) useDataHome(firstData);
    QProcess first;
    const std::optional<qint64> startMs = start(first);
    ASSERT_TRUE(startMs.has_value());
    const pid_t firstPid = pid_t(first.processId());

    const QString folder = home.appSupport();
    switch (row.folder) {
    case SettingsFolder::deleted: ASSERT_TRUE(QDir(folder).removeRecursively()); break;
    case SettingsFolder::renamedAside: ASSERT_TRUE(QDir().rename(folder, folder + " old")); break;
    case SettingsFolder::replaced:
        ASSERT_TRUE(QDir().rename(folder, folder + " old"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile::copy(folder + " old/config.json", folder + "/config.json");
        break;
    case SettingsFolder::secondOne: break;
    }
    QProcess next;
    const auto nextSays = [&] {
        EXPECT_TRUE(test::waitFor([&] { return events().contains(ownershipEvent(true, next)) || events().contains(ownershipEvent(false, next)); },
                                  kProgramStartMs))
            << "the new start never said whether it owns the folders";
        EXPECT_TRUE(events().contains(ownershipEvent(true, next))) << "it owned beside the first; " << describe();
    };
    if (ownSettings) {
        // A setup of its own, made from the first one's settings once they know the project, started
        // beside it.
        announceProject();
        const QString firstSettings = firstData + "/Kestrune/config.json";
        ASSERT_TRUE(test::waitFor([&] { return readFile(firstSettings).contains("\"projectRoots\":[\""); }, kProgramStartMs))
            << readFile(firstSettings).toStdString();
        useDataHome({});
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(firstSettings, folder + "/config.json"));
        launch(next);
        nextSays();
    }
    begin();
    ASSERT_TRUE(waitFor(Moment::duringCopy)) << "the copy never began; " << describe();

    if (row.first == FirstProgram::quitting && !ownSettings) {
        ::kill(firstPid, SIGTERM);
        // Held once it no longer answers a new start nor the editors, so that the new start meets it.
        const QString answering = SingleInstance::serverName(Paths::applicationSupport());
        ASSERT_TRUE(test::waitFor([&] {
            const int fd = connectToProgram(port);
            if (fd >= 0) ::close(fd);
            return fd < 0 && !QFileInfo::exists(answering);
        }, kProgramStartMs)) << "its quit never began";
    }
    if (row.first == FirstProgram::hung || !ownSettings) {
        ::kill(firstPid, SIGSTOP);
        ASSERT_TRUE(test::waitFor([&] { return isStopped(firstPid); })) << "it ended before the new start";
    }
    if (!ownSettings) {
        launch(next);
        nextSays();
    }
    EXPECT_FALSE(test::waitFor([&] { return events().contains(ownershipEvent(false, next)); }, 5 * FolderOwnership::kPollMs))
        << "two owners";
    // The editor tells the new start its project as soon as that one answers (settings that went
    // know none), and a download comes then: while it waits where it serves the editors at once.
    const auto tellProject = [&] {
        return test::waitFor([&] {
            const int panel = connectToProgram(port);
            if (panel < 0) return false;
            const auto beat = exchange(panel, "POST", "/active-project", R"({"projectPath":")" + slowProject->file.toStdString() + "\"}");
            ::close(panel);
            return beat && beat->status == 200;
        }, kProgramStartMs + AppState::kJobServerRetryMs);
    };
    QString extra;
    if (row.first == FirstProgram::quitting && !ownSettings) {
        ASSERT_TRUE(tellProject()) << "the new start does not serve the editors";
        extra = dropExtra();
    }

    if (row.first == FirstProgram::hung || !ownSettings) ::kill(firstPid, SIGCONT);
    if (row.first == FirstProgram::hung || ownSettings) ::kill(firstPid, SIGTERM);
    EXPECT_TRUE(endsWithin(first, onThisMachine(kQuitBoundMs, *startMs)));
    ASSERT_TRUE(test::waitFor([&] { return events().contains(ownershipEvent(false, next)); }, kProgramStartMs))
        << "never took over; " << describe();
    if (extra.isEmpty()) {
        ASSERT_TRUE(tellProject()) << "the new start never served the editors";
        extra = dropExtra();
    }

    EXPECT_TRUE(settled(3 * kProgramStartMs)) << "not filed; " << describe();
    expectFiledOnceAndWhole();
    expectExtraFiledOnce(extra);
    ::kill(pid_t(next.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(next, onThisMachine(kQuitBoundMs, *startMs)));
}

INSTANTIATE_TEST_SUITE_P(Folders, ProgramOwnershipTest,
                         ::testing::Values(OwnershipRow{SettingsFolder::deleted, FirstProgram::hung},
                                           OwnershipRow{SettingsFolder::deleted, FirstProgram::quitting},
                                           OwnershipRow{SettingsFolder::renamedAside, FirstProgram::hung},
                                           OwnershipRow{SettingsFolder::renamedAside, FirstProgram::quitting},
                                           OwnershipRow{SettingsFolder::replaced, FirstProgram::hung},
                                           OwnershipRow{SettingsFolder::replaced, FirstProgram::quitting},
                                           OwnershipRow{SettingsFolder::secondOne, FirstProgram::hung},
                                           OwnershipRow{SettingsFolder::secondOne, FirstProgram::quitting}),
                         ownershipRowName);

// ---- the exit status of a quit while the start clears stale entries ----------------------------

// Ten thousand approved downloads the last run left listed, all gone since: the start lets them go
// one by one, and a quit in the middle of that leaves no work undone.
TEST(ProgramStaleFilings, AQuitWhileTheStartClearsThemEndsWithSuccess) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first";
    constexpr int kStale = 10000;
    TempHome home;
    const QString list = home.appSupport() + "/" + UnfinishedFilings::kFileName;
    QByteArray stored = "[";
    for (int i = 0; i < kStale; ++i) {
        if (i > 0) stored += ',';
        stored += QStringLiteral(R"({"id":"%1","source":"%2/gone-%3.wav","device":"0","inode":"0"})")
                      .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), home.downloads())
                      .arg(i)
                      .toUtf8();
    }
    writeFile(list, stored + "]");

    const quint16 port = freePort();
    QProcess program;
    program.setProcessEnvironment(programEnvironment(port));
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const std::optional<qint64> startMs = timedStart(program, port);
    ASSERT_TRUE(startMs.has_value());
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(endsWithin(program, onThisMachine(kQuitBoundMs, *startMs)));
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << "entries whose downloads are gone are no work";
    EXPECT_EQ(readFile(list).count("\"id\""), 0) << "left to be cleared again";
}

}  // namespace
}  // namespace kestrune::test
