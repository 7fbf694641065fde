/*
 * Lets a test drive the program through one filing of a download, archive or card, end it at a
 * chosen moment and check what became of the item. prepare() comes first: it fixes the writer, the
 * folders and `expected`, the map from relative name to bytes that the checks compare against.
 * start() or launch() then runs the program, begin() offers the item, holdAt() stops the process
 * at a Moment, and end() ends it. settled() and expectFiledOnceAndWhole() read the project,
 * Downloads and the history from disk, so they work across several runs of the program.
 */
#include "ProgramHandOverFixture.h"

#include "app/TerminationSignals.h"
#include "core/JsonValues.h"
#include "intake/ZipFixture.h"
#include "platform/ExtendedAttributes.h"
#include "platform/UserDefaults.h"
#include "projects/SetupManager.h"

#include "support/WaitFor.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <utility>
#include <csignal>
#include <unistd.h>

namespace kestrune::test {

namespace {

// Every write on a slow disk waits this long: a copy of a couple of MiB takes about a second.
constexpr int kSlowWriteMs = 20;
constexpr char kOrigin[] = "https://www.soundstripe.com/songs/1";

void announce(quint16 port, const QString& projectFile) {
    const int panel = connectToProgram(port);
    ASSERT_GE(panel, 0);
    const auto beat = exchange(panel, "POST", "/active-project", R"({"projectPath":")" + projectFile.toStdString() + "\"}");
    ::close(panel);
    ASSERT_TRUE(beat && beat->status == 200);
}

// The regular files below `folder`, hidden ones left out.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) files << it.next();
    return files;
}

// What the program's writes leave while under way, below `folder`.
QStringList temporariesBelow(const QString& folder) {
    QStringList found;
    // Hidden is needed because copies under way have names that begin with a dot, such as
    // ".score.wav.kestrune-" and a suffix; AllEntries makes a folder under way count as well.
    for (QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name.contains(".kestrune-") || name.endsWith(".cardkeep-tmp")) found << name;
    }
    return found;
}

}  // namespace

const char* nameOf(Writer writer) {
    switch (writer) {
    case Writer::fileSameDisk: return "a download filed on its disk";
    case Writer::fileAcrossDisks: return "a download filed across disks";
    case Writer::folderAcrossDisks: return "a folder download filed across disks";
    case Writer::archive: return "an archive extracted";
    case Writer::refiling: return "a re-filing across disks";
    case Writer::cardOffload: return "a card offload";
    }
    return "";
}

const char* nameOf(End end) {
    switch (end) {
    case End::kill: return "SIGKILL";
    case End::terminate: return "SIGTERM";
    case End::hangUp: return "SIGHUP";
    case End::sessionBus: return "the session bus gone";
    case End::display: return "the display gone";
    case End::menuQuit: return "the menu's quit";
    }
    return "";
}

const char* nameOf(Moment moment) {
    switch (moment) {
    case Moment::inItsChecks: return "in its completion check";
    case Moment::beforeClaim: return "before the claim";
    case Moment::duringCopy: return "during the copy";
    case Moment::afterName: return "just after the copy takes its name";
    case Moment::duringHandOver: return "during the hand-over";
    }
    return "";
}

void ProgramHandOverFixture::SetUp() {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first";
    UserDefaults::standard().set(SetupManager::kHasCompletedOnboardingKey, true);
    UserDefaults::standard().set(SetupManager::kLastOnboardingSchemaVersionKey, "1");
}

void ProgramHandOverFixture::TearDown() {
    // A std::thread destroyed while joinable ends the whole test process, so the grower is stopped
    // and joined here; after finishGrowing() it is no longer joinable and this does nothing.
    m_stopGrowing = true;
    if (m_grower.joinable()) m_grower.join();
    slowProject.reset();
    slowDownloads.reset();
}

