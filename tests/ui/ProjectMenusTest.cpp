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
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace kestrune;
using namespace kestrune::test;

namespace {

ProjectInfo project(const QString& name, const QString& path, const QString& root = {}) {
    return {QUuid::createUuid(), name, root, path, 0};
}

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
        QList<ProjectInfo> projects;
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
        EXPECT_EQ(projectLabel(c.projects.last(), c.projects), c.labels.last());
    }
}

// Every menu and list that offers projects tells two project files of one name apart: the project
// picker, the folder syncs' form, the project list in the header and its control.
TEST_F(ProjectMenusTest, EveryProjectMenuTellsTwoFilesOfOneNameApart) {
    const ProjectInfo v1 = project("Corto", "/W/Corto/Montaje/v1/Corto.prproj", "/W");
    const ProjectInfo v2 = project("Corto", "/W/Corto/Montaje/v2/Corto.prproj", "/W");
    const ProjectInfo spot = project("Spot", "/W/Spot/Spot.prproj", "/W");
    appState->setRecentProjects({v2, v1, spot});
    const QStringList expected{"Corto — in v2", "Corto — in v1", "Spot"};

    DownloadItem take = item("take.mov");
    take.predictedType = AssetType::footage;
    take.targetProject = v1;
    appState->setQueuedItems({take});
    ProjectPickerView picker(*appState, take, [] {});
    emit picker.projectMenu()->aboutToShow();
    EXPECT_EQ(actionTexts(picker.projectMenu()).mid(1), expected);
    auto* chosen = picker.findChild<QToolButton*>("projectButton");
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->text(), "Corto — in v1");

    AddFolderSyncForm form(context);
    QStringList entries;
    for (int i = 1; i < form.projectPicker()->count(); ++i) entries.append(form.projectPicker()->itemText(i));
    EXPECT_EQ(entries, expected);
    form.projectPicker()->setCurrentIndex(entries.indexOf("Corto — in v2") + 1);
    EXPECT_EQ(form.projectPicker()->currentData().toString(), v2.projectPath);
    form.resize(400, 520);  // drawn unshown: shown, it would ask for the lists again
    EXPECT_TRUE(form.grab().save(screensFolder() + "/foldersync-form-two-of-one-name.png"));

    // The header's list: the editor's open file and the project folders, two of each name.
    appState->setNleActiveProjects({v2});
    appState->setAllFolderProjects({project("Spot", "/W/Acme/Spot", "/W/Acme"), project("Spot", "/W/Beta/Spot", "/W/Beta"),
                                    project("Corto", "/X/Corto", "/X")});
    appState->setActiveProject(v2);
    ProjectSelectorView selector(*appState);
    selector.resize(300, 34);
    selector.show();
    selector.toggleProjectList();
    QStringList rows;
    for (QPushButton* row : selector.projectRows()) rows.append(row->findChild<ElidedLabel*>()->fullText());
    EXPECT_EQ(rows, (QStringList{"Corto — in v2", "Spot — in Acme", "Spot — in Beta", "Corto — in X"}));
    QApplication::processEvents();
    EXPECT_TRUE(selector.listPopup()->grab().save(screensFolder() + "/project-list-two-of-one-name.png"));
    EXPECT_EQ(selector.findChild<QPushButton*>("projectControl")->findChild<ElidedLabel*>()->fullText(), "Corto — in v2")
        << "the control says which";
}
