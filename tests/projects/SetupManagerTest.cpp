/*
 * Checks how SetupManager tracks onboarding, installs and updates the editor panel, hands out the
 * browser extension, registers the file manager command and probes for scripting tools. The
 * fixture builds managers on a temporary home and temporary resources, and records what they ask
 * to show or open. Most calls to manager() make a fresh object, so what one call leaves for the
 * next has to live in UserDefaults or on disk. Failing cases pass in a FailingCopier that breaks
 * one chosen file operation, then compare tree snapshots taken before and after.
 */
#include "projects/SetupManager.h"

#include "core/Localization.h"

#include "SetupFixture.h"
#include "Version.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace kestrune;
using namespace kestrune::test;
using Operation = FailingCopier::Operation;

namespace {

class SetupManagerTest : public ::testing::Test {
protected:
    // The failures are told in the interface language: English unless a case says otherwise.
    SetupManagerTest() { UserDefaults::standard().set(Localization::kLanguagesKey, QStringList{"en"}); }

    // Builds a new manager for each call over the same folders, so a test can ask one manager to
    // act and another to report. Without a copier the pointer stays null, and the install tests
    // still expect real files to appear. The two callbacks capture the fixture and append to its
    // lists, so a manager must not outlive the fixture.
    SetupManager manager(std::shared_ptr<Copier> copier = nullptr) {
        SetupEnvironment environment;
        environment.resourcesFolder = resources.path();
        environment.programFolder = programFolder;
        environment.copier = std::move(copier);
        environment.showInFileManager = [this](const QString& path) { shown.append(path); };
        environment.openFolder = [this](const QString& path) { opened.append(path); };
        return SetupManager(environment);
    }

    QString installedPanel() const { return home.path() + "/" + SetupManager::kInstalledPanelFolder; }
    QString resourcePanel() const { return resources.filePath(SetupManager::kPanelResource); }
    QString resourceExtension() const { return resources.filePath(SetupManager::kChromeExtensionResource); }
    QString extensionCopy() const { return home.documents() + "/Kestrune Chrome Extension"; }
    UserDefaults defaults() const { return UserDefaults::standard(); }
    // The wizard is due for either of two reasons: it was never finished, or it was finished with
    // content that has since changed. Both are asked of one new manager, so the answer comes from
    // the stored settings and not from an earlier object.
    bool wizardDue() {
        SetupManager setup = manager();
        return !setup.hasCompletedOnboarding() || setup.shouldShowOnboardingForUpdate();
    }