// Must run before start(), begin() or destination(), which use the members set here. On false the
// failure is already recorded with its reason, but ADD_FAILURE() does not stop the test: the
// caller has to return.
bool ProgramHandOverFixture::prepare(Writer which, bool needsDisplay, bool needsBus) {
    writer = which;
    downloads = home.downloads();
    localProjectFolder = home.path() + "/Projects/Local";
    localProjectFile = writeFile(localProjectFolder + "/Local.prproj", "premiere");
    // The slow disk goes where the writer copies: to the project for the filings across disks and
    // the re-filing, to Downloads for the archive, which is extracted there. On a fast disk the
    // copy could be over before a poll sees it.
    if (which == Writer::fileAcrossDisks || which == Writer::folderAcrossDisks || which == Writer::refiling) {
        slowProject = std::make_unique<SlowProject>(home, kSlowWriteMs);
        if (slowProject->disk.path().isEmpty()) {
            ADD_FAILURE() << slowProject->disk.unavailable().toStdString();
            return false;
        }
    }
    if (which == Writer::archive) {
        slowDownloads = std::make_unique<NoLinkMount>(kSlowWriteMs);
        if (slowDownloads->path().isEmpty()) {
            ADD_FAILURE() << slowDownloads->unavailable().toStdString();
            return false;
        }
        downloads = slowDownloads->path();
        writeFile(home.configHome() + "/user-dirs.dirs", ("XDG_DOWNLOAD_DIR=\"" + downloads + "\"\n").toUtf8());
    }
    switch (which) {
    case Writer::fileSameDisk: itemName = "take.wav"; expected.insert(itemName, randomBytes(1 << 20, 1)); break;
    case Writer::fileAcrossDisks: itemName = "score.wav"; expected.insert(itemName, randomBytes(2 << 20, 2)); break;
    case Writer::refiling: itemName = "take.wav"; expected.insert(itemName, randomBytes(2 << 20, 3)); break;
    case Writer::folderAcrossDisks:
        itemName = "Song Stems";
        for (int i = 1; i <= 8; ++i) expected.insert(QStringLiteral("Song Stems/stem-%1.wav").arg(i, 2, 10, QChar('0')), randomBytes(256 << 10, 10 + i));
        break;
    case Writer::archive:
        itemName = "Pack";
        for (int i = 1; i <= 4; ++i) expected.insert(QStringLiteral("Pack/loop-%1.wav").arg(i), randomBytes(256 << 10, 20 + i));
        break;
    case Writer::cardOffload:
        card = home.path() + "/EOS_DIGITAL/PRIVATE/M4ROOT/CLIP";
        for (int i = 1; i <= 3; ++i) {
            const QString name = QStringLiteral("C%1.MP4").arg(i, 4, 10, QChar('0'));
            expected.insert(name, randomBytes(12 << 20, 30 + i));
            // The clips are on the card before the program starts, since its hook starts the
            // offload and begin() adds no files for it. Padding to four digits gives C0001.MP4 to
            // C0003.MP4.
            writeFile(card + "/" + name, expected.value(name));
        }
        itemName = "C0001.MP4";
        QDir().mkpath(localProjectFolder);
        break;
    }
    if (needsDisplay) {
        display = std::make_unique<RealDisplay>();
        QString problem;
        if (!display->start(&problem)) {
            ADD_FAILURE() << problem.toStdString();
            return false;
        }
    }
    if (needsBus) {
        bus = std::make_unique<SessionBus>();
        if (!bus->start()) {
            ADD_FAILURE() << "dbus-daemon did not start";
            return false;
        }
    }
    return true;
}

QString ProgramHandOverFixture::destination() const {
    switch (writer) {
    case Writer::fileAcrossDisks:
    case Writer::folderAcrossDisks:
    case Writer::refiling: return slowProject->folder;
    case Writer::fileSameDisk:
    case Writer::archive:
    case Writer::cardOffload: return localProjectFolder;
    }
    return {};
}

std::vector<Json> ProgramHandOverFixture::recordsOfItem() const {
    std::vector<Json> found;
    // Histories of data homes used earlier are read too, so a record written by a run under
    // another XDG_DATA_HOME is counted; a file that is not a whole JSON array is passed over.
    for (const QString& history : QStringList{home.appSupport() + "/processing_history.json"} + m_otherHistories) {
        const Json records = Json::parse(readFile(history).toStdString(), nullptr, false);
        if (!records.is_array()) continue;
        for (const Json& record : records)
            if (record.value("filename", "") == itemName.toStdString()) found.push_back(record);
    }
    return found;
}

