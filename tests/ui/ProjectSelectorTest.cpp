/*
 * Tests the project control of the header: which folders its list offers, how long the list is,
 * how a new project is made, and when the lists are refreshed. Most tests set projects or roots on
 * appState, work the view through its buttons and fields, and read rows, labels and folders on
 * disk. The last part opens the new-project box on one failure after another and compares the
 * eight messages with the German and French texts. There, the order in which failures gathers the
 * messages is the order the two language tests index them by.
 */
#include "PopoverFixture.h"

#include "core/Localization.h"
#include "ui/queue/ProjectSelectorView.h"

#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// The path is the root and the name joined, so it stands for a folder project. Nothing is made on
// disk.
ProjectInfo project(const QString& name, double modified, const QString& root = "/P") {
    return ProjectInfo{QUuid::createUuid(), name, root, root + "/" + name, modified};
}

QStringList names(const QList<ProjectInfo>& projects) {
    QStringList list;
    for (const ProjectInfo& p : projects) list << p.name;
    return list;
}

QStringList rowPaths(const ProjectSelectorView& selector) {
    QStringList paths;
    for (QPushButton* row : selector.projectRows()) paths << QFileInfo(row->property("projectPath").toString()).fileName();
    return paths;
}

using ProjectSelectorTest = PopoverFixture;

}  // namespace

// Needs no fixture, as the rule is a static function of its two lists. A name is dropped when the
// whole of it, without regard to case and after one leading number with its underscore, is a usual
// subfolder name: "01_Footage" and "ADOBE" go. "Footage 2" stays, "1_2_music" stays because only
// one number is taken off, and " 02_audio" stays because it begins with a blank.
TEST(ProjectSelectorRules, FolderProjectsOffered) {
    const ProjectInfo reported = project("Film", 5);
    const QList<ProjectInfo> folders = {
        project("Footage", 9),   project("01_Footage", 9), project("7_SFX", 9),   project("02_Production_Audio", 9),
        project("ADOBE", 9),     project("Footage 2", 1),  project("1_2_music", 3), project(" 02_audio", 3),
        project("raw", 2),       reported,
    };
    // Newest first; equal times keep their order.
    EXPECT_EQ(names(ProjectSelectorView::nonNLEProjects(folders, {reported})),
              (QStringList{"1_2_music", " 02_audio", "raw", "Footage 2"}));
    // Film was left out above only because the editor had reported it. Without that report it is
    // offered like other folders.
    EXPECT_EQ(names(ProjectSelectorView::nonNLEProjects(folders, {})).count("Film"), 1);
}

TEST_F(ProjectSelectorTest, ListCutsToTenUntilShowMoreAndMarksTheActiveProject) {
    ProjectSelectorView selector(*appState);
    selector.resize(300, 34);
    selector.show();
    QList<ProjectInfo> folders;
    // Gives "Project 01" to "Project 10", padded to two digits, with times falling from 100 to 91,
    // so the order by time is also the order by number.
    for (int i = 0; i < 10; ++i) folders << project(QStringLiteral("Project %1").arg(i + 1, 2, 10, QChar('0')), 100 - i);
    appState->setAllFolderProjects(folders);
    selector.toggleProjectList();
    EXPECT_EQ(selector.projectRows().size(), 10);
    // Ten is the limit itself: all rows fit and there is no button yet. One more folder brings it.
    EXPECT_EQ(selector.showMoreButton(), nullptr);
    selector.toggleProjectList();

    const ProjectInfo film{QUuid::createUuid(), "Film", "/P", "/P/Film/Film.prproj", 0};
    const ProjectInfo spot{QUuid::createUuid(), "Spot", "/R", "/resolve-project/Spot", 0};
    // With time 1 this is the oldest, so it is the row that the cut hides.
    folders << project("Project 11", 1);
    appState->setAllFolderProjects(folders);
    appState->setNleActiveProjects({film, spot});
    // Index 2 is "Project 03", which lies within the ten rows shown, so its mark can be found
    // without asking for more.
    appState->setActiveProject(folders[2]);
    selector.toggleProjectList();
    ASSERT_TRUE(selector.listPopup()->isVisible());
    EXPECT_EQ(selector.projectRows().size(), 12);  // two editor projects and ten folders
    ASSERT_NE(selector.showMoreButton(), nullptr);
    int checked = 0;
    // The mark is a child label that only the active row has, so finding one is the test. Counting
    // them shows that no second row is marked.
    for (QPushButton* row : selector.projectRows())
        if (row->findChild<QLabel*>("checkmark")) {
            ++checked;
            EXPECT_EQ(row->property("projectPath").toString(), folders[2].projectPath);
        }
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(selector.control()->findChild<QLabel*>()->toolTip(), "Project 03");
    QApplication::processEvents();
    EXPECT_TRUE(selector.listPopup()->grab().save(screensFolder() + "/selector-list.png"));

    selector.showMoreButton()->click();
    // Two editor projects and eleven folders. The button has done its work and must be gone.
    EXPECT_EQ(selector.projectRows().size(), 13);
    EXPECT_EQ(selector.showMoreButton(), nullptr);
    // The first call closes the list and the second opens it again. Having asked for more does not
    // last beyond one opening.
    selector.toggleProjectList();
    selector.toggleProjectList();
    EXPECT_EQ(selector.projectRows().size(), 12);  // cut again after reopening

    // Rows 0 and 1 are the editor's projects, so row 4 is the third folder, "Project 03". A click
    // on a row also closes the list.
    selector.projectRows()[4]->click();  // a folder project
    EXPECT_EQ(appState->activeProject()->name, "Project 03");
    EXPECT_FALSE(selector.listPopup()->isVisible());
}

