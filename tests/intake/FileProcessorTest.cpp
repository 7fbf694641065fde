/*
 * Files downloads into a project tree built in a temporary home, then checks what FileProcessor
 * left behind. Each fixture test starts from one project on disk and a processor wired to
 * in-memory settings, a recording job sink, a log file, a history and a settable clock. A test
 * builds an item or a history record, hands it to the placing or re-filing calls, and compares the
 * returned result with the disk, the log lines and the recorded jobs. Log and sink keep growing
 * within a test, so later counts include earlier placements. The bin path tests call the processor
 * directly and move nothing.
 */
#include "intake/FileProcessor.h"

#include "ZipFixture.h"
#include "support/ImageMount.h"
#include "support/MemorySettings.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Stands in for the real receiver of jobs by keeping a copy of each one in arrival order. The
// mutex lets a job be added on one thread while the test reads on another.
class RecordingJobSink : public JobSink {
public:
    void addJob(const JobRequest& job) override {
        QMutexLocker lock(&m_lock);
        m_jobs.append(job);
    }
    // Hands out the list by value, so the caller can go through it after the lock is released
    // while further jobs arrive.
    QList<JobRequest> jobs() const {
        QMutexLocker lock(&m_lock);
        return m_jobs;
    }

private:
    // Mutable because jobs() is const and still has to lock.
    mutable QMutex m_lock;
    QList<JobRequest> m_jobs;
};

// The part of a log entry these tests compare; other keys in the JSON are not read.
struct LogLine {
    QString from;
    QString to;
    QString itemId;
};

// Parses the log as one JSON object per line, in file order. A log that cannot be opened gives an
// empty list, so a test expecting no lines passes whether the file is empty or was never created.
QList<LogLine> readLog(const QString& path) {
    QList<LogLine> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Text ending in a newline splits into a last empty piece, which is not an entry and would
        // not parse as JSON.
        if (line.isEmpty()) continue;
        const Json json = parseJson(line);
        lines.append({fromStd(json["from"]), fromStd(json["to"]), fromStd(json["itemId"])});
    }
    return lines;
}

// Everything below a folder, hidden entries included.
QStringList namesIn(const QString& folder) {
    QStringList out;
    QDir dir(folder);
    // Lists direct entries only, as bare names; what lies inside a subfolder is not visited. The
    // hidden and system filters make a leftover temporary show up in the comparison.
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        out << name;
    // QDir sorts without regard to case by default. This sort compares characters, so capitals
    // come first: "Shoot" stands before "clip.mov", the order the expected lists are written in.
    out.sort();
    return out;
}

// A Premiere project "Job" inside a projects root, with numbered folders beside the project folder.
class FileProcessorTest : public ::testing::Test {
protected:
    // Leaves 03_Audio and 02_Footage empty, so deeper folders such as 03_Audio/Music/Happy exist
    // only if a test or the processor makes them.
    void SetUp() override {
        root = m_home.path() + "/Projects";
        job = root + "/Job";
        QDir().mkpath(job + "/Premiere");
        QDir().mkpath(job + "/02_Footage");
        QDir().mkpath(job + "/03_Audio");
        writeFile(job + "/Premiere/Job.prproj", "project");
        // The project path names the .prproj file, two levels below the projects root's "Job"
        // folder. Targets and bin paths in the tests are nevertheless relative to "Job", not to
        // "Premiere".
        project = {newUuid(), "Job", root, job + "/Premiere/Job.prproj", now()};
        makeProcessor(Config::defaultValue());
    }

    // Builds a fresh history and processor around the given settings; log and sink carry over.
    // Call it again to change the settings in mid-test, but not while an asynchronous answer is
    // pending, because the previous processor still points to the history that the first statement
    // replaces.
    void makeProcessor(Config config) {
        m_history = std::make_unique<ProcessingHistoryManager>(m_home.appSupport(), [this] { return m_now; });
        FileProcessor::Dependencies dependencies;
        dependencies.settings = std::make_shared<MemorySettings>(std::move(config));
        // These are plain pointers: the fixture keeps ownership of the sink, the log and the
        // history, and they have to outlive the processor.
        dependencies.jobs = &m_jobs;
        dependencies.moveLog = &m_log;
        dependencies.history = m_history.get();
        // Captures the fixture, not the value, so a test that changes m_now changes the time the
        // processor sees from then on.
        dependencies.clock = [this] { return m_now; };
        m_processor = std::make_unique<FileProcessor>(std::move(dependencies));
    }

