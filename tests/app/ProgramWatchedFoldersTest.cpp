#include "DisplayFixture.h"
#include "ProgramFixture.h"

#include "core/ConfigManager.h"
#include "core/JsonValues.h"
#include "core/Localization.h"
#include "platform/UserDefaults.h"
#include "projects/SetupManager.h"

#include "support/NoLinkMount.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "support/WatchedFolderRows.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace kestrune::test {
namespace {

using Row = WatchedFolderRow;
using Role = Row::Role;
using Kept = Row::Kept;

// The program as a user runs it, without a tray (its popover open as a small window), a Premiere
// panel reporting a project, each download approved as it is ready, and its widgets and their
// texts written to a map the test reads.
class ProgramWatchedFoldersTest : public ::testing::TestWithParam<Row> {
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

// Each watched folder kept as users keep it, in the running program: a link to another disk, a
// link to a link, a folder on a disk connected after the start, missing, unreadable, not a folder.
// Where it cannot be watched, the program's window says which folder, why and what to do, and
// nothing in it says ready; once the user mends it (connects the disk, makes the folder, gives
// access) the window says ready. A download in the folder is then filed once, with one record.
TEST_P(ProgramWatchedFoldersTest, ADownloadInEachIsFiledOnceOrTheWindowSaysWhyNot) {
    const Row row = GetParam();
    const QString named = row.role == Role::downloads         ? home.downloads()
                          : row.role == Role::customDownloads ? home.path() + "/Media/Incoming"
                                                              : home.path() + "/Videos/4K Downloader";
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
    if (row.role == Role::downloads)
        writeFile(home.configHome() + "/user-dirs.dirs", ("XDG_DOWNLOAD_DIR=\"" + watched + "\"\n").toUtf8());
    Config config;
    if (row.role == Role::customDownloads) config.customDownloadsFolder = watched;
    if (row.role == Role::videoDownloader) config.youtube4KDownloaderFolder = watched;
    ConfigManager(home.dataHome()).save(config);

    program.setProcessEnvironment(environment);
    program.start(programPath(), {});
    ASSERT_TRUE(answersHealth(port, kProgramStartMs));
    tell("POST", "/active-project", R"({"projectPath":")" + project.toStdString() + "\"}");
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
        EXPECT_EQ(mapped("firstRunTitle"), strings.text("empty.first_run.title_unwatched"));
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

}  // namespace
}  // namespace kestrune::test
