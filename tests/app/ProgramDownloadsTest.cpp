#include "ProgramFixture.h"
#include "SlowProject.h"

#include "app/TerminationSignals.h"
#include "core/JsonValues.h"
#include "platform/ExtendedAttributes.h"

// Built into this program once, here; its other tests use the header.
#include "intake/ZipFixture.cpp"
#include "projects/ProcessFixture.cpp"

#include "support/LoopbackHttpServer.h"
#include "support/NoLinkMount.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDateTime>
#include <QDirIterator>
#include <QUrl>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace kestrune::test {
namespace {


// The program as a user runs it, approving each download as it is ready (a test hook presses
// approve), with a Premiere panel reporting a project.
class ProgramDownloadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first";
        sendAnalyticsTo(backend, home.dataHome());
        QProcessEnvironment environment = programEnvironment(port);
        environment.insert("KESTRUNE_TEST_EVENT_LOG", eventLog());
        environment.insert("KESTRUNE_TEST_APPROVE_QUEUED", "1");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) ::kill(pid_t(program.processId()), SIGTERM);
        endsWithin(program, 20000);
    }

    QString eventLog() const { return home.path() + "/events.log"; }
    qsizetype timesQueued(const QString& name) const {
        return QString::fromUtf8(readFile(eventLog())).split('\n').count("queued " + name);
    }
    // The rows as the queue last showed them: their paths inside Downloads, sorted.
    QStringList rows() const {
        const QStringList lines = QString::fromUtf8(readFile(eventLog())).split('\n');
        for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
            if (!line->startsWith("rows ")) continue;
            QStringList paths = line->mid(5).split('|', Qt::SkipEmptyParts);
            paths.sort();
            return paths;
        }
        return {};
    }
    // Runs the program with the rows left waiting, as for a user away.
    void startWithoutApproving() {
        QProcessEnvironment environment = program.processEnvironment();
        environment.remove("KESTRUNE_TEST_APPROVE_QUEUED");
        program.setProcessEnvironment(environment);
        program.start(programPath(), {});
        ASSERT_TRUE(answersHealth(port, 60000));
    }
    // A finished download from a stock site, moved into Downloads as a browser does.
    void download(const QString& name, const QByteArray& bytes) {
        const QString staged = writeFile(home.path() + "/staging/" + name, bytes);
        ASSERT_EQ(ExtendedAttributes::write(staged, ExtendedAttributes::kOriginUrl, "https://www.soundstripe.com/songs/1"), 0);
        ASSERT_TRUE(QFile::rename(staged, home.downloads() + "/" + name));
    }
    // The copies of `name` placed below the project folder.
    QStringList placed(const QString& projectFolder, const QString& name) const {
        QStringList found;
        for (QDirIterator it(projectFolder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            if (const QString path = it.next(); QFileInfo(path).fileName().startsWith(QFileInfo(name).completeBaseName()))
                found << path;
        return found;
    }

    // Starts the program and sends it `signal` once the download `name` is being copied into the
    // project; false, with the reason reported, when it does not get there or does not end in time.
    bool signalDuringCopy(const SlowProject& project, const QString& name, const QByteArray& bytes, int signal) {
        const std::optional<qint64> startMs = timedStart(program, port);
        if (!startMs) {
            ADD_FAILURE() << "the program did not start";
            return false;
        }
        project.announce(port);
        download(name, bytes);
        if (!waitFor([&] { return !project.onTheDisk("." + name + ".kestrune-*").isEmpty(); }, 60000)) {
            ADD_FAILURE() << "the copy never began";
            return false;
        }
        ::kill(pid_t(program.processId()), signal);
        if (endsWithin(program, onThisMachine(kQuitBoundMs, *startMs))) return true;
        ADD_FAILURE() << "still running after the quit's bound";
        return false;
    }

    TempHome home;
    LoopbackHttpServer backend;
    quint16 port = freePort();
    QProcess program;
};

// A re-download under a name already handled this session is a new download: the same track
// fetched again, or a stock site that names every preview alike.
TEST_F(ProgramDownloadsTest, TheSameNameDownloadedAgainAfterApprovalIsQueuedAgain) {
    const QString projectFolder = home.path() + "/Projects/Promo";
    const QString project = writeFile(projectFolder + "/Promo.prproj", "premiere");
    program.start(programPath(), {});
    ASSERT_TRUE(answersHealth(port, 60000));
    const int panel = connectToProgram(port);
    ASSERT_GE(panel, 0);
    const auto beat = exchange(panel, "POST", "/active-project", R"({"projectPath":")" + project.toStdString() + "\"}");
    ::close(panel);
    ASSERT_TRUE(beat && beat->status == 200);

    download("preview.wav", QByteArray(64 * 1024, '\x01'));
    ASSERT_TRUE(waitFor([&] { return timesQueued("preview.wav") == 1; }, 60000)) << "the first download was not queued";
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(home.downloads() + "/preview.wav"); }, 60000))
        << "the approved download stayed in Downloads";
    ASSERT_EQ(placed(projectFolder, "preview.wav").size(), 1);

    download("preview.wav", QByteArray(96 * 1024, '\x02'));
    EXPECT_TRUE(waitFor([&] { return timesQueued("preview.wav") == 2; }, 60000)) << "the second download was ignored";
    // Its placement now meets the first one's name: that is the name-conflict question's business.
    EXPECT_EQ(program.state(), QProcess::Running);
}