    // Describes a placement without touching the disk, so the source need not exist. targetPath is
    // the full destination including the item's own name, not the folder to put it in. Tests that
    // need a missing project or path reset those optional fields afterwards.
    DownloadItem itemFor(const QString& path, const QString& targetPath, AssetType type = AssetType::music) const {
        DownloadItem item;
        item.id = newUuid();
        item.path = path;
        item.predictedType = type;
        item.status = ItemStatus::processing;
        item.targetProject = project;
        item.targetPath = targetPath;
        return item;
    }

    // Reads the file anew at each call, so a list taken earlier does not grow with later
    // placements.
    QList<LogLine> logLines() const { return readLog(m_log.logPath()); }

    // Declared first because m_log's initializer asks it for a path, and destroyed last, after the
    // members that use its folders.
    TempHome m_home;
    QString root;
    QString job;
    ProjectInfo project;
    // A fixed time, so a job's createdAt can be compared exactly.
    TimeStamp m_now = 1'700'000'000;
    Logger m_log{m_home.appSupport() + "/actions.log"};
    RecordingJobSink m_jobs;
    std::unique_ptr<ProcessingHistoryManager> m_history;
    // Declared after the log, sink and history it points to, so it is destroyed before them.
    std::unique_ptr<FileProcessor> m_processor;
};

}  // namespace

// Follows one file through the whole placement: the move itself, the returned paths, the log entry
// and the job, which all have to name the same target.
TEST_F(FileProcessorTest, PlacesAFileWithOneLogLineAndOneJob) {
    const QString source = writeFile(m_home.downloads() + "/song.wav", "audio");
    // Neither Music nor Happy exists yet, so the placement also has to create the missing folders
    // between 03_Audio and the file.
    const QString target = job + "/03_Audio/Music/Happy/song.wav";
    const DownloadItem item = itemFor(source, target);

    const auto placed = m_processor->place(item, true);
    // Asserted rather than expected, since the result is dereferenced below; on failure the
    // processor's own detail is printed.
    ASSERT_TRUE(placed) << placed.error().detail.toStdString();
    EXPECT_EQ(readFile(target), "audio");
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(placed->placedPaths, QStringList{target});

    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].from, source);
    EXPECT_EQ(lines[0].to, target);
    EXPECT_EQ(lines[0].itemId, uuidToString(item.id));

    ASSERT_EQ(m_jobs.jobs().size(), 1);
    // Copied by value: jobs() returns a temporary list, and a reference to its first element would
    // not survive this statement.
    const JobRequest sent = m_jobs.jobs().first();
    // The job in the result and the one the sink received are the same request, matched by id.
    EXPECT_EQ(placed->job->id, sent.id);
    EXPECT_EQ(sent.projectPath, project.projectPath);
    EXPECT_EQ(sent.finderTargetDir, job + "/03_Audio/Music/Happy");
    EXPECT_EQ(sent.premiereBinPath, "03_Audio/Music/Happy");  // "03_Audio" is the type's own folder
    EXPECT_EQ(sent.files, QStringList{target});
    EXPECT_EQ(sent.createdAt, m_now);
    EXPECT_EQ(sent.assetType, QString("Music"));
    EXPECT_EQ(sent.nleType, NLEType::premiere);
    EXPECT_FALSE(sent.syncId);
    EXPECT_TRUE(sent.pendingHashes.isEmpty());
}