std::string ProgramHandOverFixture::describe() const {
    QString text = "the queue said:\n" + events() + "Downloads holds:\n";
    const auto list = [&](const QString& folder) {
        for (QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             it.hasNext();)
            text += "  " + QDir(folder).relativeFilePath(it.next()) + "\n";
    };
    list(downloads);
    text += "the project holds:\n";
    list(destination());
    text += "the settings folder holds:\n";
    list(home.appSupport());
    text += "the history holds:\n" + QString::fromUtf8(readFile(home.appSupport() + "/processing_history.json"));
    text += "\nthe unfinished filings:\n" + QString::fromUtf8(readFile(home.appSupport() + "/unfinished_filings.json"));

    return text.toStdString();
}

QString ProgramHandOverFixture::events() const { return QString::fromUtf8(readFile(eventLog())); }

// The milliseconds returned are what end() wants as `startMs`, its measure of how busy the machine
// is.
std::optional<qint64> ProgramHandOverFixture::start(QProcess& program) {
    prepareStart(program);
    return timedStart(program, port);
}

// Returns without waiting for /health, so the job server may not listen yet; begin() needs it
// listening.
void ProgramHandOverFixture::launch(QProcess& program) {
    prepareStart(program);
    program.start(programPath(), {});
}

// Takes effect at the next start. An empty path goes back to the inherited data home, while
// histories named before stay in the list for recordsOfItem().
void ProgramHandOverFixture::useDataHome(const QString& dataHome) {
    m_dataHome = dataHome;
    if (!dataHome.isEmpty()) m_otherHistories.append(dataHome + "/Kestrune/processing_history.json");
}

void ProgramHandOverFixture::prepareStart(QProcess& program) {
    QProcessEnvironment environment = programEnvironment(port);
    if (!m_dataHome.isEmpty()) environment.insert("XDG_DATA_HOME", m_dataHome);
    environment.insert("KESTRUNE_TEST_EVENT_LOG", eventLog());
    environment.insert("KESTRUNE_TEST_APPROVE_QUEUED", "1");
    if (writer == Writer::refiling) environment.insert("KESTRUNE_TEST_REFILE_INTO", slowProject->file);
    if (writer == Writer::cardOffload) environment.insert("KESTRUNE_TEST_SLOW_OFFLOAD", card + "|" + localProjectFolder);
    if (display) {
        environment.insert("DISPLAY", display->name());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("KESTRUNE_TEST_WIDGET_MAP", home.path() + "/widgets.map");
    }
    // Left unset, a D-Bus client may still find the user's bus through XDG_RUNTIME_DIR, which is
    // inherited. "disabled:" names no usable transport, so connecting fails instead.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus ? bus->address() : QStringLiteral("disabled:"));
    program.setProcessEnvironment(environment);
    // The program's error output goes straight to the test's own, so nothing of it can be read
    // from the QProcess afterwards.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
}

void ProgramHandOverFixture::announceProject() {
    // A re-filing is announced with the local project too, because it starts with the item filed
    // there; KESTRUNE_TEST_REFILE_INTO names the project it moves to.
    const bool acrossDisks = writer == Writer::fileAcrossDisks || writer == Writer::folderAcrossDisks;
    // The card offload is told its project by the wizard; the editor names it for the downloads.
    announce(port, acrossDisks ? slowProject->file : localProjectFile);
}