// A name already waiting in the queue, downloaded again (finished or partial, then renamed onto it)
// or moved away and back, keeps its one row.
TEST_F(ProgramDownloadsTest, ANameWaitingInTheQueueKeepsOneRowThroughRenames) {
    QProcessEnvironment environment = program.processEnvironment();
    environment.remove("KESTRUNE_TEST_APPROVE_QUEUED");  // the rows wait, as for a user away
    program.setProcessEnvironment(environment);
    program.start(programPath(), {});
    ASSERT_TRUE(answersHealth(port, 60000));

    const QByteArray origin = "https://www.soundstripe.com/songs/1";
    const auto stage = [&](const QString& name, const QByteArray& bytes) {
        const QString staged = writeFile(home.path() + "/staging/" + name, bytes);
        EXPECT_EQ(ExtendedAttributes::write(staged, ExtendedAttributes::kOriginUrl, origin), 0);
        return staged;
    };
    // As a browser finishes a download: the new file takes the name, replacing what is there.
    const auto replace = [](const QString& from, const QString& to) {
        EXPECT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
    };
    const QString downloads = home.downloads();
    const struct {
        const char* name;
        std::function<void(const QString& target)> again;
    } cases[] = {
        {"finished.wav", [&](const QString& target) { replace(stage("finished.wav", "again"), target); }},
        {"partial.wav",
         [&](const QString& target) {
             const QString part = target + ".part";
             writeFile(part, "partial, then complete");
             ExtendedAttributes::write(part, ExtendedAttributes::kOriginUrl, origin);
             replace(part, target);
         }},
        {"chrome.wav",
         [&](const QString& target) {
             const QString part = target + ".crdownload";
             writeFile(part, "partial, then complete");
             ExtendedAttributes::write(part, ExtendedAttributes::kOriginUrl, origin);
             replace(part, target);
         }},
        {"wanderer.wav",
         [&](const QString& target) {
             const QString away = home.path() + "/staging/away.wav";
             replace(target, away);
             waitFor([&] { return false; }, 300);  // the move away is seen before the move back
             replace(away, target);
         }},
    };
    for (const auto& c : cases) download(c.name, QByteArray(32 * 1024, '\x03'));
    for (const auto& c : cases)
        ASSERT_TRUE(waitFor([&] { return timesQueued(c.name) == 1; }, 60000)) << c.name << " was not queued";
    for (const auto& c : cases) c.again(downloads + "/" + c.name);
    // Handed over after all of the above, so its row comes after theirs.
    download("last.wav", QByteArray(16 * 1024, '\x04'));
    ASSERT_TRUE(waitFor([&] { return timesQueued("last.wav") == 1; }, 60000));
    waitFor([] { return false; }, 1000);
    for (const auto& c : cases) EXPECT_EQ(timesQueued(c.name), 1) << c.name;
}