TEST_F(FileProcessorTest, PlacesAFolderWholeAndWithoutAJobWhenNoneIsWanted) {
    // A folder whose name ends in ".zip" is still a folder.
    const QString source = m_home.downloads() + "/Stems.zip";
    writeFile(source + "/drums.wav", "d");
    writeFile(source + "/Sub/bass.wav", "b");
    // The target repeats the ".zip" ending. Taken for an archive, the source would stay in
    // Downloads and be unpacked into a folder named "Stems"; the checks below require a plain move
    // under the full name.
    const QString target = job + "/03_Audio/Stems.zip";

    const auto placed = m_processor->place(itemFor(source, target), true);
    ASSERT_TRUE(placed) << placed.error().detail.toStdString();
    EXPECT_EQ(readFile(target + "/Sub/bass.wav"), "b");
    EXPECT_FALSE(QFileInfo::exists(source));
    // A folder is logged as one move, however many files it holds.
    EXPECT_EQ(logLines().size(), 1);
    ASSERT_EQ(m_jobs.jobs().size(), 1);
    EXPECT_EQ(m_jobs.jobs().first().files, QStringList{target});  // the folder once, not its files

    const QString second = writeFile(m_home.downloads() + "/take.wav", "t");
    const auto unjobbed = m_processor->place(itemFor(second, job + "/03_Audio/take.wav"), false);
    ASSERT_TRUE(unjobbed);
    EXPECT_FALSE(unjobbed->job);
    // The move without a job is logged as well: the log goes from one line to two while the sink
    // stays at one job.
    EXPECT_EQ(logLines().size(), 2);
    EXPECT_EQ(m_jobs.jobs().size(), 1);
}

TEST_F(FileProcessorTest, ExtractsAnArchiveWithOneLogLinePerFile) {
    // The upper-case ending must be recognised as an archive too. "Sub/" is a bare directory entry
    // and must not appear among the placed files.
    const QString archive = writeZip(m_home.downloads() + "/Pack.ZIP",
                                     {{"a.wav", "a"}, {"Sub/", ""}, {"Sub/b.wav", "b"}, {"c.wav", "c"}});
    const QString folder = job + "/03_Audio/SFX";
    // The target names the archive, but its contents go into a folder of that name without the
    // ending: ".../SFX/Pack.ZIP" becomes ".../SFX/Pack/".
    const auto placed = m_processor->place(itemFor(archive, folder + "/Pack.ZIP", AssetType::sfx), true);
    ASSERT_TRUE(placed) << placed.error().detail.toStdString();

    // Sorted by path, not in the archive's order (a, Sub/b, c). Capitals sort before small
    // letters, so "Sub/b.wav" comes before "a.wav".
    const QStringList expected = {folder + "/Pack/Sub/b.wav", folder + "/Pack/a.wav", folder + "/Pack/c.wav"};
    EXPECT_EQ(placed->placedPaths, expected);
    EXPECT_TRUE(QFileInfo::exists(archive));  // the archive stays where it was
    const auto lines = logLines();
    // Has to stop the test on a mismatch, because the loop indexes three lines. Each line must
    // match the placed path at the same position.
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].from, archive);
        EXPECT_EQ(lines[i].to, expected[i]);
    }
    ASSERT_EQ(m_jobs.jobs().size(), 1);
    EXPECT_EQ(m_jobs.jobs().first().files, expected);
    EXPECT_EQ(m_jobs.jobs().first().assetType, QString("SFX"));

    // An archive that holds nothing still gives its (empty) job, and no log line.
    const QString empty = writeZip(m_home.downloads() + "/Empty.zip", {{"Only/", ""}});
    const auto nothing = m_processor->place(itemFor(empty, folder + "/Empty.zip"), true);
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->placedPaths.isEmpty());
    // Still the three lines of the first archive, while the job count rises from one to two.
    EXPECT_EQ(logLines().size(), 3);
    EXPECT_EQ(m_jobs.jobs().size(), 2);
}

TEST_F(FileProcessorTest, AnExistingTargetFailsWithoutBeingTouched) {
    const QString target = writeFile(job + "/03_Audio/song.wav", "the user's take");
    const QString source = writeFile(m_home.downloads() + "/song.wav", "download");
    // Makes a Pack folder with other contents in the project. If the placement merged folders,
    // new.wav would turn up beside keep.wav, which the listing after the loop would show.
    const QString folderTarget = writeFile(job + "/03_Audio/Pack/keep.wav", "keep");
    writeFile(m_home.downloads() + "/Pack/new.wav", "new");

    // What the user reads names the item as what it is.
    const struct {
        QString from, to;
        const char* text;
    } cases[] = {
        {source, target, "The file could not be moved: File exists"},
        {m_home.downloads() + "/Pack", job + "/03_Audio/Pack", "The folder could not be moved: File exists"},
    };
    for (const auto& c : cases) {
        const auto placed = m_processor->place(itemFor(c.from, c.to), true);
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error().kind, FileProcessorError::Kind::moveFailed);
        EXPECT_EQ(placed.error().systemError, EEXIST);
        // The first half depends on whether the source is a file or a folder; the second is the
        // system's text for EEXIST.
        EXPECT_EQ(placed.error().text(), c.text);
        EXPECT_TRUE(QFileInfo::exists(c.from));
    }
    EXPECT_EQ(readFile(target), "the user's take");
    EXPECT_EQ(namesIn(job + "/03_Audio/Pack"), QStringList{"keep.wav"});
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_TRUE(m_jobs.jobs().isEmpty());
}

