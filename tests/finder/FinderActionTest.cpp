/*
 * Runs the file manager helper as a separate process and checks its exit code, the folders made
 * and the banner shown. Each test first restarts itself in a child process on a private session
 * bus; there the fixture plays both partners of the helper, the program's deploy service and the
 * desktop's notification server. A run goes from runHelper to the service over D-Bus, and the
 * outcome comes back as a banner recorded in m_banners. Both partners answer on the test's own
 * thread, so its event loop must keep turning while the helper runs.
 */
#include "app/DeployTemplateService.h"
#include "core/Localization.h"
#include "core/SharedConfigReader.h"
#include "platform/Notifier.h"
#include "platform/UserDefaults.h"
#include "projects/FileManagerActions.h"
#include "projects/TemplateDeployer.h"

#include "support/FakeNotifications.h"
#include "support/PrivateBus.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrune::test {
namespace {

const QString kHelper = QStringLiteral(KESTRUNE_FINDER_ACTION);

// The banners' texts in a language, as the helper reads them.
Localization texts(const QString& language) {
    return Localization(QString::fromLocal8Bit(qgetenv("KESTRUNE_SOURCE_DIR")) + "/resources/strings", language);
}

// Looks for the first folder of the standard template alone and takes it as the sign of a
// deployment; the banner's count covers the rest.
bool deployedIn(const QString& folder) {
    return QFileInfo(folder + "/" + TemplateDeployer::standardTemplate().first().name).isDir();
}

// The time includes starting the process, and the output holds standard output and standard error
// together.
struct HelperRun {
    int exitCode = -1;
    qint64 elapsedMs = 0;
    QString output;
};

// The program side (the deploy method, counting the calls that reach it) and the desktop's
// notification server, both on the private session bus the test runs in.
class FinderActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Outside the private bus the test body merely starts the child, so nothing is set up and
        // the pointers stay null, which TearDown allows for.
        if (!insidePrivateBus()) return;
        m_notifyBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-notifications"));
        // The object is registered before the name, so whoever finds the name on the bus also
        // finds the object.
        ASSERT_TRUE(m_notifyBus->registerObject(Notifier::kObjectPath, &m_banners, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_notifyBus->registerService(Notifier::kService));
        QDir().mkpath(m_home.path() + "/T");
        m_root = m_home.path() + "/T";
    }
    void TearDown() override {
        // The service goes before the connection it was started on.
        m_service.reset();
        if (m_programBus) QDBusConnection::disconnectFromBus("kestrune-program");
        if (m_notifyBus) QDBusConnection::disconnectFromBus("fake-notifications");
    }

    // Kept out of SetUp so that a test can run the helper while no program is on the bus. It
    // resets the folder settings to their defaults, so a test that wants others calls
    // setFolderSettings afterwards.
    void startProgram(int deployDelayMs = 0) {
        setFolderSettings({});
        m_programBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "kestrune-program"));
        DeployTemplateService::Options options;
        options.deployDelayMs = deployDelayMs;
        // Reads the member at the time of the call, so settings changed after the start still
        // count.
        options.deployConfig = [this] { return m_folderSettings; };
        // Answers at once with the test's own user, so the helper counts as a caller of the same
        // user. It also counts the calls: m_calls staying 0 means that no request got as far as
        // this lookup.
        options.uidLookup = [this](const QString& sender, std::function<void(std::optional<uint>)> done) {
            ++m_calls;
            done(::getuid());
        };
        m_service = std::make_unique<DeployTemplateService>(options);
        ASSERT_TRUE(m_service->start(*m_programBus));
    }

    HelperRun runHelper(const QString& program, const QStringList& arguments, const QString& workingFolder = {},
            const QProcessEnvironment& extra = {}) {
        QProcess process;
        auto environment = QProcessEnvironment::systemEnvironment();
        // Values in extra replace those inherited from the test's environment.
        environment.insert(extra);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(workingFolder.isEmpty() ? m_root : workingFolder);
        QElapsedTimer clock;
        clock.start();
        process.start(program, arguments);
        // The service and the fake server answer on this thread, so the loop keeps turning.
        const bool ended = waitFor([&] { return process.state() == QProcess::NotRunning; }, 20000);
        HelperRun result;
        result.elapsedMs = clock.elapsed();
        // A helper that has not ended within 20 seconds gives -1, a code that no test expects.
        result.exitCode = ended ? process.exitCode() : -1;
        result.output = QString::fromUtf8(process.readAll());
        if (!ended) process.kill();
        return result;
    }

    // The program deploys with these, and has written them where the helper reads them.
    void setFolderSettings(const DeployConfig& settings) {
        m_folderSettings = settings;
        SharedConfigReader::saveDeployConfig(settings, m_home.appSupport());
    }

    QString lastBanner() const { return m_banners.shown.isEmpty() ? QString() : m_banners.shown.last().body; }

    // Members are destroyed in reverse order, so the temporary home outlives the service and the
    // connections declared after it.
    TempHome m_home;
    QString m_root;
    FakeNotifications m_banners;
    std::unique_ptr<QDBusConnection> m_notifyBus;
    std::unique_ptr<QDBusConnection> m_programBus;
    std::unique_ptr<DeployTemplateService> m_service;
    DeployConfig m_folderSettings;
    int m_calls = 0;
};

