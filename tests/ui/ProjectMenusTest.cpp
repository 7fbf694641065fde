/*
 * Checks the labels that tell projects of one name apart, such as "Corto — in v1", first as the
 * label functions return them and then as the widgets print them. Projects go into appState, a
 * widget is built over that state, and the texts it holds are read back and compared. The state is
 * filled before the widget is built, because its texts are read straight away. The first two tests
 * use paths that are never made on disk, while the third makes its files and folders, as it asks
 * which folder a project file belongs to. Pictures of the widgets are saved along the way.
 */
#include "PopoverFixture.h"

#include "ui/common/ElidedLabel.h"
#include "ui/common/ProjectLabels.h"
#include "ui/foldersync/AddFolderSyncForm.h"
#include "ui/queue/ProjectPickerView.h"
#include "ui/queue/ProjectSelectorView.h"

#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Each call makes a new id, so two projects built from the same path still differ in their ids.
// The last value, the time of change, is 0 throughout, so no project here counts as newer than
// another.
ProjectInfo project(const QString& name, const QString& path, const QString& root = {}) {
    return {QUuid::createUuid(), name, root, path, 0};
}

// Separators are left out, so positions in the result count only the entries that carry text. The
// callers rely on this when they drop the first entry with mid(1).
QStringList actionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) texts.append(action->text());
    return texts;
}

using ProjectMenusTest = PopoverFixture;

}  // namespace