// An item without a project, one without a target path and one whose source does not exist are all
// reported as missingTarget, under one status key.
TEST_F(FileProcessorTest, MissingTargetsAndSources) {
    const QString source = writeFile(m_home.downloads() + "/a.wav", "a");
    DownloadItem noProject = itemFor(source, job + "/03_Audio/a.wav");
    noProject.targetProject.reset();
    DownloadItem noPath = itemFor(source, job + "/03_Audio/a.wav");
    noPath.targetPath.reset();
    // Aims at a folder that does not exist, so the check after the loop can tell whether the
    // source was looked for before folders were made.
    const DownloadItem gone = itemFor(m_home.downloads() + "/gone.wav", job + "/New/gone.wav");

    for (const DownloadItem& item : {noProject, noPath, gone}) {
        const auto placed = m_processor->place(item, true);
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error().kind, FileProcessorError::Kind::missingTarget);
        EXPECT_EQ(placed.error().localizationKey(), "status.failed.missing_target");
    }
    EXPECT_FALSE(QFileInfo::exists(job + "/New"));  // a failed filing makes no folder
    EXPECT_TRUE(QFileInfo::exists(source));
}

// The editor still lists the project, but its folder was removed or its disk unplugged: nothing is
// made in its place, the download stays in Downloads and the editor is handed nothing.
TEST_F(FileProcessorTest, AProjectFolderThatIsGoneFailsThePlacement) {
    const QString folderProject = root + "/Promo";
    QDir().mkpath(folderProject + "/02_Footage");
    // Here the project path is the folder itself, not a file inside it, so both kinds of project
    // are covered.
    const ProjectInfo promo{newUuid(), "Promo", root, folderProject, now()};
    struct Case {
        const char* label;
        ProjectInfo project;
        QString removed;
        QString target;
    };
    // Each row pairs a project with the folder to delete and a target below it. The last row
    // deletes the projects root, which takes both projects with it.
    const QList<Case> cases{
        {"project folder removed", project, job, job + "/03_Audio/Music/Happy/song.wav"},
        {"folder project removed", promo, folderProject, folderProject + "/02_Footage/song.wav"},
        {"whole root gone", project, root, job + "/03_Audio/song.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Written again for each row, before anything is deleted, so every row starts with both a
        // file and a folder to place.
        const QString file = writeFile(m_home.downloads() + "/song.wav", "audio");
        const QString folder = m_home.downloads() + "/Stems";
        writeFile(folder + "/drums.wav", "d");
        QDir(c.removed).removeRecursively();
        for (const QString& source : {file, folder}) {
            // Keeps the row's target folder but takes the source's own name: in the first row the
            // folder download aims at ".../Music/Happy/Stems" rather than at "song.wav".
            DownloadItem item = itemFor(source, QFileInfo(c.target).path() + "/" + QFileInfo(source).fileName());
            item.targetProject = c.project;
            const auto placed = m_processor->place(item, true);
            ASSERT_FALSE(placed);
            EXPECT_EQ(placed.error().kind, FileProcessorError::Kind::missingTarget);
            EXPECT_TRUE(placed.error().detail.contains("no longer exists")) << placed.error().detail.toStdString();
            EXPECT_TRUE(QFileInfo::exists(source)) << "stays in Downloads";
        }
        EXPECT_FALSE(QFileInfo::exists(c.removed)) << "nothing is made in its place";
        EXPECT_TRUE(m_jobs.jobs().isEmpty());
        EXPECT_TRUE(logLines().isEmpty());
        // Restores the project folders for the next row, since the row just run may have removed
        // either of them or the whole root. It has to come after the checks that nothing was
        // recreated.
        QDir().mkpath(job + "/Premiere");
        writeFile(job + "/Premiere/Job.prproj", "project");
        QDir().mkpath(folderProject);
    }

    // Re-filing into a project whose folder is gone leaves the file where it is filed.
    const QString placed = writeFile(job + "/02_Footage/clip.mov", "clip");
    HistoryItem record;
    record.id = newUuid();
    record.destinationPath = placed;
    // The last row's clean-up made this folder again, so it has to be removed once more before
    // re-filing into it.
    QDir(folderProject).removeRecursively();
    const auto refiled = m_processor->refile(record, promo, AssetType::music, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(refiled);
    EXPECT_EQ(refiled.error().kind, FileProcessorError::Kind::missingTarget);
    EXPECT_EQ(readFile(placed), "clip");
    EXPECT_FALSE(QFileInfo::exists(folderProject));
    EXPECT_TRUE(m_jobs.jobs().isEmpty());
}

TEST_F(FileProcessorTest, MovesAcrossFileSystems) {
    // A rename cannot cross file systems, so a source on /dev/shm forces the processor to copy and
    // then remove the original.
    QTemporaryDir shm("/dev/shm/kestrune-place-XXXXXX");
    if (!shm.isValid() || deviceOf(shm.path()) == deviceOf(job))
        GTEST_SKIP() << "no second file system: /dev/shm is missing or on the project's file system";

    // 3 << 20 is 3,145,728 bytes, so the copy is not a matter of a few bytes; the whole content is
    // compared later.
    const QString file = writeFile(shm.path() + "/clip.mov", QByteArray(3 << 20, 'v'));
    const QString folder = shm.path() + "/Shoot";
    writeFile(folder + "/A001.mov", "a");
    writeFile(folder + "/Day 2/B001.mov", QByteArray(100000, 'b'));
    // The link is relative, naming just its neighbour in the folder.
    ASSERT_TRUE(QFile::link("A001.mov", folder + "/latest"));

    const QString fileTarget = job + "/02_Footage/clip.mov";
    const QString folderTarget = job + "/02_Footage/Shoot";
    ASSERT_TRUE(m_processor->place(itemFor(file, fileTarget, AssetType::footage), true));
    ASSERT_TRUE(m_processor->place(itemFor(folder, folderTarget, AssetType::footage), true));

    EXPECT_NE(deviceOf(fileTarget), deviceOf(shm.path()));
    EXPECT_EQ(readFile(fileTarget), QByteArray(3 << 20, 'v'));
    EXPECT_EQ(readFile(folderTarget + "/Day 2/B001.mov"), QByteArray(100000, 'b'));
    // symLinkTarget() resolves a relative link against the folder it stands in. The moved link
    // therefore has to lead to the new A001.mov, not back to /dev/shm.
    EXPECT_EQ(QFileInfo(folderTarget + "/latest").symLinkTarget(), folderTarget + "/A001.mov");
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(namesIn(job + "/02_Footage"), (QStringList{"Shoot", "clip.mov"}));  // no temporary copy left
    EXPECT_EQ(logLines().size(), 2);
    EXPECT_EQ(m_jobs.jobs().size(), 2);
}

// Covers the asynchronous form of place: the result comes through a callback instead of a return
// value.
TEST_F(FileProcessorTest, ProcessAnswersOnTheMainThread) {
    const QString source = writeFile(m_home.downloads() + "/vo.wav", "v");
    QObject receiver;
    // Empty until the callback runs, which separates "no answer yet" from an answer holding an
    // error.
    std::optional<Result<Placement, FileProcessorError>> answer;
    bool onMainThread = false;
    // The callback writes to locals of this test by reference, so the test waits for the answer
    // before it reads them.
    m_processor->process(itemFor(source, job + "/03_Audio/VO/vo.wav", AssetType::vo), true, &receiver,
                         [&](Result<Placement, FileProcessorError> result) {
                             onMainThread = QThread::currentThread() == qApp->thread();
                             answer = std::move(result);
                         });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }, 10000));
    EXPECT_TRUE(*answer);
    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(QFileInfo::exists(job + "/03_Audio/VO/vo.wav"));
}