    // Has to stay ahead of programFolder: members are initialised in the order they are declared,
    // and programFolder's initialiser reads home.path().
    TempHome home;
    QTemporaryDir resources;
    // The apostrophe and the space are deliberate: the file manager command test checks that both
    // survive the quoting in the files it generates.
    QString programFolder = home.path() + "/opt/kes'trune bin";
    QStringList shown;
    QStringList opened;
};

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask drops the
// file type and keeps the permission bits with setuid, setgid and sticky: a regular file of
// 0100755 gives 0755.
mode_t modeOf(const QString& path) {
    struct stat info;
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

}  // namespace

TEST_F(SetupManagerTest, MigratesTheOnboardingSchemaAtStart) {
    // In the three optional fields nullopt means that the key is absent, which is a different
    // state from a stored false or "0".
    struct Case {
        std::optional<bool> completed;
        std::optional<QString> schema;
        std::optional<QString> schemaAfter;
        bool wizard;
    };
    // The third and fourth rows mark the border of the migration. A finished user without a schema
    // gets "1" and is left in peace, whereas a stored "0" is not raised, so the wizard comes back
    // for that user.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, true},  // new user
        {false, "1", "1", true},
        {true, std::nullopt, "1", false},  // finished before schema versions were kept
        {true, "0", "0", true},            // older wizard content
        {true, "1", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "completed " << (c.completed ? int(*c.completed) : -1) << ", schema "
                                        << c.schema.value_or("absent").toStdString());
        // The returned object is a copy, yet the test relies on its writes reaching the managers
        // made below, and on theirs being readable through it.
        UserDefaults store = defaults();
        // The rows share one store, and a row that ended with completeOnboarding() leaves both
        // keys set. They are removed so that an absent value in the next row is really absent.
        store.remove(SetupManager::kHasCompletedOnboardingKey);
        store.remove(SetupManager::kLastOnboardingSchemaVersionKey);
        if (c.completed) store.set(SetupManager::kHasCompletedOnboardingKey, *c.completed);
        if (c.schema) store.set(SetupManager::kLastOnboardingSchemaVersionKey, *c.schema);

        manager().migrateOnboardingSchemaVersionIfNeeded();
        EXPECT_EQ(store.contains(SetupManager::kLastOnboardingSchemaVersionKey), c.schemaAfter.has_value());
        if (c.schemaAfter) EXPECT_EQ(store.stringValue(SetupManager::kLastOnboardingSchemaVersionKey), *c.schemaAfter);
        EXPECT_EQ(wizardDue(), c.wizard);

        // Starting from any of the due rows, completion has to write the flag, the current schema
        // and the program version together; with the flag alone, the row holding schema "0" would
        // stay due.
        if (c.wizard) {  // finishing the wizard settles it
            manager().completeOnboarding();
            EXPECT_FALSE(wizardDue());
            EXPECT_EQ(store.stringValue(SetupManager::kLastOnboardingSchemaVersionKey), "1");
            EXPECT_EQ(store.stringValue(SetupManager::kLastOnboardingVersionKey), kAppVersion);
        }
    }
}

// Reset clears the completion flag and both recorded component versions, but the schema and the
// last onboarding version stay. With the record gone, the bundled 1.3 counts as an update again
// although nothing in the resources changed.
TEST_F(SetupManagerTest, ResetForgetsTheComponentsButNotTheSchema) {
    makeBrowserExtension(resourceExtension(), "1.3");
    SetupManager setup = manager();
    setup.completeOnboarding();
    setup.setInstalledPremierePluginVersion("1.0");
    setup.markChromeExtensionInstalled();
    EXPECT_EQ(setup.installedChromeExtensionVersion(), "1.3");
    EXPECT_FALSE(setup.isChromeExtensionUpdateAvailable());

    setup.resetOnboarding();
    EXPECT_FALSE(setup.hasCompletedOnboarding());
    EXPECT_EQ(setup.installedPremierePluginVersion(), std::nullopt);
    EXPECT_EQ(setup.installedChromeExtensionVersion(), std::nullopt);
    EXPECT_EQ(defaults().stringValue(SetupManager::kLastOnboardingSchemaVersionKey), "1");
    EXPECT_TRUE(defaults().contains(SetupManager::kLastOnboardingVersionKey));
    EXPECT_TRUE(setup.isChromeExtensionUpdateAvailable());
}