// A row stands for its file, not for a name: renamed or moved within Downloads (the same file or
// folder), the row takes the new place; deleted, moved out or put where it is no download of its
// own, the row leaves the queue.
TEST_F(ProgramDownloadsTest, ARowFollowsItsFileWithinDownloadsAndLeavesWithIt) {
    const QString downloads = home.downloads();
    QDir().mkpath(downloads + "/Sub");
    startWithoutApproving();

    const auto move = [](const QString& from, const QString& to) {
        EXPECT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0)
            << from.toStdString() << " -> " << to.toStdString();
    };
    const QString away = home.path() + "/staging/away";
    QDir().mkpath(away);
    const struct {
        QString name;
        std::function<void(const QString& path)> change;
        QString row;  // where the row is after the change; empty: gone
    } cases[] = {
        {"before rename.wav", [&](const QString& path) { move(path, downloads + "/after rename.wav"); }, "after rename.wav"},
        {"into sub.wav", [&](const QString& path) { move(path, downloads + "/Sub/into sub.wav"); }, "Sub/into sub.wav"},
        {"deleted.wav", [](const QString& path) { QFile::remove(path); }, ""},
        {"moved out.wav", [&](const QString& path) { move(path, away + "/moved out.wav"); }, ""},
        {"hidden.wav", [&](const QString& path) { move(path, downloads + "/.hidden.wav"); }, ""},
        {"not media.wav", [&](const QString& path) { move(path, downloads + "/not media.txt"); }, ""},
        // Renamed onto another row's name: that file is replaced, and so is its row.
        {"mover.wav", [&](const QString& path) { move(path, downloads + "/target.wav"); }, "target.wav"},
        {"target.wav", [](const QString&) {}, ""},
        // An archive's row is the folder it was extracted into.
        {"pack", [&](const QString& path) { move(path, downloads + "/pack renamed"); }, "pack renamed"},
        // Moved into the folder of another row: part of that row now.
        {"joiner.wav", [&](const QString& path) { move(path, downloads + "/pack renamed/joiner.wav"); }, ""},
    };
    for (const auto& c : cases) {
        if (c.name == "pack") download("pack.zip", makeZip({{"Inner/a.wav", "a"}, {"Inner/b.wav", "b"}}));
        else download(c.name, QByteArray(24 * 1024, c.name.front().toLatin1()));
    }
    for (const auto& c : cases)
        ASSERT_TRUE(waitFor([&] { return timesQueued(c.name) == 1; }, 60000)) << c.name.toStdString() << " was not queued";

    for (const auto& c : cases) c.change(downloads + "/" + c.name);
    // Handed over after all of the above, so the queue has heard of them when its row comes.
    download("last.wav", QByteArray(16 * 1024, '\x04'));
    ASSERT_TRUE(waitFor([&] { return timesQueued("last.wav") == 1; }, 60000));

    QStringList expected{"last.wav"};
    for (const auto& c : cases)
        if (!c.row.isEmpty()) expected << c.row;
    expected.sort();
    EXPECT_TRUE(waitFor([&] { return rows() == expected; }, kProgramStartMs))
        << rows().join(", ").toStdString() << "\nwanted " << expected.join(", ").toStdString();
    // The rows moved; none was made anew.
    for (const QString& renamed : {"after rename.wav", "pack renamed"}) EXPECT_EQ(timesQueued(renamed), 0);
}