// --- Bin paths ---

TEST_F(FileProcessorTest, BinPathFollowsTheMappingElseTheMainFolderAndTypeFolder) {
    const QString happy = job + "/03_Audio/Music/Happy";
    QDir().mkpath(happy);
    // "03_Audio" and the music keyword "audio" are the same name: kept.
    EXPECT_EQ(m_processor->binPath(happy, project, AssetType::music), "03_Audio/Music/Happy");
    // The bin names the folders the file went to, whatever other folders of its type there are.
    QDir().mkpath(job + "/05_SFX");
    EXPECT_EQ(m_processor->binPath(happy, project, AssetType::sfx), "03_Audio/Music/Happy");
    EXPECT_EQ(m_processor->binPath(happy, project, AssetType::vo), "03_Audio/Music/Happy");
    const QString graphics = job + "/04_Visuals/01_Graphics";
    QDir().mkpath(graphics);
    EXPECT_EQ(m_processor->binPath(graphics, project, AssetType::graphic), "04_Visuals/01_Graphics");
    // Adds a second folder that fits the type and repeats the question: the answer must be the
    // same as before it existed.
    QDir().mkpath(job + "/04_Graphics");
    EXPECT_EQ(m_processor->binPath(graphics, project, AssetType::graphic), "04_Visuals/01_Graphics");
    // The main folder itself: its name.
    EXPECT_EQ(m_processor->binPath(job, project, AssetType::vo), "Job");

    Config config = Config::defaultValue();
    ProjectMapping mapping;
    // The key is relative to the project's main folder and also covers what lies below it. The
    // folder asked about is 03_Audio/Music/Happy, and the mapped bin is returned as it stands,
    // without "Happy" added.
    mapping.finderToPremiere = {{"03_Audio/Music", "Mapped/Tunes"}};
    // Mappings are looked up by project path, here the .prproj file.
    config.mappings.insert(project.projectPath, mapping);
    makeProcessor(config);
    EXPECT_EQ(m_processor->binPath(happy, project, AssetType::sfx), "Mapped/Tunes");
}