// Must be a macro, since the skip, the fatal assertion and the return have to leave the test body
// itself. It comes first in each test: outside the bus it runs the child, judges its exit code and
// output, and returns; inside it does nothing. The filter picks what the child runs, so it must be
// the test's full name and change along with it.
#define RUN_INSIDE_PRIVATE_BUS(filter)                                                        \
    if (!insidePrivateBus()) {                                                                \
        const auto child = runInPrivateBus(filter, 120000);                                   \
        if (!child) GTEST_SKIP() << "dbus-run-session is not installed";                      \
        ASSERT_TRUE(child->finished);                                                         \
        EXPECT_EQ(child->exitCode, 0) << child->output.toStdString();                         \
        EXPECT_TRUE(child->output.contains("[  PASSED  ]")) << child->output.toStdString();   \
        return;                                                                               \
    }

TEST_F(FinderActionTest, DeploysTheChosenFolderAndSaysSoOnlyOnceItIsDone) {
    RUN_INSIDE_PRIVATE_BUS("FinderActionTest.DeploysTheChosenFolderAndSaysSoOnlyOnceItIsDone");
    startProgram();
    QDir().mkpath(m_root + "/Film A");
    QDir().mkpath(m_root + "/B");
    QDir().mkpath(m_root + "/Spot");
    QDir().mkpath(m_root + QString::fromUtf8("/Caf\xc3\xa9"));
    writeFile(m_root + "/notes.txt", "x");

    // Of several selected folders the first alone is used, and its trailing slash is dropped, as
    // the logged path below shows.
    HelperRun result = runHelper(kHelper, {"--selected", m_root + "/Film A/", m_root + "/B"});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_TRUE(deployedIn(m_root + "/Film A"));
    EXPECT_FALSE(deployedIn(m_root + "/B"));
    // Exactly one banner: none is shown while the deployment is still under way.
    ASSERT_EQ(m_banners.shown.size(), 1);
    EXPECT_EQ(m_banners.shown[0].summary, "Kestrune");
    EXPECT_EQ(m_banners.shown[0].body, "7 folders made in 'Film A'.");
    EXPECT_FALSE(m_banners.shown[0].hints.contains("sound-name"));
    EXPECT_TRUE(result.output.contains("Kestrune FinderSync: Deploying to selected: " + m_root + "/Film A\n"));

    // A bare name is taken in the helper's working folder, as Nautilus passes it.
    result = runHelper(kHelper, {"--selected", "Spot"}, m_root);
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_TRUE(deployedIn(m_root + "/Spot"));

    // %C3%A9 stands for the two UTF-8 bytes of the last letter, so the helper must decode the URI
    // before it can find the folder.
    const QString uri = "file://" + m_root + "/Caf%C3%A9";
    result = runHelper(kHelper, {"--current", uri});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_TRUE(deployedIn(m_root + QString::fromUtf8("/Caf\xc3\xa9")));

    // A file is refused by the program: the banner gives its reason, nothing is made.
    result = runHelper(kHelper, {"--selected", m_root + "/notes.txt"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(lastBanner(), "Nothing was made: 'notes.txt' is not a folder.");
    // The four folders made at the start of the test and no fifth.
    EXPECT_EQ(QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 4);
}

// An old archive's folder named in Latin-1 ("Caf\xe9"): the action passes the bytes the file
// manager gave, as a path, a bare name in that folder and a URI, and the program deploys there.
TEST_F(FinderActionTest, AFolderWhoseNameIsNotUtf8IsDeployedByItsBytes) {
    RUN_INSIDE_PRIVATE_BUS("FinderActionTest.AFolderWhoseNameIsNotUtf8IsDeployedByItsBytes");
    startProgram();
    const QByteArray archive = QFile::encodeName(m_root) + "/Caf\xe9";
    // The empty suffix comes first because it makes the archive folder that holds the other two.
    // The system call takes the raw bytes; a QString could not carry the lone byte E9 unchanged.
    for (const char* folder : {"", "/Spot", "/Shown"}) ASSERT_EQ(::mkdir(QByteArray(archive + folder).constData(), 0755), 0);
    const auto deployedInBytes = [](const QByteArray& folder) {
        struct stat info {};
        const QByteArray first = folder + "/" + QFile::encodeName(TemplateDeployer::standardTemplate().first().name);
        return ::stat(first.constData(), &info) == 0 &&
               S_ISDIR(info.st_mode);
    };
    // The shell hands the bytes on, as the file managers' scripts and actions do; $1 is the
    // helper, $2 the folder that holds the archive.
    const struct {
        const char* how;
        // The arguments of QProcess are QStrings too, so the shell has to produce the byte: octal
        // 351 is hex E9, and %E9 in the URI decodes to the same one. D-Bus text must be valid
        // UTF-8, so the banner shows the replacement character in its place.
        QString script;
        QByteArray expected;
        QString banner;
    } runs[] = {
        {"selected path", R"sh(exec "$1" --selected -- "$(printf '%s/Caf\351' "$2")")sh", archive,
         "7 folders made in 'Caf\uFFFD'."},
        {"bare name in the shown folder", R"sh(cd "$(printf '%s/Caf\351' "$2")" && exec "$1" --selected Spot)sh",
         archive + "/Spot", "7 folders made in 'Spot'."},
        {"file URI", R"sh(exec "$1" --current "file://$2/Caf%E9/Shown")sh", archive + "/Shown", "7 folders made in 'Shown'."},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.how);
        // The argument after the script becomes $0, which makes the helper $1 and the root folder
        // $2.
        const HelperRun result = runHelper("/bin/sh", {"-c", run.script, "sh", kHelper, m_root});
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        EXPECT_TRUE(deployedInBytes(run.expected));
        EXPECT_EQ(lastBanner(), run.banner);
    }
}

TEST_F(FinderActionTest, NothingToDeployIntoIsSaidWithoutAskingTheProgram) {
    RUN_INSIDE_PRIVATE_BUS("FinderActionTest.NothingToDeployIntoIsSaidWithoutAskingTheProgram");
    // The program is running and could answer, so a count of 0 at the end shows that the helper
    // did not ask it.
    startProgram();
    // Two kinds of refusal: a known option without a usable local folder ends with 1 and a banner,
    // an unknown option ends with 64 and no banner. A lone -- ends the options and names no
    // folder.
    const struct {
        QStringList arguments;
        int exitCode;
        QString banner;
    } cases[] = {
        {{"--selected"}, 1, "No folder selected."},
        {{"--selected", "--"}, 1, "No folder selected."},
        {{"--current"}, 1, "Kestrune cannot tell which folder is shown."},
        {{"--current", ""}, 1, "Kestrune cannot tell which folder is shown."},
        {{"--current", "--", "sftp://host/x"}, 1, "Kestrune cannot tell which folder is shown."},
        {{"--verbose"}, 64, QString()},
        {{"--selected", "--odd"}, 64, QString()},
    };
    for (const auto& c : cases) {
        const int before = m_banners.shown.size();
        const HelperRun result = runHelper(kHelper, c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        if (c.banner.isEmpty())
            EXPECT_EQ(m_banners.shown.size(), before);
        else
            EXPECT_EQ(lastBanner(), c.banner) << c.arguments.join(' ').toStdString();
    }
    EXPECT_EQ(m_calls, 0);
}

TEST_F(FinderActionTest, AProgramNotRunningOrNotAnsweringIsNotReportedAsDeployed) {
    RUN_INSIDE_PRIVATE_BUS("FinderActionTest.AProgramNotRunningOrNotAnsweringIsNotReportedAsDeployed");
    QDir().mkpath(m_root + "/Film");
    HelperRun result = runHelper(kHelper, {"--selected", m_root + "/Film"});
    EXPECT_EQ(result.exitCode, 2);
    // Said at once, not after the 30 s wait for an answer: within what the helper takes to start
    // and end on this machine (measured, a loaded machine starts programs slowly) and a margin.
    const HelperRun usage = runHelper(kHelper, {"--verbose"});
    EXPECT_EQ(usage.exitCode, 64);
    EXPECT_LT(result.elapsedMs, usage.elapsedMs + 5000);
    EXPECT_EQ(lastBanner(), "Kestrune is not running. Start Kestrune and try again.");

    // The service takes 2000 ms and the helper waits 300 ms, so it gives up while the deployment
    // is still pending. The banner therefore claims neither success nor failure.
    startProgram(2000);
    QProcessEnvironment shortWait;
    shortWait.insert("KESTRUNE_FINDER_ACTION_TIMEOUT_MS", "300");
    result = runHelper(kHelper, {"--selected", m_root + "/Film"}, {}, shortWait);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(lastBanner(), "Kestrune does not answer. Check later whether the folders are there.");
}

TEST_F(FinderActionTest, EachFileManagerActionDeploysAFolderWithASpaceAndAQuote) {
    RUN_INSIDE_PRIVATE_BUS("FinderActionTest.EachFileManagerActionDeploysAFolderWithASpaceAndAQuote");
    startProgram();
    const FileManagerActions actions(m_home.dataHome(), QFileInfo(kHelper).absolutePath());
    ASSERT_TRUE(actions.install());
    // The runs below pick these files by index: 0 for Nautilus, 1 and 2 for Nemo's selection and
    // background, 3 for Dolphin.
    const QStringList files = actions.actionFiles();
    ASSERT_EQ(files.size(), 4);

    // Nemo and Dolphin put the item's path in place of the field code and run the line.
    const auto execLine = [](const QString& file, const QString& code, const QString& path) {
        QFile entry(file);
        entry.open(QIODevice::ReadOnly);
        for (const QString& line : QString::fromUtf8(entry.readAll()).split('\n')) {
            if (!line.startsWith("Exec=")) continue;
            // A desktop entry writes a backslash as two. They are undone before the path goes in,
            // so the backslashes that belong to the path or its quoting stay as they are.
            QString command = line.mid(5).replace("\\\\", "\\");
            QString quoted = path;
            // Inside single quotes the shell cannot escape a quote, so each one closes the string,
            // adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
            quoted.replace("'", "'\\''");
            return command.replace(code, "'" + quoted + "'");
        }
        // Without an Exec line the command is empty and the shell still ends with 0; the check for
        // the deployed folder catches that.
        return QString();
    };
    const QString parent = m_root + "/Client's \"big\" job";
    QDir().mkpath(parent);
    const struct {
        QString name;
        std::function<HelperRun(const QString& folder)> runAction;
    } runs[] = {
        {"nautilus selection", [&](const QString& folder) { return runHelper("/bin/sh", {files[0], QFileInfo(folder).fileName()}, parent); }},
        {"nautilus background",
         [&](const QString& folder) {
             // With no item selected the script gets no argument, and the shown folder reaches it
             // through this variable as an encoded URI.
             QProcessEnvironment environment;
             environment.insert("NAUTILUS_SCRIPT_CURRENT_URI", QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded));
             return runHelper("/bin/sh", {files[0]}, folder, environment);
         }},
        {"nemo selection", [&](const QString& folder) { return runHelper("/bin/sh", {"-c", execLine(files[1], "%F", folder)}); }},
        {"nemo background", [&](const QString& folder) { return runHelper("/bin/sh", {"-c", execLine(files[2], "%P", folder)}); }},
        {"dolphin", [&](const QString& folder) { return runHelper("/bin/sh", {"-c", execLine(files[3], "%F", folder)}); }},
    };
    // Counts on across patterns and actions, so the 20 runs use 20 different folder names and none
    // can pass on what another made.
    int index = 0;
    // A folder whose name looks like an option is still a folder; blanks at either end belong to
    // the name, and the neighbour without them is left alone.
    for (const QString& pattern : {QStringLiteral("/Shoot %1 'a\" b"), QStringLiteral("/--odd %1"),
                                   QStringLiteral("/ Proj %1 "), QStringLiteral("/Proj %1\t")}) {
        for (const auto& action : runs) {
            const QString folder = parent + pattern.arg(++index);
            // Trimming turns ' Proj 11 ' into 'Proj 11', a second folder that must stay empty. For
            // the first two patterns it changes nothing, both paths are the same and the check
            // below is skipped.
            const QString neighbour = parent + "/" + QFileInfo(folder).fileName().trimmed();
            QDir().mkpath(folder);
            QDir().mkpath(neighbour);
            const HelperRun result = action.runAction(folder);
            EXPECT_EQ(result.exitCode, 0) << action.name.toStdString() << ": " << result.output.toStdString();
            EXPECT_TRUE(deployedIn(folder)) << action.name.toStdString() << " [" << folder.toStdString() << "]";
            if (neighbour != folder)
                EXPECT_FALSE(deployedIn(neighbour)) << action.name.toStdString() << " [" << neighbour.toStdString() << "]";
        }
    }

    // One missing file of the four is enough for the actions to count as not installed.
    QFile::remove(files[2]);
    EXPECT_FALSE(actions.isInstalled());
}

TEST_F(FinderActionTest, TheBannerSaysWhatHappenedInTheProgramsLanguage) {
    RUN_INSIDE_PRIVATE_BUS("FinderActionTest.TheBannerSaysWhatHappenedInTheProgramsLanguage");
    // The program runs in German.
    UserDefaults defaults = UserDefaults::standard();
    defaults.set(Localization::kLanguagesKey, QStringList{"de"});
    // The helper is another process, so the language must be written out before it starts.
    defaults.synchronize();
    const Localization german = texts("de");
    startProgram();
    QDir().mkpath(m_root + "/Film");

    HelperRun result = runHelper(kHelper, {"--selected", "--", m_root + "/Film"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(lastBanner(), "7 Ordner in 'Film' angelegt.");
    // The same folder again: finding the template already there counts as success but has a banner
    // of its own.
    result = runHelper(kHelper, {"--selected", "--", m_root + "/Film"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(lastBanner(), german.format("finder.banner.already_there %@", {"Film"}));

    // A file under a template folder's name: nothing is made and the banner names it.
    QDir().mkpath(m_root + "/Spot");
    writeFile(m_root + "/Spot/02_Footage", "a file");
    result = runHelper(kHelper, {"--selected", "--", m_root + "/Spot"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(lastBanner(), german.format("finder.banner.not_a_folder %@ %@", {"Spot", "02_Footage"}));
    // No template folder at all is left behind, so the clash is found before the first one is
    // made.
    EXPECT_EQ(QDir(m_root + "/Spot").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());

    // The flat layout makes no folders, and the banner does not pretend otherwise.
    setFolderSettings({FolderStructurePreset::flat, std::nullopt});
    QDir().mkpath(m_root + "/Loose");
    result = runHelper(kHelper, {"--current", "--", m_root + "/Loose"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(lastBanner(), german.format("finder.banner.flat %@", {"Loose"}));
    EXPECT_FALSE(deployedIn(m_root + "/Loose"));
    // Shows that the two languages differ in this text; otherwise the German comparison above
    // would also accept an English banner.
    EXPECT_NE(lastBanner(), texts("en").format("finder.banner.flat %@", {"Loose"}));
}

}  // namespace
}  // namespace kestrune::test