// A download moved out of Downloads takes its row; moved back, it is a new download whose row
// comes up again. Once shown, nothing of it is work left to the next start: the quit ends with 0.
TEST_F(ProgramDownloadsTest, ARowMovedOutAndBackLeavesNoWorkToTheQuit) {
    startWithoutApproving();
    download("take.wav", QByteArray(24 * 1024, 't'));
    ASSERT_TRUE(waitFor([&] { return rows() == QStringList{"take.wav"}; }, 60000));
    const QString away = home.path() + "/staging/away";
    QDir().mkpath(away);
    ASSERT_TRUE(QFile::rename(home.downloads() + "/take.wav", away + "/take.wav"));
    ASSERT_TRUE(waitFor([&] { return rows().isEmpty(); }, 60000)) << "its row stayed";
    ASSERT_TRUE(QFile::rename(away + "/take.wav", home.downloads() + "/take.wav"));
    ASSERT_TRUE(waitFor([&] { return timesQueued("take.wav") == 2 && rows() == QStringList{"take.wav"}; }, 60000))
        << "not shown again";
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(endsWithin(program, 60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << "a shown row left as work undone";
}

// A tool that creates the final file empty and writes into it seconds later: the empty start is
// let go as a placeholder, and the file is a download once it is written and closed.
TEST_F(ProgramDownloadsTest, AFileWrittenAfterAnEmptyStartIsQueued) {
    startWithoutApproving();
    const QString path = writeFile(home.downloads() + "/written later.wav", "");
    ASSERT_EQ(ExtendedAttributes::write(path, ExtendedAttributes::kOriginUrl, "https://www.soundstripe.com/songs/1"), 0);
    // Begun after the empty file, so its checks have ended when this one is queued.
    download("marker.wav", QByteArray(16 * 1024, '\x05'));
    ASSERT_TRUE(waitFor([&] { return timesQueued("marker.wav") == 1; }, 60000));
    ASSERT_EQ(timesQueued("written later.wav"), 0) << "queued while empty";

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(64 * 1024, '\x06')), 64 * 1024);
    file.close();
    EXPECT_TRUE(waitFor([&] { return timesQueued("written later.wav") == 1; }, 60000)) << "the written file was ignored";
}

// A filing still under way when the program is told to end, which the quit lets finish: it is in
// the history before the program ends, whole in its project, and the quit, having cut nothing
// off, is a success. By SIGTERM and by SIGHUP (a terminal closed) alike.
TEST_F(ProgramDownloadsTest, AFilingTheQuitLetsFinishIsInTheHistory) {
    SlowProject project(home, 20);  // a copy of about a second: under way at the quit, done well within it
    if (project.disk.path().isEmpty()) GTEST_SKIP() << project.disk.unavailable().toStdString();
    const QString history = home.appSupport() + "/processing_history.json";
    int filed = 0;
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        const QString name = signal == SIGTERM ? QStringLiteral("terminated.wav") : QStringLiteral("hung-up.wav");
        const QByteArray take = randomBytes(2 << 20, quint32(signal));
        ASSERT_TRUE(signalDuringCopy(project, name, take, signal));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << "nothing was cut off";

        const QStringList placedTakes = placed(project.folder, name);
        ASSERT_EQ(placedTakes.size(), 1) << placedTakes.join(", ").toStdString();
        EXPECT_EQ(readFile(placedTakes.first()), take);
        const Json records = Json::parse(readFile(history).toStdString(), nullptr, false);
        ASSERT_TRUE(records.is_array()) << readFile(history).toStdString();
        ASSERT_EQ(records.size(), std::size_t(++filed)) << records.dump(2);
        const Json& record = records.back();
        EXPECT_EQ(record.value("filename", ""), name.toStdString());
        EXPECT_EQ(record.value("status", ""), "completed");
        EXPECT_EQ(record.value("destinationPath", ""), placedTakes.first().toStdString());
    }
}

// A download cut off while it was copied into its project, by a quit that gives up on the copy or
// by a kill: what is left is at most the program's own hidden temporary, never a half file under
// the download's name, and the download waits in the queue again at the next start. Approved
// there, it is filed once and whole, with no question about a conflict with a half copy.
TEST_F(ProgramDownloadsTest, ADownloadCutOffWhileCopiedIsQueuedAgainAtTheNextStart) {
    for (const auto& [label, signal] : {std::pair{"quit", SIGTERM}, std::pair{"kill", SIGKILL}}) {
        SCOPED_TRACE(label);
        SlowProject project(home, 100);  // every write a tenth of a second: the copy outlasts the quit
        if (project.disk.path().isEmpty()) GTEST_SKIP() << project.disk.unavailable().toStdString();
        const QString name = QStringLiteral("score-%1.wav").arg(label);
        const QByteArray score = randomBytes(16 << 20, quint32(signal));
        ASSERT_TRUE(signalDuringCopy(project, name, score, signal));
        if (signal == SIGTERM) EXPECT_EQ(program.exitCode(), TerminationSignals::kWorkStoppedStatus);
        EXPECT_TRUE(project.onTheDisk("score*").isEmpty()) << project.onTheDisk("score*").join(", ").toStdString();
        EXPECT_EQ(readFile(home.downloads() + "/" + name), score);

        ASSERT_TRUE(project.disk.plugIn());  // fast again, so that the next filing ends soon
        program.start(programPath(), {});
        ASSERT_TRUE(answersHealth(port, 60000));
        ASSERT_TRUE(waitFor([&] { return timesQueued(name) == 2; }, 60000)) << "not queued at the next start";
        ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(home.downloads() + "/" + name); }, 60000))
            << "the download was not filed at the next start; the queue said:\n" << readFile(eventLog()).toStdString();
        const QStringList placedScores = placed(project.folder, name);
        ASSERT_EQ(placedScores.size(), 1) << placedScores.join(", ").toStdString();
        EXPECT_EQ(QFileInfo(placedScores.first()).fileName(), name) << "no second name: there was no conflict";
        EXPECT_EQ(readFile(placedScores.first()), score);
        EXPECT_TRUE(waitFor([&] { return project.onTheDisk(".*").isEmpty(); }, 60000))
            << project.onTheDisk(".*").join(", ").toStdString();
        ::kill(pid_t(program.processId()), SIGTERM);
        ASSERT_TRUE(endsWithin(program, 20000));
    }
}