TEST_F(FileProcessorTest, BinPathOfAProjectWithoutAFolderOfItsOwnIsTheFolderName) {
    const QString resolveFolder = m_home.path() + "/Media/Drop";
    QDir().mkpath(resolveFolder);
    // The root is empty and the project path leads to no folder on disk, so there is nothing to
    // make the bin path relative to and the last folder name, "Drop", is used.
    const ProjectInfo resolve{newUuid(), "Film", "", "/resolve-project/Film", now()};
    EXPECT_EQ(m_processor->binPath(resolveFolder, resolve, AssetType::music), "Drop");
}

TEST_F(FileProcessorTest, BinPathInARootOfNumberedProjectsStartsAtTheProject) {
    const QString numbered = m_home.path() + "/Numbered";
    // Delta has numbered neighbours but no number of its own. Were the projects root taken for the
    // main folder, the bin would be "Delta/Footage" instead of "Footage".
    for (const char* folder : {"01_Alpha", "02_Beta", "Delta/Footage"}) QDir().mkpath(numbered + "/" + folder);
    const ProjectInfo delta{newUuid(), "Delta", numbered, numbered + "/Delta", now()};
    EXPECT_EQ(m_processor->binPath(numbered + "/Delta/Footage", delta, AssetType::footage), "Footage");
}

TEST_F(FileProcessorTest, AFolderBesideTheMainFolderKeepsItsWholePath) {
    // "/Projects/Job2/Music" merely begins with the text "/Projects/Job"; it is not inside it.
    const QString beside = root + "/Job2/Music";
    QDir().mkpath(beside);
    const QString bin = m_processor->binPath(beside, project, AssetType::unknown);
    // mid(1) drops the leading slash: a path outside the main folder becomes a bin path with all
    // its folders.
    EXPECT_EQ(bin, beside.mid(1));
}

// --- Re-filing ---