// Where two projects offered together would read alike, each says the folders that tell it from
// the others of its name, as few as do; names that differ stay as they are.
TEST_F(ProjectMenusTest, ProjectsOfOneNameReadApartByTheirFolders) {
    const struct {
        const char* what;
        // Names are compared without regard to case, but each label keeps its own spelling: "Spot"
        // and "spot" clash and become "Spot — in Acme" and "spot — in Beta".
        QList<ProjectInfo> projects;
        // One label for each project, in the same order. A label starts with the nearest folder
        // and takes in the one above only while the labels still agree: Acme/Edit and Beta/Edit
        // share "Edit", so both folders are named. When one path ends the other, /Jobs/Intro has
        // no more folders to add and shows its leading slash. Two files in one folder are told
        // apart by their file names, and the same path listed twice gets no addition at all.
        QStringList labels;
    } cases[] = {
        {"two versions of one project file",
         {project("Corto", "/W/Corto/Montaje/v1/Corto.prproj"), project("Corto", "/W/Corto/Montaje/v2/Corto.prproj"),
          project("Spot", "/W/Spot/Spot.prproj")},
         {"Corto — in v1", "Corto — in v2", "Spot"}},
        {"one edit folder name in two clients' jobs",
         {project("Reel", "/W/Acme/Edit/Reel.prproj"), project("Reel", "/W/Beta/Edit/Reel.prproj")},
         {"Reel — in Acme/Edit", "Reel — in Beta/Edit"}},
        {"names alike but for their case, project folders",
         {project("Spot", "/W/Acme/Spot"), project("spot", "/W/Beta/spot")},
         {"Spot — in Acme", "spot — in Beta"}},
        {"one folder the end of the other's path",
         {project("Intro", "/Jobs/Intro/Intro.prproj"), project("Intro", "/Disk/Jobs/Intro/Intro.prproj")},
         {"Intro — in /Jobs/Intro", "Intro — in Disk/Jobs/Intro"}},
        {"a file of each editor in one folder",
         {project("Corto", "/W/Corto/Corto.prproj"), project("Corto", "/W/Corto/Corto.drp")},
         {"Corto — in Corto.prproj", "Corto — in Corto.drp"}},
        {"a Resolve project that has no folder",
         {project("Corto", "/W/Corto/Corto.prproj"), project("Corto", "/resolve-project/Corto")},
         {"Corto — in Corto", "Corto — in DaVinci Resolve"}},
        {"one project listed twice",
         {project("Corto", "/W/Corto/Corto.prproj"), project("Corto", "/W/Corto/Corto.prproj")}, {"Corto", "Corto"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(projectLabels(c.projects), c.labels);
        // The label of a single project must be the one the whole list gives it, since a control
        // prints one label while its menu prints them all.
        EXPECT_EQ(projectLabel(c.projects.last(), c.projects), c.labels.last());
    }
}

// Every menu and list that offers projects tells two project files of one name apart: the project
// picker, the folder syncs' form, the project list in the header and its control.
TEST_F(ProjectMenusTest, EveryProjectMenuTellsTwoFilesOfOneNameApart) {
    const ProjectInfo v1 = project("Corto", "/W/Corto/Montaje/v1/Corto.prproj", "/W");
    const ProjectInfo v2 = project("Corto", "/W/Corto/Montaje/v2/Corto.prproj", "/W");
    const ProjectInfo spot = project("Spot", "/W/Spot/Spot.prproj", "/W");
    // This order, v2 before v1, is the order the picker and the form are expected to keep, so a
    // list that sorted by name or path would not match.
    appState->setRecentProjects({v2, v1, spot});
    const QStringList expected{"Corto — in v2", "Corto — in v1", "Spot"};

    DownloadItem take = item("take.mov");
    take.predictedType = AssetType::footage;
    take.targetProject = v1;
    appState->setQueuedItems({take});
    // The picker gets the item as it was queued, with v1 as its target, so its button must already
    // read "in v1" before anything is chosen.
    ProjectPickerView picker(*appState, take, [] {});
    // The menu is not popped up here, so the signal that comes before showing it is sent by hand
    // and the entries are read after that. The first entry is not one of the projects and is
    // dropped with mid(1).
    emit picker.projectMenu()->aboutToShow();
    EXPECT_EQ(actionTexts(picker.projectMenu()).mid(1), expected);
    auto* chosen = picker.findChild<QToolButton*>("projectButton");
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->text(), "Corto — in v1");

    AddFolderSyncForm form(context);
    QStringList entries;
    // Entry 0 of the box is not a project, so reading starts at 1 and entries[i] stands for box
    // index i + 1.
    for (int i = 1; i < form.projectPicker()->count(); ++i) entries.append(form.projectPicker()->itemText(i));
    EXPECT_EQ(entries, expected);
    // The 1 added makes up for the entry skipped above: "Corto — in v2" is at 0 in entries and at
    // 1 in the box.
    form.projectPicker()->setCurrentIndex(entries.indexOf("Corto — in v2") + 1);
    // The entry carries the project's path as its data, so the choice does not have to be worked
    // out from the label.
    EXPECT_EQ(form.projectPicker()->currentData().toString(), v2.projectPath);
    form.resize(400, 520);  // drawn unshown: shown, it would ask for the lists again
    EXPECT_TRUE(form.grab().save(screensFolder() + "/foldersync-form-two-of-one-name.png"));

    // The header's list: the editor's open file and the project folders, two of each name.
    appState->setNleActiveProjects({v2});
    // For a folder project the label names the folder above it, because its own folder only
    // repeats the name: /W/Acme/Spot reads "in Acme".
    appState->setAllFolderProjects({project("Spot", "/W/Acme/Spot", "/W/Acme"), project("Spot", "/W/Beta/Spot", "/W/Beta"),
                                    project("Corto", "/X/Corto", "/X")});
    appState->setActiveProject(v2);
    ProjectSelectorView selector(*appState);
    selector.resize(300, 34);
    selector.show();
    selector.toggleProjectList();
    QStringList rows;
    for (QPushButton* row : selector.projectRows()) rows.append(row->findChild<ElidedLabel*>()->fullText());
    // The editor's file comes first, then the folders in the order given. Labels depend on the
    // projects offered together: v1 is not in this list, so v2 is told apart from /X/Corto, which
    // reads "in X".
    EXPECT_EQ(rows, (QStringList{"Corto — in v2", "Spot — in Acme", "Spot — in Beta", "Corto — in X"}));
    QApplication::processEvents();
    EXPECT_TRUE(selector.listPopup()->grab().save(screensFolder() + "/project-list-two-of-one-name.png"));
    EXPECT_EQ(selector.findChild<QPushButton*>("projectControl")->findChild<ElidedLabel*>()->fullText(), "Corto — in v2")
        << "the control says which";
}

// The editor's open project file and the project folder that is its own folder are one project:
// neither label tells it from itself, in the header's control and list and in the picker, while a
// different project of the name is still told apart from both.
TEST_F(ProjectMenusTest, AProjectIsNotToldApartFromItsOwnFolder) {
    const QString work = home->path() + "/Werk";
    // Writes a real file below Werk and names the project after it without its last suffix, so
    // ".../Premiere/Reclame Bakker.prproj" gives "Reclame Bakker". The projects folder is Werk
    // however deep the file lies.
    const auto file = [&](const QString& path) {
        const QString made = writeFile(work + "/" + path, "project");
        return project(QFileInfo(made).completeBaseName(), made, work);
    };
    // Here the root is the folder just above, not always Werk: "Archief/Spot" has the root
    // Werk/Archief, while "Spot" has Werk itself.
    const auto folder = [&](const QString& path) {
        EXPECT_TRUE(QDir().mkpath(work + "/" + path));
        return project(QFileInfo(path).fileName(), work + "/" + path, QFileInfo(work + "/" + path).path());
    };
    // The order of the cases matters: cases 0, 1 and 5 are taken by number further down to fill
    // the widgets, so a new case belongs at the end.
    const struct {
        const char* what;
        QList<ProjectInfo> projects;  // the editor's file first
        QStringList labels;
    } cases[] = {
        {"the file in an editor folder", {file("Reclame Bakker/Premiere/Reclame Bakker.prproj"), folder("Reclame Bakker")},
         {"Reclame Bakker", "Reclame Bakker"}},
        {"the file in its own folder", {file("Traag Project/Traag Project.prproj"), folder("Traag Project")},
         {"Traag Project", "Traag Project"}},
        {"a folder of the name above the file's own folder", {file("Gala/Gala 2025/Gala.prproj"), folder("Gala")},
         {"Gala — in Gala 2025", "Gala — in Werk"}},
        {"another project of the name beside", {file("Spot/Edit/Spot.prproj"), folder("Spot"), folder("Archief/Spot")},
         {"Spot — in Werk", "Spot — in Werk", "Spot — in Archief"}},
        // Its own folder is the edit folder, in a language the program does not read: still the job's.
        {"the file in an edit folder the program does not read",
         {file("Spot Caffè Rossi/Montaggio/Spot Caffè Rossi.prproj"), folder("Spot Caffè Rossi")},
         {"Spot Caffè Rossi", "Spot Caffè Rossi"}},
        {"the file in an editor folder inside such a folder",
         {file("Spot Caffè Neri/Montaggio/Premiere/Spot Caffè Neri.prproj"), folder("Spot Caffè Neri")},
         {"Spot Caffè Neri", "Spot Caffè Neri"}},
        {"a dated version in the job", {file("Lancio/2024-05-01/Lancio.prproj"), folder("Lancio")}, {"Lancio", "Lancio"}},
        {"such a job beside another of its name",
         {file("Spot Caffè Bianchi/Montaggio/Premiere/Spot Caffè Bianchi.prproj"), folder("Spot Caffè Bianchi"),
          folder("Archivio/Spot Caffè Bianchi")},
         {"Spot Caffè Bianchi — in Werk", "Spot Caffè Bianchi — in Werk", "Spot Caffè Bianchi — in Archivio"}},
        {"a job of the name with more to it inside", {file("Festa/Festa Estate/Montaggio/Festa.prproj"), folder("Festa")},
         {"Festa — in Montaggio", "Festa — in Werk"}},
    };
    // Built from the program's own path resolver and handed to both label functions. It gives them
    // the folder a project file belongs to, which the calls of the first test do without.
    const OwnFolderOf own = ownFoldersOf(appState->pathResolver());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Spot/Edit/Spot.prproj belongs to Werk/Spot, so the file and that folder share the label
        // "in Werk", and only Archief/Spot reads differently. Gala/Gala 2025/Gala.prproj belongs
        // to Gala 2025 instead, so it is told apart from the folder Gala above it.
        EXPECT_EQ(projectLabels(c.projects, own), c.labels);
        EXPECT_EQ(projectLabel(c.projects.first(), c.projects, own), c.labels.first());
    }

    // As the program offers them: the editor's report and the folders of the projects folder.
    const ProjectInfo reported = cases[0].projects[0];
    // The recent projects hold both files and both folders, four entries in all, which the
    // picker's menu must show in this order later on.
    appState->setRecentProjects(cases[0].projects + cases[1].projects);
    appState->setNleActiveProjects({reported});
    appState->setAllFolderProjects({cases[0].projects[1], cases[1].projects[1]});
    appState->setActiveProject(reported);
    ProjectSelectorView selector(*appState);
    selector.resize(300, 34);
    selector.show();
    QApplication::processEvents();
    EXPECT_EQ(selector.findChild<QPushButton*>("projectControl")->findChild<ElidedLabel*>()->fullText(), "Reclame Bakker");
    selector.toggleProjectList();
    QStringList rows;
    for (QPushButton* row : selector.projectRows()) rows.append(row->findChild<ElidedLabel*>()->fullText());
    // The list holds the editor's file and the folder projects. The file of Traag Project is only
    // among the recent ones, so that name shows once here but twice in the picker's menu.
    EXPECT_EQ(rows, (QStringList{"Reclame Bakker", "Reclame Bakker", "Traag Project"}));
    QApplication::processEvents();
    EXPECT_TRUE(selector.listPopup()->grab().save(screensFolder() + "/project-list-own-folder.png"));
    EXPECT_TRUE(selector.grab().save(screensFolder() + "/project-control-own-folder.png"));

    DownloadItem song = item("song.wav");
    song.predictedType = AssetType::music;
    // The target is the project file, and its folder stands beside it in the recent list. The
    // button must still show the bare name.
    song.targetProject = cases[1].projects[0];
    appState->setQueuedItems({song});
    ProjectPickerView picker(*appState, song, [] {});
    picker.resize(360, 520);
    EXPECT_EQ(picker.findChild<QToolButton*>("projectButton")->text(), "Traag Project");
    emit picker.projectMenu()->aboutToShow();
    EXPECT_EQ(actionTexts(picker.projectMenu()).mid(1),
              (QStringList{"Reclame Bakker", "Reclame Bakker", "Traag Project", "Traag Project"}));
    EXPECT_TRUE(picker.grab().save(screensFolder() + "/picker-project-own-folder.png"));

    // The Italian job the editor has open, in the popover's header and its list.
    const ProjectInfo italian = cases[5].projects[0];
    // All the lists and the active project are replaced before the second header is built, so
    // nothing of the first job is left to share a name with this one.
    appState->setRecentProjects({italian});
    appState->setNleActiveProjects({italian});
    appState->setAllFolderProjects({cases[5].projects[1], cases[1].projects[1]});
    appState->setActiveProject(italian);
    ProjectSelectorView header(*appState);
    header.resize(300, 34);
    header.show();
    QApplication::processEvents();
    EXPECT_EQ(header.findChild<QPushButton*>("projectControl")->findChild<ElidedLabel*>()->fullText(),
              "Spot Caffè Neri");
    header.toggleProjectList();
    // The list still holds the rows of the first header and has to be emptied before it is filled
    // again.
    rows.clear();
    for (QPushButton* row : header.projectRows()) rows.append(row->findChild<ElidedLabel*>()->fullText());
    EXPECT_EQ(rows, (QStringList{"Spot Caffè Neri", "Spot Caffè Neri", "Traag Project"}));
    QApplication::processEvents();
    EXPECT_TRUE(header.listPopup()->grab().save(screensFolder() + "/project-list-italian-job.png"));
    EXPECT_TRUE(header.grab().save(screensFolder() + "/project-control-italian-job.png"));
}