// The job server must answer already, since the project is announced over it. The announcement
// comes before the item appears, so that the download has a project to go to when it is found.
void ProgramHandOverFixture::begin() {
    announceProject();
    const QString staging = home.path() + "/staging";
    switch (writer) {
    case Writer::fileSameDisk:
    case Writer::fileAcrossDisks:
    case Writer::refiling: {
        if (growing) {
            // Starts with 64 KiB of the prepared bytes and grows from there, so `expected` does
            // not match the file until finishGrowing() reads it again.
            const QString path = writeFile(download(), expected.value(itemName).left(64 << 10));
            ASSERT_EQ(ExtendedAttributes::write(path, ExtendedAttributes::kOriginUrl, kOrigin), 0);
            m_grower = std::thread([this, path] {
                QFile file(path);
                if (!file.open(QIODevice::Append)) return;
                // Pieces of 4 KiB at about 10 a second make some 40 KiB/s. The flush hands each
                // piece to the system at once; left in QFile's buffer, it would not show in the
                // file's size.
                for (quint64 piece = 0; !m_stopGrowing; ++piece) {
                    file.write(randomBytes(4 << 10, quint32(100 + piece)));
                    file.flush();
                    QThread::msleep(100);  // the pace of a slow download
                }
            });
            break;
        }
        // Written aside first, so that the file shows up in Downloads whole and with its origin
        // already attached; a rename on one disk keeps extended attributes.
        const QString staged = writeFile(staging + "/" + itemName, expected.value(itemName));
        ASSERT_EQ(ExtendedAttributes::write(staged, ExtendedAttributes::kOriginUrl, kOrigin), 0);
        ASSERT_TRUE(QFile::rename(staged, downloads + "/" + itemName));
        break;
    }
    case Writer::folderAcrossDisks:
        // A folder of stems is taken whole, as a file manager moves it in.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) writeFile(staging + "/" + it.key(), it.value());
        ASSERT_TRUE(QFile::rename(staging + "/" + itemName, downloads + "/" + itemName));
        break;
    case Writer::archive: {
        // The browser extension tells of the download first; the archive appears whole, as a
        // browser renames a finished download into place.
        const int extension = connectToProgram(port);
        ASSERT_GE(extension, 0);
        const auto told = exchange(extension, "POST", "/stock-metadata", R"({"filename":"Pack.zip","title":"Pack"})");
        ::close(extension);
        ASSERT_TRUE(told && told->status == 200);
        QList<ZipEntry> entries;
        // mid(5) cuts off "Pack/", so "Pack/loop-1.wav" is stored as "loop-1.wav" and the folder
        // Pack comes from the extraction, not from the archive's entries.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) entries.append({it.key().mid(5), it.value()});
        // Staged below Downloads and not in the home folder: Downloads is a mount of its own here,
        // and a move from another one would be a copy that appears bit by bit.
        writeFile(downloads + "/.incoming/Pack.zip", makeZip(entries));
        ASSERT_TRUE(QFile::rename(downloads + "/.incoming/Pack.zip", download()));
        break;
    }
    case Writer::cardOffload: break;  // the program's test hook starts it
    }
}

void ProgramHandOverFixture::finishGrowing() {
    // Call this while the file still lies in Downloads. The join comes before the read, so that no
    // piece is added after the bytes are taken.
    m_stopGrowing = true;
    if (m_grower.joinable()) m_grower.join();
    expected.insert(itemName, readFile(download()));
}

QString ProgramHandOverFixture::download() const {
    return downloads + "/" + (writer == Writer::archive ? QStringLiteral("Pack.zip") : itemName);
}

bool ProgramHandOverFixture::listedInItsChecks() const {
    const Json list = Json::parse(readFile(home.appSupport() + "/unfinished_filings.json").toStdString(), nullptr, false);
    if (!list.is_array()) return false;
    // The archive is taken on the browser's word alone (its slow disk keeps no origin): that word
    // is noted on its entry too.
    return std::any_of(list.begin(), list.end(), [&](const Json& entry) {
        return entry.is_object() && entry.value("source", "") == download().toStdString() && entry.value("checking", false) &&
               (writer != Writer::archive || entry.value("vouched", false));
    });
}