TEST_F(FileProcessorTest, RefilingTakesTheNextFreeNumberedNameAndUpdatesTheHistory) {
    const QString placed = writeFile(job + "/02_Footage/clip.mov", "clip");
    DownloadItem item = itemFor(m_home.downloads() + "/clip.mov", placed, AssetType::footage);
    item.status = ItemStatus::completed;
    // Lets the history create the record from a completed item, so the id, timestamp and source
    // path compared at the end are ones it stored itself.
    m_history->record(item);
    const HistoryItem record = m_history->records().first();

    const QString otherRoot = m_home.path() + "/Other";
    writeFile(otherRoot + "/Film/Premiere/Film.prproj", "p");
    QDir().mkpath(otherRoot + "/Film/03_Audio");
    const ProjectInfo film{newUuid(), "Film", otherRoot, otherRoot + "/Film/Premiere/Film.prproj", now()};
    const QString audio = otherRoot + "/Film/03_Audio";
    // With clip.mov and clip_2.mov taken, the search for a free name has to go on to clip_3.mov;
    // the number goes before the extension.
    writeFile(audio + "/clip.mov", "old one");
    writeFile(audio + "/clip_2.mov", "old two");

    QObject receiver;
    std::optional<Result<Placement, FileProcessorError>> answer;
    // The asynchronous counterpart of refile(): the same arguments, plus a receiver and a
    // callback.
    m_processor->moveExistingFile(record, film, AssetType::music, std::nullopt, std::nullopt, std::nullopt, &receiver,
                                  [&](Result<Placement, FileProcessorError> result) { answer = std::move(result); });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }, 10000));
    ASSERT_TRUE(*answer) << answer->error().detail.toStdString();

    const QString moved = audio + "/clip_3.mov";
    EXPECT_EQ((*answer)->placedPaths, QStringList{moved});
    EXPECT_EQ(readFile(moved), "clip");
    EXPECT_EQ(readFile(audio + "/clip.mov"), "old one");
    EXPECT_FALSE(QFileInfo::exists(placed));

    ASSERT_EQ(m_jobs.jobs().size(), 1);  // always, whatever the editor's state
    EXPECT_EQ(m_jobs.jobs().first().files, QStringList{moved});
    EXPECT_EQ(m_jobs.jobs().first().projectPath, film.projectPath);
    EXPECT_EQ(m_jobs.jobs().first().assetType, QString("Music"));
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    // The move starts from where the file was filed, not from Downloads, and is logged under the
    // history record's id.
    EXPECT_EQ(lines[0].from, placed);
    EXPECT_EQ(lines[0].itemId, uuidToString(record.id));

    // The record is changed in place: destination, project and type follow the move, while the id,
    // timestamp, status and original source stay as they were.
    const HistoryItem updated = m_history->records().first();
    EXPECT_EQ(updated.destinationPath, moved);
    EXPECT_EQ(updated.targetProject, QString("Film"));
    EXPECT_EQ(updated.assetType, AssetType::music);
    EXPECT_EQ(updated.id, record.id);
    EXPECT_EQ(updated.timestamp, record.timestamp);
    EXPECT_EQ(updated.status, record.status);
    EXPECT_EQ(updated.sourcePath, record.sourcePath);
}