// One manager is kept throughout while files change beneath it, so the bundled and installed
// versions must be read afresh at each question and not remembered from the first.
TEST_F(SetupManagerTest, DecidesWhetherUpdatesAreAvailable) {
    SetupManager setup = manager();
    EXPECT_FALSE(setup.isPremierePluginUpdateAvailable());  // nothing bundled
    EXPECT_FALSE(setup.isChromeExtensionUpdateAvailable());

    makePanel(resourcePanel(), "1.2");
    EXPECT_EQ(setup.bundledPremierePluginVersion(), "1.2");
    EXPECT_TRUE(setup.isPremierePluginUpdateAvailable());  // nothing installed
    // An empty panel folder counts as an installed panel whose version is unknown, and no update
    // is offered over it. That differs from the case just above, where the folder is missing.
    QDir().mkpath(installedPanel());
    EXPECT_FALSE(setup.isPremierePluginUpdateAvailable());  // installed, version unreadable
    // Versions are compared number by number. Against the bundled 1.2, an installed 1.10 is newer
    // because 10 is greater than 2; compared as text it would sort before 1.2 and an older panel
    // would be offered as an update.
    for (const auto& [installed, available] : {std::pair{"1.1", true}, {"1.2", false}, {"1.10", false}}) {
        makePanel(installedPanel(), installed);
        // No version has been recorded in this test, so the answer has to come from the manifest
        // in the installed folder.
        EXPECT_EQ(setup.currentlyInstalledPremierePluginVersion(), installed);
        EXPECT_EQ(setup.isPremierePluginUpdateAvailable(), available) << installed;
    }

    makeBrowserExtension(resourceExtension(), "2.0");
    EXPECT_TRUE(setup.isChromeExtensionUpdateAvailable());  // never given to the user
    // For the extension the recorded version decides, as no copy of it is made in this test. A
    // recorded 2.0.1 has one more part than the bundled 2.0 and counts as newer.
    for (const auto& [recorded, available] : {std::pair{"1.9", true}, {"2.0", false}, {"2.0.1", false}}) {
        setup.setInstalledChromeExtensionVersion(QString(recorded));
        EXPECT_EQ(setup.isChromeExtensionUpdateAvailable(), available) << recorded;
    }
    // Here the version is a JSON number, not a string. The last recorded version is 2.0.1, so
    // reading it as 3 would announce an update; the expected false shows that it does not count as
    // a usable version.
    writeFile(resourceExtension() + "/manifest.json", R"({"version": 3})");
    EXPECT_FALSE(setup.isChromeExtensionUpdateAvailable());
}

TEST_F(SetupManagerTest, InstallsThePanelWithItsModesAndVersion) {
    makePanel(resourcePanel(), "1.2");
    ASSERT_TRUE(manager().installPremierePlugin());
    EXPECT_EQ(snapshot(installedPanel()), snapshot(resourcePanel()));
    // The empty string stands for the panel folder itself. Folders and plain files alike are
    // expected to end up with 0755.
    for (const QString& item : {QString(), QString("/CSXS/manifest.xml"), QString("/js"), QString("/js/main.js"),
                                QString("/.debug")})
        EXPECT_EQ(modeOf(installedPanel() + item), 0755u) << item.toStdString();
    EXPECT_EQ(manager().installedPremierePluginVersion(), "1.2");
    // Lists the parent folder with hidden entries, so a temporary folder left beside the panel
    // would show up here.
    EXPECT_EQ(QDir(installedPanel() + "/..").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"KestruneBridge"});

    // A newer panel replaces the old one; update does nothing once they match.
    makePanel(resourcePanel(), "1.3");
    // Taking a file out of the newer panel tells replacement from merging: if the new files were
    // just copied over the old, main.js would remain and the snapshots below would differ.
    QFile::remove(resourcePanel() + "/js/main.js");
    // The result has two layers: the outer one tells whether the update went without an error, the
    // inner bool whether a panel was installed.
    const auto updated = manager().updatePremierePluginIfNeeded();
    ASSERT_TRUE(updated);
    EXPECT_TRUE(*updated);
    EXPECT_EQ(snapshot(installedPanel()), snapshot(resourcePanel()));
    EXPECT_EQ(manager().installedPremierePluginVersion(), "1.3");

    // The marker is not part of the bundled panel, so it survives only if the second update leaves
    // the installed folder alone.
    writeFile(installedPanel() + "/marker", "untouched");
    const auto again = manager().updatePremierePluginIfNeeded();
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
    EXPECT_TRUE(QFileInfo::exists(installedPanel() + "/marker"));
}

