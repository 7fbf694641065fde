#include "DisplayFixture.h"
#include "ProgramFixture.h"

#include "core/ConfigManager.h"
#include "core/JsonValues.h"
#include "core/Localization.h"
#include "platform/UserDefaults.h"
#include "projects/SetupManager.h"

#include "core/WatchedFolderLocks.h"
#include "support/HeldFolder.h"
#include "support/ImageMount.h"
#include "support/InotifyWatches.h"
#include "support/MountGuard.h"
#include "support/NoLinkMount.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "support/WatchedFolderRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

namespace kestrune::test {
namespace {

using Row = WatchedFolderRow;
using Role = Row::Role;
using Kept = Row::Kept;

// The program as a user runs it, without a tray (its popover open as a small window), a Premiere
// panel reporting a project, each download approved as it is ready, and its widgets and their
// texts written to a map the test reads.
class ProgramWithWatchedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first";
        UserDefaults::standard().set(SetupManager::kHasCompletedOnboardingKey, true);
        UserDefaults::standard().set(SetupManager::kLastOnboardingSchemaVersionKey, "1");
        UserDefaults::standard().set(Localization::kLanguagesKey, QStringList{"en"});
        environment = programEnvironment(port);
        environment.insert("KESTRUNE_TEST_APPROVE_QUEUED", "1");
        environment.insert("KESTRUNE_TEST_WIDGET_MAP", home.path() + "/widgets.map");
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        project = writeFile(home.path() + "/Projects/Promo/Promo.prproj", "premiere");
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) ::kill(pid_t(program.processId()), SIGTERM);
        endsWithin(program, 20000);
    }

    // Where the user keeps the folder of the role, by the name the settings give.
    QString namedFolder(Role role) const {
        return role == Role::downloads         ? home.downloads()
               : role == Role::customDownloads ? home.path() + "/Media/Incoming"
                                               : home.path() + "/Videos/4K Downloader";
    }
    // The program started with `watched` as the folder of the role, answering, with its project.
    void startWatching(Role role, const QString& watched) {
        if (role == Role::downloads)
            writeFile(home.configHome() + "/user-dirs.dirs", ("XDG_DOWNLOAD_DIR=\"" + watched + "\"\n").toUtf8());
        Config config;
        if (role == Role::customDownloads) config.customDownloadsFolder = watched;
        if (role == Role::videoDownloader) config.youtube4KDownloaderFolder = watched;
        ConfigManager(home.dataHome()).save(config);
        program.setProcessEnvironment(environment);
        program.start(programPath(), {});
        ASSERT_TRUE(answersHealth(port, kProgramStartMs));
        tell("POST", "/active-project", R"({"projectPath":")" + project.toStdString() + "\"}");
    }

    WidgetMap map() const { return readWidgetMap(home.path() + "/widgets.map"); }
    QString mapped(const QString& name) const {
        const auto widget = map().named(name);
        return widget ? QString(widget->text).remove(QChar(0x200B)) : QString();
    }
    // The project's copies of the download and its history records.
    int filedCopies(const QString& name) const {
        int copies = 0;
        for (QDirIterator it(home.path() + "/Projects", QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            copies += QFileInfo(it.next()).fileName() == name;
        return copies;
    }
    int recordsNamed(const QString& name) const { return historyRecordsNamed(home.appSupport(), name); }
    void tell(const std::string& method, const std::string& route, const std::string& body) {
        const int fd = connectToProgram(port);
        ASSERT_GE(fd, 0);
        const auto answer = exchange(fd, method, route, body);
        ::close(fd);
        ASSERT_TRUE(answer && answer->status == 200) << route;
    }

    TempHome home;
    quint16 port = freePort();
    QProcessEnvironment environment;
    QProcess program;
    QString project;
};

class ProgramWatchedFoldersTest : public ProgramWithWatchedFolder, public ::testing::WithParamInterface<Row> {};

// Each watched folder kept as users keep it, in the running program: a link to another disk, a
// link to a link, a folder on a disk connected after the start, missing, unreadable, not a folder.
// Where it cannot be watched, the program's window says which folder, why and what to do, and
// nothing in it says ready; once the user mends it (connects the disk, makes the folder, gives
// access) the window says ready. A download in the folder is then filed once, with one record.
TEST_P(ProgramWatchedFoldersTest, ADownloadInEachIsFiledOnceOrTheWindowSaysWhyNot) {
    const Row row = GetParam();
    const QString named = namedFolder(row.role);
    std::unique_ptr<NoLinkMount> disk;
    if (keptOnADisk(row)) {
        disk = std::make_unique<NoLinkMount>();
        if (disk->path().isEmpty()) GTEST_SKIP() << disk->unavailable().toStdString();
        QDir().mkpath(disk->path() + "/Downloads");
    }
    const QString marker = home.path() + "/folder is unreadable";
    const QString watched = keepWatchedFolder(row, named, home.path(), disk.get(), [&] {
        writeFile(marker, "");
        environment.insert("KESTRUNE_TEST_UNREADABLE_FOLDER", named + "|" + marker);
    });
    ASSERT_NO_FATAL_FAILURE(startWatching(row.role, watched));
    const Localization& strings = Localization::shared();
    const QString ready = strings.text("empty.first_run.title");

    const bool linked = row.kept == Kept::linkToAnotherDisk || row.kept == Kept::linkToALink;
    if (!linked) {
        ASSERT_TRUE(waitFor([&] { return mapped("unwatchedFolder") == watched; }, kProgramStartMs))
            << "the window does not say the folder is not watched";
        const QString reason = strings.text(row.kept == Kept::unreadable   ? "watch.reason.no_access"
                                            : row.kept == Kept::notAFolder ? "watch.reason.not_a_folder"
                                                                           : "watch.reason.missing");
        EXPECT_TRUE(mapped("unwatchedAdvice").startsWith(reason)) << mapped("unwatchedAdvice").toStdString();
        // The view below the banner is made anew once the banner shows: wait for it, not for a moment.
        EXPECT_TRUE(waitFor([&] { return mapped("firstRunTitle") == strings.text("empty.first_run.title_unwatched"); },
                            kProgramStartMs))
            << mapped("firstRunTitle").toStdString();
        EXPECT_NE(mapped("firstRunTitle"), ready) << "ready while a folder is not watched";
        switch (row.kept) {
        case Kept::onADiskMountedLater: ASSERT_TRUE(disk->plugIn()); break;
        case Kept::missing: QDir().mkpath(named); break;
        case Kept::unreadable: QFile::remove(marker); break;
        case Kept::notAFolder:
            QFile::remove(named);
            QDir().mkpath(named);
            break;
        default: break;
        }
    }
    ASSERT_TRUE(waitFor([&] { return mapped("firstRunTitle") == ready; }, kProgramStartMs)) << "never ready";
    EXPECT_FALSE(map().named("unwatchedFolder").has_value());

    // A download from a stock site the browser extension told of, renamed into place, staged on
    // the folder's own disk.
    if (row.role != Role::videoDownloader) tell("POST", "/stock-metadata", R"({"filename":"take.wav","title":"Take"})");
    const QString staged = writeFile(QFileInfo(QFileInfo(watched).canonicalFilePath()).path() + "/.staging/take.wav",
                                     QByteArray(48 * 1024, '\x07'));
    ASSERT_TRUE(QFile::rename(staged, watched + "/take.wav"));
    ASSERT_TRUE(waitFor([&] { return recordsNamed("take.wav") == 1 && filedCopies("take.wav") == 1; }, kProgramStartMs))
        << "not filed: " << recordsNamed("take.wav") << " records, " << filedCopies("take.wav") << " copies";
    EXPECT_FALSE(waitFor([&] { return recordsNamed("take.wav") > 1 || filedCopies("take.wav") > 1; }, 2000))
        << "filed twice";
    EXPECT_FALSE(QFileInfo::exists(watched + "/take.wav"));
}

INSTANTIATE_TEST_SUITE_P(Folders, ProgramWatchedFoldersTest, ::testing::ValuesIn(allWatchedFolderRows()), rowName);

// What a watched folder's path comes to name while the program runs.
struct PathChange {
    enum class Kind {
        linkRepointed,              // "ln -sfn" to another folder
        linkReplacedByFolderAndBack,
        bindMountOverAndAway,
        diskMountedOnAndOff,        // the folder is the disk's mount point
        targetDeletedAndMadeAgain,  // the folder a link leads to
        renamedAsideAndMadeAnew,
    };
    Role role;
    Kind kind;
};

std::string nameOf(const PathChange& change) {
    static const char* const roles[] = {"Downloads", "CustomDownloads", "VideoDownloader"};
    static const char* const kinds[] = {"LinkRepointed", "LinkReplacedByFolderAndBack", "BindMountOverAndAway",
                                        "DiskMountedOnAndOff", "TargetDeletedAndMadeAgain", "RenamedAsideAndMadeAnew"};
    return std::string(roles[int(change.role)]) + "_" + kinds[int(change.kind)];
}
void PrintTo(const PathChange& change, std::ostream* out) { *out << nameOf(change); }

std::vector<PathChange> allPathChanges() {
    using K = PathChange::Kind;
    std::vector<PathChange> changes;
    for (const Role role : {Role::downloads, Role::customDownloads, Role::videoDownloader})
        for (const K kind : {K::linkRepointed, K::linkReplacedByFolderAndBack, K::bindMountOverAndAway,
                             K::diskMountedOnAndOff, K::targetDeletedAndMadeAgain, K::renamedAsideAndMadeAnew})
            changes.push_back({role, kind});
    return changes;
}

class ProgramFollowsWatchedFolderTest : public ProgramWithWatchedFolder,
                                        public ::testing::WithParamInterface<PathChange> {
protected:
    // A folder the path named, as the kernel's watches and the program's locks know it.
    struct Folder {
        std::string label;
        WatchedInode inode;
        QByteArray lock;
    };
    Folder folderAt(const std::string& label) const {
        return {label, inodeNamedBy(path), WatchedFolderLocks::nameOf(path)};
    }
    bool watches(const Folder& folder) const { return inotifyWatchesOf(program.processId()).contains(folder.inode); }
    bool saysNotWatched() const { return map().named("unwatchedFolder").has_value(); }

    // Whenever the window says every folder is watched, each folder the path named that the
    // program watches is one it holds the lock of: never ready while they name different folders.
    void checkWatchIsLocked() {
        if (m_lastCheck.isValid() && !m_lastCheck.hasExpired(50)) return;
        m_lastCheck.start();
        const WidgetMap shown = map();
        if (shown.windows.isEmpty() || shown.named("unwatchedFolder")) return;
        const auto watched = inotifyWatchesOf(program.processId());
        for (const Folder& folder : std::as_const(m_folders)) {
            if (watched.contains(folder.inode) && !HeldFolder::isNameHeld(folder.lock))
                ADD_FAILURE() << "ready while watching " << folder.label << " without its lock";
        }
    }
    bool waitChecking(const std::function<bool()>& condition, int timeoutMs) {
        return waitFor([&] {
            checkWatchIsLocked();
            return condition();
        }, timeoutMs);
    }

    // A download through the path, as a browser saves one: written under a hidden name, renamed.
    void download(const QString& name) {
        if (GetParam().role != Role::videoDownloader)
            tell("POST", "/stock-metadata", R"({"filename":")" + name.toStdString() + R"(","title":"Take"})");
        const QString partial = writeFile(path + "/." + name + ".part", QByteArray(48 * 1024, '\x07'));
        EXPECT_TRUE(QFile::rename(partial, path + "/" + name)) << name.toStdString();
        m_downloads.append(name);
    }
    bool filedOnce(const QString& name) const { return recordsNamed(name) == 1 && filedCopies(name) == 1; }

    QString path;
    QList<Folder> m_folders;
    QStringList m_downloads;
    QElapsedTimer m_lastCheck;
};

// A watched folder's path comes to name another folder while the program runs, for each of the
// three folders: a link re-pointed, a link replaced by a folder and back, a bind mount over the
// path and away, a disk mounted on the path and off, the folder a link leads to deleted and made
// again, the folder renamed aside and made anew. After each change a download at once and one 3 s
// later are each filed once with one history record; the program watches the folder the path
// names, under its lock, and its window never says ready while it watches a folder it holds no
// lock of. Where the path names no folder, the window says so until it names one again.
TEST_P(ProgramFollowsWatchedFolderTest, ADownloadAfterEachChangeIsFiledOnceAndTheWatchFollowsUnderItsLock) {
    using K = PathChange::Kind;
    const PathChange change = GetParam();
    path = namedFolder(change.role);
    const QString first = home.path() + "/Disks/First";
    const QString second = home.path() + "/Disks/Second";
    const QString aside = home.path() + "/Aside";
    for (const QString& folder : {first, second, aside}) QDir().mkpath(folder);
    QDir(path).removeRecursively();
    QDir().mkpath(QFileInfo(path).path());
    const bool linked = change.kind == K::linkRepointed || change.kind == K::linkReplacedByFolderAndBack ||
                        change.kind == K::targetDeletedAndMadeAgain;
    if (linked) ASSERT_TRUE(QFile::link(first, path));
    else QDir().mkpath(path);

    std::optional<ImageMount> disk;
    std::optional<MountGuard> bound;
    if (change.kind == K::diskMountedOnAndOff) {
        disk.emplace(ImageMount::Format::fat32);
        if (disk->path().isEmpty()) GTEST_SKIP() << disk->unavailable().toStdString();
        disk->unplug();
    }
    if (change.kind == K::bindMountOverAndAway) {
        const QString trial = home.path() + "/Disks/Trial";
        QDir().mkpath(trial);
        if (::mount(QFile::encodeName(second).constData(), QFile::encodeName(trial).constData(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "no bind mount on this machine: " << std::strerror(errno);
        ::umount2(QFile::encodeName(trial).constData(), MNT_DETACH);
    }

    struct Step {
        std::string label;
        std::function<void()> make;
    };
    const auto replaceLink = [&](const QString& to) {
        ASSERT_TRUE(QFile::link(to, path + ".new"));
        ASSERT_EQ(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
    };
    std::vector<Step> steps;
    switch (change.kind) {
    case K::linkRepointed: steps = {{"re-pointed", [&] { replaceLink(second); }}}; break;
    case K::linkReplacedByFolderAndBack:
        steps = {{"replaced by a folder",
                  [&] {
                      QDir().mkpath(home.path() + "/Prepared/Folder");
                      ASSERT_TRUE(QFile::remove(path));
                      ASSERT_TRUE(QDir().rename(home.path() + "/Prepared/Folder", path));
                  }},
                 {"a link again",
                  [&] {
                      ASSERT_TRUE(QDir().rename(path, aside + "/Folder"));
                      ASSERT_TRUE(QFile::link(first, path));
                  }}};
        break;
    case K::bindMountOverAndAway:
        steps = {{"bind mount over",
                  [&] {
                      ASSERT_EQ(::mount(QFile::encodeName(second).constData(), QFile::encodeName(path).constData(),
                                        nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
                      bound.emplace(path);
                  }},
                 {"bind mount away", [&] { ASSERT_EQ(::umount2(QFile::encodeName(path).constData(), MNT_DETACH), 0); }}};
        break;
    case K::diskMountedOnAndOff:
        steps = {{"disk mounted on", [&] { ASSERT_TRUE(disk->plugIn(path)) << disk->unavailable().toStdString(); }},
                 {"disk off", [&] { disk->unplug(); }}};
        break;
    case K::targetDeletedAndMadeAgain:
        steps = {{"target made again",
                  [&] {
                      ASSERT_TRUE(QDir(first).removeRecursively());
                      ASSERT_TRUE(waitChecking([&] { return mapped("unwatchedFolder") == path; }, kProgramStartMs))
                          << "the window does not say the folder is not watched while it is not there";
                      EXPECT_TRUE(mapped("unwatchedAdvice").startsWith(Localization::shared().text("watch.reason.missing")));
                      ASSERT_TRUE(QDir().mkpath(first));
                  }}};
        break;
    case K::renamedAsideAndMadeAnew:
        steps = {{"renamed aside and made anew",
                  [&] {
                      ASSERT_TRUE(QDir().rename(path, aside + "/Renamed"));
                      ASSERT_TRUE(QDir().mkpath(path));
                  }}};
        break;
    }

    ASSERT_NO_FATAL_FAILURE(startWatching(change.role, path));
    m_folders.append(folderAt("the first folder"));
    ASSERT_TRUE(waitChecking([&] { return !map().windows.isEmpty() && !saysNotWatched() && watches(m_folders.last()); },
                             kProgramStartMs))
        << "the folder is not watched at the start";

    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.label);
        ASSERT_NO_FATAL_FAILURE(step.make());
        const Folder now = folderAt(step.label);
        m_folders.append(now);
        // What the folder holds when it is found again is its baseline: the downloads that count
        // are those arriving once it is said to be watched, at once and a little later.
        ASSERT_TRUE(waitChecking([&] { return watches(now) && !saysNotWatched(); }, kProgramStartMs))
            << "the folder the path names now is not watched, or said not to be";
        EXPECT_TRUE(HeldFolder::isNameHeld(now.lock)) << "watched without its lock";
        const QString at = QStringLiteral("take %1 at once.wav").arg(i + 1);
        const QString later = QStringLiteral("take %1 later.wav").arg(i + 1);
        download(at);
        waitChecking([] { return false; }, 3000);
        download(later);
        ASSERT_TRUE(waitChecking([&] { return filedOnce(at) && filedOnce(later); }, kProgramStartMs))
            << "not filed: " << recordsNamed(at) << " and " << recordsNamed(later) << " records";
    }
    EXPECT_FALSE(waitChecking([&] {
        return std::any_of(m_downloads.begin(), m_downloads.end(), [&](const QString& name) { return !filedOnce(name); });
    }, 2000)) << "filed twice";
}

INSTANTIATE_TEST_SUITE_P(Changes, ProgramFollowsWatchedFolderTest, ::testing::ValuesIn(allPathChanges()),
                         [](const ::testing::TestParamInfo<PathChange>& info) { return nameOf(info.param); });

}  // namespace
}  // namespace kestrune::test
