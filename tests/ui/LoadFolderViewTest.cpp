/*
 * Drives the load folder tab through its real widgets and checks the result both on screen and in
 * the saved configuration. The small fixture brings the tab to the front, creates folders under a
 * temporary home and reads the config back from disk. Folder dialogs run in two halves: choosing a
 * folder leaves a request in the fixture, and the test answers it later, so a form can be
 * inspected or closed in between. Presets go in through the form or straight through the app
 * state, and rows are then read from the tab again after each change.
 */
#include "FolderViewsFixture.h"

#include "ui/MainTabView.h"
#include "ui/PopoverWindow.h"
#include "ui/foldersync/AddLoadFolderForm.h"
#include "ui/foldersync/EditLoadFolderForm.h"
#include "ui/foldersync/EmptyLoadFolderView.h"
#include "ui/foldersync/LoadFolderPresetRow.h"
#include "ui/foldersync/LoadFolderView.h"

#include "support/TempHome.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace kestrune::test {
namespace {

class LoadFolderViewTest : public FolderViewsFixture {
protected:
    // Switches to the tab before casting its content, so a call has a side effect on the view. The
    // cast gives null when the content is of another type, hence the ASSERT_NE in the first test.
    LoadFolderView* tab() { return qobject_cast<LoadFolderView*>(showTab(MainTabView::Tab::loadFolder)); }
    // Unlike tab(), this reads whatever content is showing and switches nothing; it is null while
    // another tab is in front.
    LoadFolderView* current() { return qobject_cast<LoadFolderView*>(view().mainTabView()->content()); }
    // Creates the folder with its missing parents, so a nested path such as the B-roll one works
    // in one call. The absolute path comes back in the form the presets store.
    QString folder(const QString& relative) {
        const QString path = home->path() + "/RAID/" + relative;
        QDir().mkpath(path);
        return path;
    }
    // Reads the file rather than the state in memory, so a passing check proves that the change
    // reached the disk. Each call flushes and decodes again; the result is empty when the file
    // does not decode.
    std::optional<Config> stored() {
        appState->flushConfigSave();  // saves are coalesced
        const auto decoded = decodeConfig(readFile(services->configManager->configURL()));
        return decoded ? std::optional(decoded.value()) : std::nullopt;
    }
};

TEST_F(LoadFolderViewTest, TheFirstPresetIsAddedThroughTheEmptyViewAndTheFolderDialog) {
    LoadFolderView* loadTab = tab();
    ASSERT_NE(loadTab, nullptr);
    ASSERT_NE(loadTab->emptyView(), nullptr);
    savePng(&view(), "loadfolder-empty.png");

    QTest::mouseClick(loadTab->emptyView()->addButton(), Qt::LeftButton);
    AddLoadFolderForm* form = loadTab->addForm();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->saveButton()->isEnabled());

    // Opening the dialog has to switch the popover to applicationDefined first, since a transient
    // popover would close when the dialog takes the focus. The matching return to transient is
    // checked after the answer.
    QTest::mouseClick(form->chooseButton(), Qt::LeftButton);
    EXPECT_EQ(behaviorCalls, QList{PopoverBehavior::applicationDefined});
    EXPECT_EQ(controller->popoverBehavior(), PopoverBehavior::applicationDefined);
    EXPECT_EQ(panelRequest.message, "Choose a folder to load into projects");
    EXPECT_EQ(panelRequest.parentWindow, &controller->popover()) << "the popover's window, not the form";
    const QString chosen = folder("Client Promo");
    // The answer arrives here, not at the click, so the request could be checked while the dialog
    // was still open. The last path component, "Client Promo", becomes both the label and the
    // proposed name.
    answerPanel(chosen);
    EXPECT_EQ(behaviorCalls.last(), PopoverBehavior::transient);
    EXPECT_EQ(form->folderPath(), chosen);
    EXPECT_EQ(form->folderLabel()->text(), "Client Promo");
    EXPECT_EQ(form->nameField()->text(), "Client Promo");
    EXPECT_TRUE(form->saveButton()->isEnabled());
    form->binField()->setText("Footage/B-roll");
    // The popover keeps its least height, the one it has with nothing queued and no folder synced.
    EXPECT_EQ(view().size(), QSize(MenuBarView::kWidth, MenuBarView::kEmptyHeight + 20));
    expectAllInView(form, {form->chooseButton(), form->nameField(), form->binField(), form->saveButton()});
    savePng(&view(), "loadfolder-add-form.png");

    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_EQ(loadTab->rows().size(), 1);
    // Guards the dereferences below: an undecodable file ends the test here instead of reading an
    // empty optional.
    ASSERT_TRUE(stored());
    ASSERT_EQ(stored()->loadFolderPresets.size(), 1);
    EXPECT_EQ(stored()->loadFolderPresets[0].folderPath, chosen);
    EXPECT_EQ(stored()->loadFolderPresets[0].premiereBinPath, "Footage/B-roll");
}