// The program while an editor runs (a process named like Resolve, which the program finds in the
// process list), when it takes every download that gets through the first filters, folders too.
class ProgramWithAnEditorTest : public ProgramDownloadsTest {
protected:
    void SetUp() override {
        ProgramDownloadsTest::SetUp();
        ASSERT_TRUE(editor.running());
    }
    void announce(const QString& project) { ASSERT_TRUE(tellActiveProject(port, project)); }
    // The names of the history's records of that status.
    QStringList recorded(const QString& status) const {
        const Json records = Json::parse(readFile(home.appSupport() + "/processing_history.json").toStdString(), nullptr, false);
        QStringList names;
        if (records.is_array())
            for (const Json& record : records)
                if (record.value("status", "") == status.toStdString())
                    names << QString::fromStdString(record.value("filename", ""));
        return names;
    }
    QStringList queuedNames() const {
        QStringList names;
        for (const QString& line : QString::fromUtf8(readFile(eventLog())).split('\n'))
            if (line.startsWith("queued ")) names << line.mid(7);
        return names;
    }

    NamedProcess editor{"resolve"};
};

// A client's project unzipped into Downloads and filed into: the folders the filing makes there and
// the downloads it moves into them are the program's own work, never downloads of their own.
TEST_F(ProgramWithAnEditorTest, NothingTheFilingMakesInAProjectKeptInDownloadsIsOffered) {
    const QString projectFolder = home.downloads() + "/ClientJob";
    const QString project = writeFile(projectFolder + "/ClientJob.prproj", "premiere");
    program.start(programPath(), {});
    ASSERT_TRUE(answersHealth(port, 60000));
    announce(project);

    // One after another, so that each filing meets the folders the last one made.
    const QStringList names{"night drive.wav", "riser.wav", "outro.wav"};
    for (const QString& name : names) {
        download(name, QByteArray(48 * 1024, name.front().toLatin1()));
        ASSERT_TRUE(waitFor([&] { return placed(projectFolder, name).size() == 1; }, 60000))
            << name.toStdString() << " was not filed";
    }
    // Begun after the filings' folders and files appeared, so their checks have ended when it is filed.
    download("marker.wav", QByteArray(16 * 1024, 'm'));
    ASSERT_TRUE(waitFor([&] { return placed(projectFolder, "marker.wav").size() == 1; }, 60000));
    waitFor([] { return false; }, 1000);

    EXPECT_EQ(queuedNames().join(", ").toStdString(), (QStringList(names) << "marker.wav").join(", ").toStdString());
    EXPECT_EQ(recorded("failed").join(", ").toStdString(), "");
    EXPECT_EQ(recorded("completed").size(), names.size() + 1);
    EXPECT_TRUE(QFileInfo::exists(project));
}