TEST_F(FileProcessorTest, RefilingANameWithoutExtensionAndARecordNoLongerInTheHistory) {
    const QString notes = writeFile(m_home.path() + "/Elsewhere/notes", "n");
    // Built by hand and never added to the history. Re-filing must still work and must not add a
    // record for it.
    HistoryItem record;
    record.id = newUuid();
    record.destinationPath = notes;

    Config config = Config::defaultValue();
    config.folderStructurePreset = FolderStructurePreset::flat;  // resolves to the main folder
    makeProcessor(config);
    const QString main = job;
    writeFile(main + "/notes", "taken too");
    const auto moved = m_processor->refile(record, project, AssetType::vo, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(moved) << moved.error().detail.toStdString();
    // Without an extension the number goes at the end of the name: "notes" is taken, so the file
    // becomes "notes_2".
    EXPECT_EQ(moved->placedPaths, QStringList{main + "/notes_2"});
    EXPECT_TRUE(m_history->records().isEmpty());

    record.destinationPath = job + "/nothing-here";
    const auto missing = m_processor->refile(record, project, AssetType::vo, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, FileProcessorError::Kind::missingTarget);
}

TEST_F(FileProcessorTest, RefilingIntoTheTypeAFileHasLeavesItWhereItIsFiled) {
    // A voice-over folder inside the audio folder. In the third row below, music must leave it for
    // 03_Audio, although it already lies somewhere under the audio folder.
    QDir().mkpath(job + "/03_Audio/03_VO");
    struct Case {
        const char* label;
        QString placed;  // below the project's folder
        AssetType type;
        QString expected;  // below the project's folder; the placed path: it stays, with no job
    };
    // The first two rows expect the path they start from, so the file stays. In the others the
    // expected path differs; 02_SFX does not exist beforehand and has to be made.
    const QList<Case> cases{
        {"a song in its mood folder, as music", "03_Audio/Mood/Happy/song.wav", AssetType::music,
         "03_Audio/Mood/Happy/song.wav"},
        {"a shot in a subfolder of the footage, as footage", "02_Footage/Drone/shot.mov", AssetType::footage,
         "02_Footage/Drone/shot.mov"},
        {"voice-over below the audio folder, as music", "03_Audio/03_VO/take.wav", AssetType::music,
         "03_Audio/take.wav"},
        // "02_Footage" is the program's own structure: sound effects go below its audio folder.
        {"a song in its mood folder, as a sound effect", "03_Audio/Mood/Calm/hit.wav", AssetType::sfx,
         "03_Audio/02_SFX/hit.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HistoryItem record;
        record.id = newUuid();
        record.destinationPath = writeFile(job + "/" + c.placed, "data");
        // Taken per row because the sink keeps the jobs of earlier rows; only the difference
        // counts.
        const qsizetype jobs = m_jobs.jobs().size();
        const auto result = m_processor->refile(record, project, c.type, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(result) << result.error().detail.toStdString();
        // Derived from the row itself: equal paths mean no move and no new job, different paths
        // mean one of each.
        const bool stays = c.expected == c.placed;
        EXPECT_EQ(result->alreadyThere, stays);
        EXPECT_EQ(result->placedPaths, QStringList{job + "/" + c.expected});
        EXPECT_EQ(readFile(job + "/" + c.expected), "data");
        EXPECT_EQ(m_jobs.jobs().size(), jobs + (stays ? 0 : 1));  // no second import of a file already there
    }
}

// A folder and a file filed on a FAT disk that fusefat mounts, re-filed into a project on another
// disk: each leaves the FAT disk, and nothing of the program's is left there. That driver moves a
// folder entry by entry (its claim is a new folder) and gives a file it renames the time of the
// rename (so the files were written a while ago, as downloads are).
TEST_F(FileProcessorTest, WhatIsRefiledFromAFusefatDiskLeavesIt) {
    ImageMount disk(ImageMount::Format::fat32);
    if (disk.path().isEmpty()) GTEST_SKIP() << disk.unavailable().toStdString();
    const QString audio = disk.path() + "/Old/03_Audio";
    // Keys are paths below the audio folder, so they serve both to write the files and to find
    // them again after the move.
    const QMap<QString, QByteArray> files{{"Stems/kick.wav", "kick"},
                                          {"Stems/Takes/snare.wav", QByteArray(100000, 's')},
                                          {"score.wav", QByteArray(200000, 'm')}};
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QByteArray path = QFile::encodeName(writeFile(audio + "/" + it.key(), it.value()));
        // Access time, then modification time, each as seconds and nanoseconds; both are set to
        // the same past moment.
        const struct timespec written[2] = {{1700000000, 0}, {1700000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), written, 0), 0);
    }
    for (const QString& name : {"Stems", "score.wav"}) {
        SCOPED_TRACE(name.toStdString());
        HistoryItem record;
        record.id = newUuid();
        record.destinationPath = audio + "/" + name;
        const auto moved = m_processor->refile(record, project, AssetType::music, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(moved) << moved.error().detail.toStdString();
        // value(0) gives an empty string if no path was returned, so the next check fails instead
        // of reading past the list.
        const QString target = moved->placedPaths.value(0);
        EXPECT_TRUE(target.startsWith(job + "/")) << target.toStdString();
        // Picks the files that belong to the item just moved and looks for them beside the target.
        // For "Stems" the key "Stems/kick.wav" is appended to the folder that now holds Stems;
        // "score.wav" matches only itself.
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            if (it.key().startsWith(name)) EXPECT_EQ(readFile(QFileInfo(target).path() + "/" + it.key()), it.value());
    }
    // Both items have left by now, and hidden names are listed too, so a claim or temporary left
    // on the disk would fail here and be named in the message.
    EXPECT_TRUE(namesIn(audio).isEmpty()) << namesIn(audio).join(", ").toStdString();
}