TEST_F(ProjectSelectorTest, CreatesAProjectInsideTheRoot) {
    ProjectSelectorView selector(*appState);
    selector.show();
    // No root at all.
    selector.openNewProject();
    // Confirmed with Return while the configuration names no root: the box must say so under the
    // field and not try a path without a root.
    QTest::keyClicks(selector.nameField(), "Spot");
    QTest::keyClick(selector.nameField(), Qt::Key_Return);
    EXPECT_EQ(selector.errorLabel()->text(), "No project folder is set up yet. Add one in Settings.");

    const QString root = home->path() + "/Work";
    const QString other = home->path() + "/Archive";
    QDir().mkpath(root);
    QDir().mkpath(other);
    // The configuration is taken as a copy, changed and set again as a whole, so the other
    // settings stay as they were.
    Config config = appState->config();
    config.projectRoots = {root, other};
    appState->setConfig(config);

    selector.openNewProject();
    // Opening the box anew must wipe the message left by the attempt before.
    EXPECT_TRUE(selector.errorLabel()->text().isEmpty());
    EXPECT_TRUE(selector.rootPicker()->isVisible());
    EXPECT_EQ(selector.rootPicker()->count(), 2);
    QTest::keyClick(selector.nameField(), Qt::Key_Return);  // empty: nothing, no error
    EXPECT_TRUE(selector.errorLabel()->isHidden());
    // The name ".." in the root Work would lead to the home folder itself. Its content is noted
    // first, so that anything a wrongly accepted name made there would show as a difference.
    const QStringList homeBefore = QDir(home->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QTest::keyClicks(selector.nameField(), "..");
    QTest::keyClick(selector.nameField(), Qt::Key_Return);
    EXPECT_FALSE(selector.errorLabel()->text().isEmpty());
    EXPECT_TRUE(selector.newProjectPopup()->isVisible());
    EXPECT_EQ(QDir(home->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), homeBefore);
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
    QApplication::processEvents();
    EXPECT_TRUE(selector.newProjectPopup()->grab().save(screensFolder() + "/selector-new-project.png"));

    // The refused ".." is still in the field, and typed keys would be added to it.
    selector.nameField()->clear();
    QTest::keyClicks(selector.nameField(), " Spot 2 ");
    QTest::keyClick(selector.nameField(), Qt::Key_Return);
    // The blanks around " Spot 2 " are dropped and the one inside is kept. The folder is made in
    // the first of the two roots, as no other was picked.
    EXPECT_TRUE(QFileInfo(root + "/Spot 2").isDir());
    EXPECT_FALSE(QDir(root + "/Spot 2").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());  // the template
    // Stops the test here when there is no active project, because the next line dereferences it.
    ASSERT_TRUE(appState->activeProject());
    EXPECT_EQ(appState->activeProject()->projectPath, root + "/Spot 2");
    EXPECT_FALSE(selector.newProjectPopup()->isVisible());
}

TEST_F(ProjectSelectorTest, RefreshesWhileShownOneAtATime) {
    int refreshes = 0;
    ProjectSelectorView::Options options;
    options.refreshInterval = std::chrono::milliseconds(50);
    // The function only counts and never reports that it is done, so a refresh stays open until
    // the test sends projectListsRefreshed itself.
    options.refresh = [&] { ++refreshes; };
    QWidget window;
    // The window owns the view and deletes it. The counter and the options are declared before the
    // window, so they are still there when the view goes.
    auto* selector = new ProjectSelectorView(*appState, options, &window);
    QTest::qWait(200);
    // 200 ms is four times the interval, enough for a refresh to have shown up if the hidden view
    // asked for one.
    EXPECT_EQ(refreshes, 0);  // never while hidden

    window.show();
    ASSERT_TRUE(waitFor([&] { return refreshes == 1; }));
    QTest::qWait(200);
    EXPECT_EQ(refreshes, 1);  // the first is still running
    EXPECT_TRUE(selector->isRefreshing());
    // Marks the running refresh as finished, and only then may the next one start.
    emit appState->projectListsRefreshed();
    ASSERT_TRUE(waitFor([&] { return refreshes == 2; }));

    window.hide();
    // Finishes the second refresh while the window is hidden. Being free to start again is not
    // enough: the view must be shown too, so the count stays at 2.
    emit appState->projectListsRefreshed();
    QTest::qWait(200);
    EXPECT_EQ(refreshes, 2);
}

namespace {

// The new-project box in the interface language: every way a creation can fail, as it is written
// under the name field.
class NewProjectBoxTest : public PopoverFixture {
protected:
    // What the box says for the name typed into the box opened with these roots and template.
    QString failureOf(ProjectSelectorView& selector, const QStringList& roots, const QString& name,
                      const std::optional<FolderNode>& customTemplate = std::nullopt) {
        Config config = appState->config();
        // Roots, preset and template are all set at each call, so nothing carries over from the
        // case before. The own template in particular is reset first, since the case after it
        // needs the standard one again.
        config.projectRoots = roots;
        config.folderStructurePreset = customTemplate ? FolderStructurePreset::custom : FolderStructurePreset::standard;
        config.customFolderTemplate.reset();
        if (customTemplate) config.customFolderTemplate = CustomFolderTemplate{{}, *customTemplate, {}, 0, 0};
        appState->setConfig(config);
        selector.openNewProject();
        QTest::keyClicks(selector.nameField(), name);
        QTest::keyClick(selector.nameField(), Qt::Key_Return);
        // After a failure the box has to stay open, or the message would vanish with it.
        EXPECT_TRUE(selector.newProjectPopup()->isVisible()) << name.toStdString();
        QApplication::processEvents();
        QLabel* error = selector.errorLabel();
        // Whole, unless a path of thousands of bytes makes it taller than the screen.
        if (error->text().size() < 1000)
            EXPECT_GE(error->height(), error->heightForWidth(error->width())) << "cut: " << error->text().toStdString();
        return error->text();
    }

    // Every failure, in this order: no root; a name with "/"; a root that is no absolute path; a
    // root that is gone; a root that is a file; a template name no folder can have; a file where
    // a template folder goes; a template folder whose path is too long for the system.
    QStringList failures(const QString& language) {
        // One view serves all eight cases, so each message also shows that the one before it was
        // replaced.
        ProjectSelectorView selector(*appState);
        selector.show();
        QStringList texts;
        texts << failureOf(selector, {}, "Spot");
        const QString root = home->path() + "/Work";
        QDir().mkpath(root);
        texts << failureOf(selector, {root}, "a/b");
        texts << failureOf(selector, {"relative/root"}, "Spot");
        texts << failureOf(selector, {home->path() + "/Unplugged/Projects"}, "Spot");
        QApplication::processEvents();
        selector.newProjectPopup()->grab().save(screensFolder() + "/selector-new-project-error-" + language + ".png");
        texts << failureOf(selector, {writeFile(home->path() + "/Notes", "not a folder")}, "Spot");
        FolderNode refused;
        // The first child is a good name and the second is not, so the fault lies deeper in the
        // template than its first entry.
        refused.children = {FolderNode{{}, "01_Edit", "01_Edit", {}}, FolderNode{{}, "..", "..", {}}};
        texts << failureOf(selector, {root}, "Spot", refused);
        // The file stands where the standard template wants its folder 02_Footage. The message
        // must name this file: that the folder Spot is already there is not what stops the
        // creation.
        writeFile(root + "/Spot/02_Footage", "not a folder");
        texts << failureOf(selector, {root}, "Spot");
        // A root so deep that its project's folders pass the system's 4,096-byte limit on paths.
        QString deep = home->path() + "/Deep";
        while (deep.size() < 3900) deep += "/" + QString(100, 'd');
        // The 1 taken off is for the slash. The loop ends between 3,900 and 4,000 characters, so
        // this last name has 84 to 184, short enough for a single folder name. "/Show" then brings
        // the path to 4,090, and "/Show/01_Adobe" to 4,099, past the limit. The counts hold as
        // bytes while the home path is plain ASCII.
        deep += "/" + QString(4085 - deep.size() - 1, 'e');  // 4,085 bytes: "/Show" fits, "/Show/01_Adobe" does not
        EXPECT_TRUE(QDir().mkpath(deep));
        texts << failureOf(selector, {deep}, "Show");
        EXPECT_TRUE(QFileInfo(deep + "/Show").isDir()) << "the project folder itself fits";
        return texts;
    }
};

// Differs from the base only in the interface language, so that the same eight failures run in
// German.
class GermanNewProjectBoxTest : public NewProjectBoxTest {
protected:
    const char* language() const override { return "de"; }
};

class FrenchNewProjectBoxTest : public NewProjectBoxTest {
protected:
    const char* language() const override { return "fr"; }
};

}  // namespace

TEST_F(GermanNewProjectBoxTest, EveryFailureReadsInGerman) {
    // The language belongs to an object shared by the whole process, so a case that ran earlier
    // may have settled it. Stopping here avoids eight misleading differences in the texts.
    ASSERT_EQ(Localization::shared().language(), "de") << "run this case in a process of its own";
    const QString root = home->path() + "/Work";
    const QStringList texts = failures("de");
    // Stops on a wrong count, as the lines below index the list up to 7.
    ASSERT_EQ(texts.size(), 8);
    EXPECT_EQ(texts[0], "Noch kein Projektordner eingerichtet. Füge einen in den Einstellungen hinzu.");
    EXPECT_EQ(texts[1], "Kein verwendbarer Ordnername: Der Name „a/b“ enthält „/“");
    // The path is quoted as it was put together from the relative root and the name, so the reader
    // sees which root is meant.
    EXPECT_EQ(texts[2], "Das Projekt läge außerhalb seines Projektordners: relative/root/Spot");
    // The root itself is missing, but the message names the project folder below it, because that
    // is the folder that could not be made.
    EXPECT_EQ(texts[3], "Der Ordner „" + home->path() +
                            "/Unplugged/Projects/Spot“ konnte nicht angelegt werden: Datei oder Ordner nicht gefunden");
    EXPECT_EQ(texts[4], "Der Ordner „" + home->path() + "/Notes/Spot“ konnte nicht angelegt werden: Kein Ordner");
    EXPECT_EQ(texts[5], "Die Ordnervorlage kann hier nicht angelegt werden: Der Name „..“ ist nicht erlaubt");
    EXPECT_EQ(texts[6], "„" + root + "/Spot/02_Footage“ ist im Weg: Es ist kein Ordner");
    // The path in this message is over 4,000 characters long, so only its start and its end are
    // compared, and a failure prints just the last 80 characters of the end.
    EXPECT_TRUE(texts[7].startsWith("Der Ordner „" + home->path() + "/Deep/")) << texts[7].toStdString();
    EXPECT_TRUE(texts[7].endsWith("“ konnte nicht angelegt werden: Dateiname zu lang")) << texts[7].right(80).toStdString();
}

// Takes the same failures in the same order as the German test, so a case added to failures needs
// its text and a new count in both.
TEST_F(FrenchNewProjectBoxTest, EveryFailureReadsInFrench) {
    ASSERT_EQ(Localization::shared().language(), "fr") << "run this case in a process of its own";
    const QString root = home->path() + "/Work";
    const QStringList texts = failures("fr");
    ASSERT_EQ(texts.size(), 8);
    EXPECT_EQ(texts[0], "Aucun dossier de projets n’est configuré. Ajoutez-en un dans les réglages.");
    EXPECT_EQ(texts[1], "Ce nom ne peut pas servir de dossier : Le nom « a/b » contient « / »");
    EXPECT_EQ(texts[2], "Le projet se trouverait hors de son dossier de projets : relative/root/Spot");
    EXPECT_EQ(texts[3], "Impossible de créer le dossier « " + home->path() +
                            "/Unplugged/Projects/Spot » : Aucun fichier ou dossier de ce nom");
    // The apostrophe in "N'est" is a straight one, while the texts at 0, 5 and 6 have curved ones.
    // The comparison is exact, so they must not be made alike.
    EXPECT_EQ(texts[4], "Impossible de créer le dossier « " + home->path() + "/Notes/Spot » : N'est pas un dossier");
    EXPECT_EQ(texts[5], "Le modèle de dossiers ne peut pas être créé ici : Le nom « .. » n’est pas autorisé");
    EXPECT_EQ(texts[6], "« " + root + "/Spot/02_Footage » gêne : ce n’est pas un dossier");
    EXPECT_TRUE(texts[7].startsWith("Impossible de créer le dossier « " + home->path() + "/Deep/")) << texts[7].toStdString();
    EXPECT_TRUE(texts[7].endsWith(" » : Nom de fichier trop long")) << texts[7].right(80).toStdString();
}