// An install over an existing panel must be all or nothing. Each row breaks a different step, and
// afterwards the old files, the recorded version and the parent folder's listing have to be as
// they were.
TEST_F(SetupManagerTest, AFailedPanelInstallKeepsTheWorkingPanel) {
    makePanel(installedPanel(), "1.0");
    manager().setInstalledPremierePluginVersion("1.0");
    makePanel(resourcePanel(), "2.0");
    const auto before = snapshot(installedPanel());

    // The call counts from one within its own operation, and the code is the errno that this call
    // returns.
    struct Case {
        Operation operation;
        int call;
        int code;
        SetupError::Kind kind;
        const char* text;
    };
    // The first row fails on the third file, when two have already been copied. The last fails at
    // the exchange with the old panel, as late as a row here gets. EACCES becomes permissionDenied
    // with a fixed sentence, while EIO keeps the step's own kind and adds the system's reason.
    const Case cases[] = {
        {Operation::copyFile, 3, EIO, SetupError::Kind::copyFailed, "The panel cannot be copied: Input/output error"},
        {Operation::makeFolder, 1, EACCES, SetupError::Kind::permissionDenied, "No access to the destination folder."},
        {Operation::exchange, 1, EACCES, SetupError::Kind::permissionDenied, "No access to the destination folder."},
    };
    for (const Case& c : cases) {
        // A new copier for each row starts its call counts at zero; a shared one would carry over
        // the counts and failures of the row before.
        auto copier = std::make_shared<FailingCopier>();
        copier->failOn(c.operation, c.call, c.code);
        const auto result = manager(copier).installPremierePlugin();
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error().kind, c.kind);
        EXPECT_EQ(result.error().description(), QString::fromUtf8(c.text));
        EXPECT_EQ(snapshot(installedPanel()), before);
        EXPECT_EQ(manager().installedPremierePluginVersion(), "1.0");
        EXPECT_EQ(QDir(installedPanel() + "/..").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"KestruneBridge"});
    }

    auto copier = std::make_shared<FailingCopier>();
    copier->failOn(Operation::makeFolders, 1, ENOSPC);
    // Clears away the old panel's surroundings, so that the destination has to be created and the
    // makeFolders failure is met.
    QDir(home.path() + "/Library").removeRecursively();
    const auto result = manager(copier).installPremierePlugin();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(), "The destination folder cannot be created: No space left on device");
}

TEST_F(SetupManagerTest, FailuresAreToldInTheInterfaceLanguage) {
    // The constructor has already stored English. This has to replace it before the next statement
    // asks Localization::shared() for the language.
    UserDefaults::standard().set(Localization::kLanguagesKey, QStringList{"de"});
    ASSERT_EQ(Localization::shared().language(), "de") << "the language is chosen once per process: run this case alone";
    // The last row covers both halves of a message: the sentence and the errno's reason are each
    // expected in German.
    const struct {
        SetupError error;
        const char* text;
    } cases[] = {
        {{SetupError::Kind::pluginNotBundled, {}}, "Diese Kestrune-Installation enthält das Panel nicht."},
        {{SetupError::Kind::permissionDenied, {}}, "Kein Zugriff auf den Zielordner."},
        {SetupError::fromErrno(SetupError::Kind::copyFailed, EIO), "Das Panel kann nicht kopiert werden: Ein-/Ausgabefehler"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.description(), QString::fromUtf8(c.text));
}

TEST_F(SetupManagerTest, WithoutABundledPanelNothingChanges) {
    makePanel(installedPanel(), "1.0");
    // Takes in the whole home and not just the panel, so a stray folder made anywhere below it
    // before the refusal would be noticed.
    const auto before = snapshot(home.path());
    const auto result = manager().installPremierePlugin();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, SetupError::Kind::pluginNotBundled);
    EXPECT_EQ(result.error().description(), "This installation of Kestrune does not carry the panel.");
    EXPECT_EQ(snapshot(home.path()), before);
    // With nothing bundled, installing is an error but updating is a success that did nothing, so
    // a routine update check has no failure to report.
    const auto update = manager().updatePremierePluginIfNeeded();
    ASSERT_TRUE(update);
    EXPECT_FALSE(*update);
}