TEST_F(LoadFolderViewTest, FormsFollowTheirFieldsAndEveryDialogEnd) {
    LoadFolderView* loadTab = tab();
    loadTab->showAddForm();
    AddLoadFolderForm* form = loadTab->addForm();
    ASSERT_NE(form, nullptr);
    // The name is set before any folder is chosen, which shows that Save needs both a folder and a
    // non-empty name.
    form->nameField()->setText("   ");
    EXPECT_FALSE(form->saveButton()->isEnabled()) << "no folder yet";
    form->chooseFolder();
    answerPanel(folder("First"));
    EXPECT_EQ(form->nameField()->text(), "   ") << "a name typed first stays";
    EXPECT_TRUE(form->saveButton()->isEnabled()) << "blanks count as a name";

    // An empty name is what lets a choice fill the field: "Second" goes in because it was cleared,
    // while "Third" changes only the folder label because the field is no longer empty.
    form->nameField()->clear();
    EXPECT_FALSE(form->saveButton()->isEnabled());
    form->chooseFolder();
    answerPanel(folder("Second"));
    EXPECT_EQ(form->nameField()->text(), "Second");
    form->chooseFolder();
    answerPanel(folder("Third"));
    EXPECT_EQ(form->nameField()->text(), "Second") << "a later choice keeps the name";
    EXPECT_EQ(form->folderLabel()->text(), "Third");

    // Drops the calls of the earlier dialogs so the comparison below covers exactly one dialog,
    // opened and cancelled.
    behaviorCalls.clear();
    form->chooseFolder();
    // No value stands for a cancelled dialog. It must still release the popover and leave the
    // earlier folder and name alone.
    answerPanel(std::nullopt);
    EXPECT_EQ(behaviorCalls, (QList{PopoverBehavior::applicationDefined, PopoverBehavior::transient}));
    EXPECT_EQ(form->folderLabel()->text(), "Third");
    EXPECT_EQ(form->nameField()->text(), "Second");

    // The form goes while its dialog is up: the popover is released all the same.
    form->chooseFolder();
    QTest::mouseClick(form->backButton(), Qt::LeftButton);
    EXPECT_EQ(loadTab->addForm(), nullptr);
    QCoreApplication::processEvents();
    // The answer comes after the form has left the tab. It may reach neither the closed form nor
    // the presets, yet the popover has to become transient again.
    answerPanel(folder("Late"));
    EXPECT_EQ(controller->popoverBehavior(), PopoverBehavior::transient);
    EXPECT_TRUE(appState->config().loadFolderPresets.isEmpty());
}