// Looks at the event log and the disks, not at the process, and changes nothing, so it can be
// asked again and again, also while the program is stopped.
bool ProgramHandOverFixture::reached(Moment moment) const {
    const QString folder = destination();
    const bool queued = events().contains("queued " + itemName + "\n");
    // Whole under its name: a folder with its files (an empty folder of that name is a disk's claim
    // on the name, made just before the rename on disks that cannot rename without replacing).
    const auto named = [&] {
        switch (writer) {
        case Writer::archive: return QFileInfo::exists(downloads + "/" + expected.firstKey());
        case Writer::refiling: return !slowProject->onTheDisk(itemName).isEmpty();
        case Writer::cardOffload: return QFileInfo::exists(folder + "/" + itemName) || !filesBelow(folder).filter(itemName).isEmpty();
        case Writer::fileAcrossDisks: return !slowProject->onTheDisk(itemName).isEmpty();
        case Writer::folderAcrossDisks:
            // The slash counts: "Song Stems/" is not found in ".Song
            // Stems.kestrune-x/stem-01.wav", so the copy under way is not taken for the finished
            // folder.
            return !slowProject->onTheDisk(QFileInfo(expected.firstKey()).fileName()).filter(itemName + "/").isEmpty();
        case Writer::fileSameDisk: return !filesBelow(folder).filter(itemName).isEmpty();
        }
        return false;
    };
    switch (moment) {
    case Moment::inItsChecks: return !queued && listedInItsChecks();
    case Moment::beforeClaim: return queued;
    case Moment::duringCopy:
        switch (writer) {
        case Writer::archive: return !QDir(downloads).entryList({".Pack*kestrune*"}, QDir::AllEntries | QDir::Hidden).isEmpty();
        case Writer::cardOffload: return events().contains("card-copy-verifying");
        // No temporary copy is looked for on the same disk; this moment is the same as
        // beforeClaim.
        case Writer::fileSameDisk: return queued;
        case Writer::refiling:
            return events().contains("refiling " + itemName) && !slowProject->onTheDisk("." + itemName + ".kestrune-*").isEmpty();
        case Writer::fileAcrossDisks:
        case Writer::folderAcrossDisks: return !slowProject->onTheDisk("." + itemName + ".kestrune-*").isEmpty();
        }
        return false;
    case Moment::afterName: return named();
    case Moment::duringHandOver:
        // The hand-over of an archive is the gap in which its folder has its name and Pack.zip is
        // gone, but the folder is not queued yet. For the other writers it cannot be told from
        // afterName.
        if (writer == Writer::archive) return named() && !QFileInfo::exists(downloads + "/Pack.zip") && !queued;
        return named();
    }
    return false;
}

bool ProgramHandOverFixture::waitFor(Moment moment) {
    QDeadlineTimer deadline(kProgramStartMs);
    // Polls without a pause, since a short moment could be over before a sleep ends.
    while (!reached(moment))
        if (deadline.hasExpired()) return false;
    return true;
}

bool ProgramHandOverFixture::holdAt(QProcess& program, Moment moment) {
    if (!waitFor(moment)) return false;
    // Stopped there, so that the end lands at this moment however busy the machine is.
    const pid_t pid = pid_t(program.processId());
    ::kill(pid, SIGSTOP);
    m_held = pid;
    const QString stat = QStringLiteral("/proc/%1/stat").arg(pid);
    // The state follows the bracketed name: "4711 (kestrune) T 1" gives "T 1" after the bracket.
    // The test:: prefix is needed because the member waitFor() hides the free one.
    test::waitFor([&] { return QString::fromLatin1(readFile(stat)).section(u')', 1).trimmed().startsWith(u'T'); });
    // The program ran on between the poll and the stop, so the moment is checked again. On false
    // it is still held, until end() continues it.
    return reached(moment);
}

// `startMs` widens the bound: a program that took 800 ms to start gets 5000 + 800 = 5800 ms to
// quit, and with the menu's quit in a build without sanitizers 5800 + 15000 = 20800 ms.
bool ProgramHandOverFixture::end(QProcess& program, End end, qint64 startMs) {
    const pid_t pid = pid_t(program.processId());
    qint64 extraMs = 0;
    switch (end) {
    case End::kill: ::kill(pid, SIGKILL); break;
    case End::terminate: ::kill(pid, SIGTERM); break;
    case End::hangUp: ::kill(pid, SIGHUP); break;
    case End::sessionBus: bus->end(); break;
    case End::display: display->endServer(); break;
    case End::menuQuit: {
        // The popover is brought up as a user does, by starting the program again, and its quit
        // pressed.
        QProcess again;
        again.setProcessEnvironment(program.processEnvironment());
        again.start(programPath(), {});
        again.waitForFinished(kProgramStartMs);
        const QString map = home.path() + "/widgets.map";
        const bool pressed = test::waitFor([&] {
            if (program.state() == QProcess::NotRunning) return true;
            // The map is read anew in each round and the button clicked again until the process
            // ends, so a click made before the popover is ready costs no more than a round.
            if (const auto quit = readWidgetMap(map).named("quitButton")) display->click(quit->rect.center());
            return program.waitForFinished(100);
        }, kProgramStartMs);
        if (!pressed) ADD_FAILURE() << "the quit button never took a click";
        extraMs = kProgramStartMs;
        break;
    }
    }
    // SIGTERM and SIGHUP sent to a stopped process stay pending and arrive once it continues;
    // SIGKILL acts at once. Continuing last makes the end reach the program at the held moment,
    // and the exchange keeps a later end() from signalling an old pid.
    if (m_held) ::kill(std::exchange(m_held, 0), SIGCONT);
    return endsWithin(program, onThisMachine(kQuitBoundMs, startMs) + extraMs);
}