TEST_F(SetupManagerTest, CopiesTheBrowserExtensionIntoDocumentsAndShowsIt) {
    EXPECT_EQ(manager().openChromeExtensionFolder(), SetupManager::ChromeExtensionOutcome::notBundled);
    EXPECT_TRUE(shown.isEmpty() && opened.isEmpty());

    makeBrowserExtension(resourceExtension(), "1.1");
    // A file that the bundled extension lacks: the snapshots match below only if the old copy is
    // replaced as a whole.
    writeFile(extensionCopy() + "/stale.js", "from an older copy");
    EXPECT_EQ(manager().openChromeExtensionFolder(), SetupManager::ChromeExtensionOutcome::copyShown);
    EXPECT_EQ(snapshot(extensionCopy()), snapshot(resourceExtension()));
    EXPECT_EQ(shown, QStringList{extensionCopy()});
    EXPECT_EQ(manager().installedChromeExtensionVersion(), std::nullopt);  // only the wizard records it
    manager().markChromeExtensionInstalled();
    EXPECT_EQ(manager().installedChromeExtensionVersion(), "1.1");

    // A failed copy shows the program's own copy and keeps the one in Documents.
    makeBrowserExtension(resourceExtension(), "1.2");
    const auto before = snapshot(extensionCopy());
    auto copier = std::make_shared<FailingCopier>();
    // Fails after one file has been copied, so a copy written straight into Documents would leave
    // 1.1 and 1.2 mixed there.
    copier->failOn(Operation::copyFile, 2, EIO);
    EXPECT_EQ(manager(copier).openChromeExtensionFolder(), SetupManager::ChromeExtensionOutcome::resourceShown);
    EXPECT_EQ(opened, QStringList{resourceExtension()});
    EXPECT_EQ(snapshot(extensionCopy()), before);
}

TEST_F(SetupManagerTest, SafariIsNotFoundAndTheDebugSwitchIsNotSupported) {
    // Empty until the callback runs, which tells "not called yet" apart from a call that reports
    // an error. The callback writes to this local by reference.
    std::optional<Status<SetupError>> outcome;
    manager().openSafariExtensionApp([&](Status<SetupError> result) { outcome = result; });
    ASSERT_TRUE(outcome.has_value());  // at once
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().kind, SetupError::Kind::safariExtensionNotFound);
    EXPECT_FALSE(outcome->error().description().isEmpty());

    EXPECT_EQ(manager().enableCEPDebugMode().error(), WorkspaceError::notSupported);
    EXPECT_EQ(manager().openFinderExtensionSettings().error(), WorkspaceError::notSupported);
}