TEST_F(LoadFolderViewTest, RowsShowTheirFolderLoadEditAndDelete) {
    const QString broll = folder("Clients/2024/Client Promo Spring Campaign/Camera Originals/Footage B-roll");
    appState->addLoadFolderPreset(broll, "Client Promo B-roll", QStringLiteral("Footage/B-roll"));
    appState->addLoadFolderPreset(folder("Music beds"), "Music beds", std::nullopt);
    // This path is not created, unlike the two made through folder(), so its row takes the missing
    // state: label shown, Load disabled, menu still usable to edit or delete it.
    appState->addLoadFolderPreset("/media/editor/RAID/Archive 2023", "Archive 2023", std::nullopt);
    // Gives the folder one file, so the load further down has something to queue and ends with one
    // pending job.
    writeFile(broll + "/a.mov", "x");
    ProjectInfo project;
    project.id = QUuid::createUuid();
    project.name = "Promo";
    project.projectPath = home->path() + "/Promo.prproj";
    appState->setActiveProject(project);

    LoadFolderView* loadTab = tab();
    QList<LoadFolderPresetRow*> rows = loadTab->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0]->isFolderPresent());
    EXPECT_FALSE(rows[0]->notFoundLabel()->isVisibleTo(rows[0]));
    EXPECT_TRUE(rows[0]->loadButton()->isEnabled());
    LoadFolderPresetRow* gone = rows[2];
    EXPECT_FALSE(gone->isFolderPresent());
    EXPECT_TRUE(gone->notFoundLabel()->isVisibleTo(gone));
    EXPECT_EQ(gone->notFoundLabel()->text(), "Folder not found");
    EXPECT_FALSE(gone->loadButton()->isEnabled());
    EXPECT_TRUE(gone->menuButton()->isEnabled());

    rows[0]->loadButton()->click();  // no event processing: the load cannot end before the checks
    EXPECT_EQ(loadTab->loadingPresetId(), rows[0]->preset().id);
    EXPECT_TRUE(rows[0]->isLoading());
    EXPECT_FALSE(rows[0]->loadButton()->isEnabled());
    EXPECT_TRUE(view().grab().save(screensFolder() + "/loadfolder-list.png"));  // while busy
    // The tab clears the id when the load ends, and only then is the job count settled enough to
    // check.
    ASSERT_TRUE(waitFor([&] { return !loadTab->loadingPresetId(); }));
    EXPECT_FALSE(rows[0]->isLoading());
    EXPECT_EQ(services->jobServer->pendingJobs().size(), 1);

    rows[1]->deleteAction()->trigger();
    // The list is held by value, so it has to be fetched again after a deletion. Removing index 1,
    // "Music beds", moves "Archive 2023" from index 2 to 1.
    rows = loadTab->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->preset().displayName, "Client Promo B-roll");
    EXPECT_EQ(rows[1]->preset().displayName, "Archive 2023");
    EXPECT_EQ(stored()->loadFolderPresets.size(), 2);

    rows[0]->editAction()->trigger();
    EditLoadFolderForm* edit = loadTab->editForm();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->nameField()->text(), "Client Promo B-roll");
    EXPECT_EQ(edit->binField()->text(), "Footage/B-roll");
    expectAllInView(edit, {edit->folderLabel(), edit->nameField(), edit->binField(), edit->saveButton()});
    savePng(&view(), "loadfolder-edit-form.png");
    // One and a half lines separates one line from two: with a spacing of 16 the limit is 24,
    // which a single line of 16 misses and two lines of 32 pass.
    EXPECT_GT(edit->folderLabel()->height(), edit->folderLabel()->fontMetrics().lineSpacing() * 3 / 2)
        << "the long path wraps";
    edit->nameField()->clear();
    EXPECT_FALSE(edit->saveButton()->isEnabled());
    edit->nameField()->setText("B-roll");
    // An emptied bin field has to be stored as no value, not as an empty string; the last check of
    // the test depends on that difference.
    edit->binField()->clear();
    QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
    rows = loadTab->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->preset().displayName, "B-roll") << "the row keeps its place";
    EXPECT_FALSE(stored()->loadFolderPresets[0].premiereBinPath);
}

}  // namespace
}  // namespace kestrune::test