bool ProgramHandOverFixture::settled(int timeoutMs) {
    const QString folder = destination();
    return test::waitFor([&] {
        QStringList there;
        // File names are compared without their folders, because an item may be filed in a
        // subfolder of the project.
        for (const QString& file : filesBelow(folder)) there << QFileInfo(file).fileName();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            if (!there.contains(QFileInfo(it.key()).fileName())) return false;
        if (writer == Writer::refiling && !filesBelow(localProjectFolder).filter(itemName).isEmpty()) return false;
        // A card offload takes nothing from Downloads and is not looked up in the history.
        if (writer == Writer::cardOffload) return true;
        // An archive a kill left after its extraction (before its removal) may stay: its folder stands for it.
        if (QFileInfo::exists(downloads + "/" + itemName)) return false;
        // Recorded where it lies now.
        const std::vector<Json> records = recordsOfItem();
        // The test for empty is needed because all_of() is true for no records. The slash after
        // the folder keeps "/Projects/Local" from matching "/Projects/Local2/take.wav".
        return !records.empty() && std::all_of(records.begin(), records.end(), [&](const Json& record) {
            return QString::fromStdString(record.value("destinationPath", "")).startsWith(folder + "/");
        });
    }, timeoutMs);
}

void ProgramHandOverFixture::expectFiledOnceAndWhole() {
    const QString folder = destination();
    const QStringList files = filesBelow(folder);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // Matching by the start of the name also finds a second copy under a changed one: for
        // "take.wav" the base is "take", so "take_1.wav" would count and make two.
        const QString base = QFileInfo(it.key()).completeBaseName();
        QStringList copies;
        for (const QString& file : files)
            if (QFileInfo(file).fileName().startsWith(base)) copies << file;
        EXPECT_EQ(copies.size(), 1) << it.key().toStdString() << ": " << copies.join(", ").toStdString();
        for (const QString& copy : copies) EXPECT_EQ(readFile(copy), it.value()) << copy.toStdString() << " is not whole";
    }
    if (writer == Writer::refiling) EXPECT_TRUE(filesBelow(localProjectFolder).filter(itemName).isEmpty());
    if (writer != Writer::cardOffload) {
        // An archive whose removal a kill cut off after its extraction comes back whole: no loss,
        // and never offered again, its folder stands for it.
        const QStringList left = QDir(downloads).entryList({itemName, itemName + "_*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
        EXPECT_FALSE(events().contains("queued Pack.zip")) << "the archive was offered besides its folder";
        EXPECT_TRUE(left.isEmpty()) << "left in Downloads: " << left.join(", ").toStdString();
        // One record for the item, where it lies now.
        const std::vector<Json> records = recordsOfItem();
        EXPECT_EQ(records.size(), 1u) << readFile(home.appSupport() + "/processing_history.json").toStdString();
        for (const Json& record : records) {
            EXPECT_EQ(record.value("status", ""), "completed");
            EXPECT_TRUE(QString::fromStdString(record.value("destinationPath", "")).startsWith(folder + "/"))
                << record.dump();
        }
    }
    // Temporary files may go a little after the item has its name, so they are given time instead
    // of being checked once.
    EXPECT_TRUE(test::waitFor([&] { return temporariesBelow(folder).isEmpty() && temporariesBelow(downloads).isEmpty(); },
                              kProgramStartMs))
        << (temporariesBelow(folder) + temporariesBelow(downloads)).join(", ").toStdString();
}

void ProgramHandOverFixture::expectStatusByTheRule(const QProcess& ended, bool workDone) {
    // A process ended by a signal reports CrashExit and has no valid exit code, so this check does
    // not suit End::kill.
    ASSERT_EQ(ended.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ended.exitCode(), workDone ? 0 : TerminationSignals::kWorkStoppedStatus)
        << (workDone ? "the quit left nothing undone" : "the quit left work to the next start");
}

}  // namespace kestrune::test