// Folders the user makes in Downloads to sort downloads into: a waiting download's row follows its
// file into such a folder and back, one row at the file's place, never the folder; approved
// afterwards, it is filed from where it lies. A folder with a new download of its own besides is
// still a download, and the row of the one moved in goes with it.
TEST_F(ProgramWithAnEditorTest, ARowFollowsItsFileIntoAFolderOfTheUsersAndBack) {
    const QString projectFolder = home.path() + "/Projects/Promo";
    const QString project = writeFile(projectFolder + "/Promo.prproj", "premiere");
    const QString approveNow = home.path() + "/approve now";
    QProcessEnvironment environment = program.processEnvironment();
    environment.insert("KESTRUNE_TEST_APPROVE_QUEUED", approveNow);
    program.setProcessEnvironment(environment);
    program.start(programPath(), {});
    ASSERT_TRUE(answersHealth(port, 60000));
    announce(project);

    const QString downloads = home.downloads();
    const auto move = [](const QString& from, const QString& to) {
        EXPECT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0)
            << from.toStdString() << " -> " << to.toStdString();
    };
    const auto pause = [](int ms) { waitFor([] { return false; }, ms); };
    constexpr int kLongerThanItsChecks = 3000;
    const struct {
        QString file;
        QString folder;
        int madeAheadMs;  // the folder stands empty this long first
        int insideMs;     // -1: the file stays in the folder
        bool newOneBeside;  // a new download of the folder's own comes with it
        QString row;
    } cases[] = {
        {"at once.wav", "Sorted", 0, 0, false, "at once.wav"},
        {"paused.wav", "Sorted later", 0, kLongerThanItsChecks, false, "paused.wav"},
        {"kept.wav", "Kept", 0, -1, false, "Kept/kept.wav"},
        {"early.wav", "Made earlier", kLongerThanItsChecks, -1, false, "Made earlier/early.wav"},
        {"joined.wav", "Batch", 0, -1, true, "Batch"},
    };
    for (const auto& c : cases) download(c.file, QByteArray(24 * 1024, c.file.front().toLatin1()));
    for (const auto& c : cases)
        ASSERT_TRUE(waitFor([&] { return timesQueued(c.file) == 1; }, 60000)) << c.file.toStdString() << " was not queued";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const QString folder = downloads + "/" + c.folder;
        ASSERT_TRUE(QDir().mkdir(folder));
        pause(c.madeAheadMs);
        move(downloads + "/" + c.file, folder + "/" + c.file);
        if (c.newOneBeside) writeFile(folder + "/fresh.wav", QByteArray(24 * 1024, 'f'));
        if (c.insideMs < 0) continue;
        if (c.insideMs > 0) {
            EXPECT_TRUE(waitFor([&] { return rows().contains(c.folder + "/" + c.file); }, 60000))
                << "the row did not follow its file in: " << rows().join(", ").toStdString();
            pause(c.insideMs);
        }
        move(folder + "/" + c.file, downloads + "/" + c.file);
    }
    // Handed over after all of the above, so the queue has heard of them when its row comes.
    download("last.wav", QByteArray(16 * 1024, 'l'));
    ASSERT_TRUE(waitFor([&] { return timesQueued("last.wav") == 1; }, 60000));
    QStringList expected{"last.wav"};
    for (const auto& c : cases) expected << c.row;
    expected.sort();
    EXPECT_TRUE(waitFor([&] { return rows() == expected; }, kProgramStartMs))
        << rows().join(", ").toStdString() << "\nwanted " << expected.join(", ").toStdString();
    for (const auto& c : cases) {
        EXPECT_EQ(timesQueued(c.file), 1) << c.file.toStdString();
        EXPECT_EQ(timesQueued(c.folder), c.newOneBeside ? 1 : 0) << c.folder.toStdString();
    }

    // The user comes back and approves each: filed from where it lies, the user's folders kept.
    writeFile(approveNow, "");
    download("trigger.wav", QByteArray(16 * 1024, 't'));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(downloads + "/" + c.row); }, 60000)) << "not filed";
        EXPECT_EQ(placed(projectFolder, c.file).size(), 1);
        if (!c.newOneBeside) EXPECT_TRUE(QFileInfo(downloads + "/" + c.folder).isDir());
    }
    EXPECT_TRUE(waitFor([&] { return recorded("completed").size() == qsizetype(std::size(cases)) + 2; }, 60000))
        << recorded("completed").join(", ").toStdString();
    EXPECT_EQ(recorded("failed").join(", ").toStdString(), "");
}

}  // namespace
}  // namespace kestrune::test