TEST_F(SetupManagerTest, InstallsTheFileManagerCommandOnlyBesideItsProgram) {
    SetupManager setup = manager();
    // The checks below pick these by index: 0 is the Nautilus script, 1 and 2 are the Nemo actions
    // with and without a selection, and 3 is the KDE service menu.
    const QStringList files = {home.dataHome() + "/nautilus/scripts/Deploy folder structure",
                               home.dataHome() + "/nemo/actions/kestrune-deploy-folder-structure.nemo_action",
                               home.dataHome() + "/nemo/actions/kestrune-deploy-folder-structure-here.nemo_action",
                               home.dataHome() + "/kio/servicemenus/kestrune-deploy-folder-structure.desktop"};
    EXPECT_FALSE(setup.registerFinderExtension());
    EXPECT_FALSE(setup.isFinderExtensionEnabled());
    for (const QString& file : files) EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();

    // A stand-in for the action program that records its arguments.
    const QString program = programFolder + "/kestrune-finder-action";
    const QString record = home.path() + "/arguments.txt";
    // Writes one argument per line and truncates the record at every run, so each run below is
    // judged by its own arguments.
    writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.toUtf8() + "\"\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_TRUE(setup.registerFinderExtension());
    EXPECT_TRUE(setup.isFinderExtensionEnabled());
    EXPECT_EQ(modeOf(files[0]) & 0111, 0111u);
    EXPECT_EQ(modeOf(files[3]) & 0111, 0111u);
    // Inside single quotes an apostrophe is written by closing the quotes, adding an escaped one
    // and opening them again. The backslash is doubled because the key file format takes one away
    // on reading, so the folder kes'trune bin appears in the file as kes'\\''trune bin.
    const QByteArray quotedProgram = "'" + programFolder.toUtf8().replace("'", "'\\\\''") + "/kestrune-finder-action'";
    EXPECT_TRUE(readFile(files[1]).contains("Exec=" + quotedProgram + " --selected -- %F\n"));
    EXPECT_TRUE(readFile(files[1]).contains("Selection=notnone\n"));
    EXPECT_TRUE(readFile(files[2]).contains("Exec=" + quotedProgram + " --current -- %P\n"));
    EXPECT_TRUE(readFile(files[2]).contains("Selection=none\n"));
    // This entry uses double quotes, within which the apostrophe and the space need no escape.
    EXPECT_TRUE(readFile(files[3]).contains("Exec=\"" + program.toUtf8() + "\" --selected -- %F\n"));

    // The Nautilus script hands the selected items, or else the shown folder's URI, on unchanged.
    const QString chosen = home.path() + "/Projects/It's a \"job\" $HOME";
    // The name holds an apostrophe, double quotes and $HOME, so a script that forgot to quote its
    // arguments would split or expand it and the record would differ.
    QDir().mkpath(chosen);
    const QString uri = QUrl::fromLocalFile(chosen).toString(QUrl::FullyEncoded);
    // With an argument the script must choose --selected and pass the path; with none it must
    // choose --current and pass the URI still percent-encoded, not turned back into a path.
    const struct {
        QStringList arguments;
        QByteArray recorded;
    } runs[] = {{{chosen}, "--selected\n--\n" + chosen.toUtf8() + "\n"}, {{}, "--current\n--\n" + uri.toUtf8() + "\n"}};
    for (const auto& run : runs) {
        QProcess script;
        script.setWorkingDirectory(chosen);
        auto environment = QProcessEnvironment::systemEnvironment();
        // Set in both runs, so the first also shows that a selection takes precedence over the
        // shown folder.
        environment.insert("NAUTILUS_SCRIPT_CURRENT_URI", uri);
        script.setProcessEnvironment(environment);
        script.start("/bin/sh", QStringList{files[0]} + run.arguments);
        ASSERT_TRUE(script.waitForFinished(10000));
        EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
        EXPECT_EQ(readFile(record), run.recorded);
    }

    // Without the program the command would run nothing: it is taken away.
    QFile::remove(program);
    // Asked before registering again: the command counts as enabled only while its program exists.
    // The call after it must then return false and leave none of the four files.
    EXPECT_FALSE(setup.isFinderExtensionEnabled());
    EXPECT_FALSE(setup.registerFinderExtension());
    for (const QString& file : files) EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
}

TEST_F(SetupManagerTest, ProbesForPythonAndResolveScripting) {
    QTemporaryDir tools;
    const QString executable = writeFile(tools.filePath("bin/python3"), "#!/bin/sh\n");
    QFile::setPermissions(executable, QFile::ReadOwner | QFile::ExeOwner);
    const QString plain = writeFile(tools.filePath("plain/python3"), "");

    SetupEnvironment environment;
    // Neither candidate will do: the first path does not exist and the second is a file without
    // permission to execute.
    environment.python3Candidates = {tools.filePath("missing/python3"), plain};
    environment.resolveScriptingFolder = tools.filePath("Modules");
    EXPECT_FALSE(SetupManager(environment).isPython3Available());
    EXPECT_FALSE(SetupManager(environment).isResolveScriptingAvailable());

    // Appended last, so the probe has to go on past two unusable candidates. The managers are
    // built anew because each takes the environment at construction.
    environment.python3Candidates.append(executable);
    QDir().mkpath(environment.resolveScriptingFolder);
    EXPECT_TRUE(SetupManager(environment).isPython3Available());
    EXPECT_TRUE(SetupManager(environment).isResolveScriptingAvailable());
}
