/*
 * Tests how a project is chosen, from plain rules up to the whole step. The first tests call the
 * filter, sort and confirm rules on made-up items; the rest build real folders on a test disk, set
 * them as roots and open the step in its existing-project mode. Folders are listed on a worker and
 * editor reports arrive through the job server, so the tests wait for a condition before they read
 * rows. Roots and folders have to be in place before showExisting(), and the test clock decides
 * which editor's report still counts.
 */
#include "CardkeepViewsFixture.h"

#include "cardkeep/CardkeepStructureBuilder.h"
#include "projects/PathResolver.h"
#include "ui/cardkeep/CardkeepProjectChoice.h"
#include "ui/cardkeep/CardkeepProjectList.h"
#include "ui/cardkeep/CardkeepProjectListView.h"
#include "ui/cardkeep/CardkeepProjectRow.h"
#include "ui/cardkeep/CardkeepProjectSelectView.h"

#include "support/WaitFor.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QToolButton>

#include <atomic>

namespace kestrune::test {
namespace {

// Reduces items to their names in the order given, so a sort order can be compared as one list.
// The overload below does the same for the rows on screen.
QStringList shownNames(const QList<ProjectListItem>& items) {
    QStringList result;
    for (const ProjectListItem& item : items) result << item.name;
    return result;
}

QStringList shownNames(const QList<CardkeepProjectRow*>& rows) {
    QStringList result;
    for (const CardkeepProjectRow* row : rows) result << row->item().name;
    return result;
}

// The path is built from root and name, so listItem("Old") is "/R/Old", the key under which a test
// can star it. Two items of one name need different roots to stay distinct.
ProjectListItem listItem(const QString& name, std::optional<TimeStamp> date = std::nullopt, const QString& root = "/R") {
    const QString path = root + "/" + name;
    return ProjectListItem{path, path, name, date, false};
}

// A search of blanks lists everything, but a search with any text in it is used whole, leading
// space included: " edit" finds "Final edit" and not "Edit 2024". Case is ignored, and "secret",
// which stands only in Wedding's path, finds nothing.
TEST(CardkeepProjectListRules, SearchMatchesTheNameOnlyWithTheWholeText) {
    const QList<ProjectListItem> items{listItem("Final edit"), listItem("Edit 2024"), listItem("client_a"),
                                       listItem("Wedding", std::nullopt, "/Work/secret")};
    struct Case {
        QString search;
        QStringList expected;
    };
    for (const Case& c : {Case{"   ", {"Final edit", "Edit 2024", "client_a", "Wedding"}}, Case{" edit", {"Final edit"}},
                          Case{"CLIENT", {"client_a"}}, Case{"secret", {}}, Case{"", {"Final edit", "Edit 2024", "client_a", "Wedding"}}}) {
        // Both lists are sorted before they are compared, because this test is about which items
        // match and not about their order.
        QStringList found = shownNames(CardkeepProjectList::filterAndSort(items, c.search, ProjectSortMode::name, {}));
        found.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(found, expected) << c.search.toStdString();
    }
}

// An undated item sorts as older than any dated one, so it comes last under newest and first under
// oldest. Items that tie keep their input order in both directions: Undated A stays ahead of
// Undated B instead of being reversed with the dates.
TEST(CardkeepProjectListRules, SortsStarredFirstAndUndatedAsTheDistantPast) {
    const QList<ProjectListItem> items{listItem("Undated A"), listItem("Old", 1000), listItem("Undated B"), listItem("New", 5000),
                                       listItem("Project", 3000, "/R1"), listItem("Project", 3000, "/R2")};
    EXPECT_EQ(shownNames(CardkeepProjectList::filterAndSort(items, {}, ProjectSortMode::dateNewest, {})),
              (QStringList{"New", "Project", "Project", "Old", "Undated A", "Undated B"}));
    EXPECT_EQ(shownNames(CardkeepProjectList::filterAndSort(items, {}, ProjectSortMode::dateOldest, {})),
              (QStringList{"Undated A", "Undated B", "Old", "Project", "Project", "New"}));
    // Stars are given as a set of paths and go ahead of the chosen order, which is why "Old"
    // precedes "New". The result's isStarred comes from that set, as the items were built without
    // a star. Index 2 is the first "Project", after "Old" and "New".
    const QList<ProjectListItem> byName = CardkeepProjectList::filterAndSort(items, {}, ProjectSortMode::name, {"/R/Old"});
    EXPECT_EQ(shownNames(byName), (QStringList{"Old", "New", "Project", "Project", "Undated A", "Undated B"}));
    EXPECT_TRUE(byName[0].isStarred);
    EXPECT_EQ(byName[2].path, "/R1/Project") << "equal names keep the roots' order";
}

// Being unable to confirm and having an error to show are separate. A blank name or no chosen root
// blocks the button without a message, since the user is simply not done; a name that cannot be a
// folder also gets a message. Spaces and tabs around a name are tolerated, but the line break in
// "Shoot\n" is not.
TEST(CardkeepProjectChoiceRules, ConfirmNeedsANameThatNamesOneFolder) {
    struct Case {
        QString name;
        bool root;
        bool canConfirm;
        bool message;
    };
    for (const Case& c : {Case{"\t  ", true, false, false}, Case{"Shoot A", false, false, false},
                          Case{"Shoot A", true, true, false}, Case{" Shoot A\t", true, true, false},
                          Case{"a/b", true, false, true}, Case{"..", true, false, true},
                          Case{"Shoot\n", true, false, true}}) {
        CardkeepProjectChoice choice;
        choice.newProjectName = c.name;
        if (c.root) choice.selectedProjectRootPath = "/R";
        EXPECT_EQ(choice.canConfirm(), c.canConfirm) << c.name.toStdString();
        EXPECT_EQ(choice.nameError().has_value(), c.message) << c.name.toStdString();
    }
    CardkeepProjectChoice existing;
    existing.isNewProject = false;
    // A name that would be refused in the new-project mode, left in place to show that it has no
    // say in this one.
    existing.newProjectName = "a/b";
    EXPECT_FALSE(existing.canConfirm());
    existing.selectedProjectPath = "/R/Old";
    EXPECT_TRUE(existing.canConfirm()) << "the existing mode follows only the folder";
}

class CardkeepProjectListTest : public CardkeepViewsFixture {
protected:
    // The base fixture creates appState, so it has to run first. Automatic adding of roots is
    // switched off so that the roots stay the ones a test sets; the tests with a project outside
    // the roots depend on that.
    void SetUp() override {
        CardkeepViewsFixture::SetUp();
        Config config = appState->config();
        config.autoAddActiveProjectRoot = false;
        appState->setConfig(config);
    }

    // The mode is set before the view is built, so the step opens on the list. Without a reader
    // the view lists the real folders; a test passes its own to hold or count the reads, and it
    // must be safe to call from a worker thread.
    CardkeepProjectSelectView& showExisting(CardkeepProjectList::SubfolderReader reader = {}) {
        choice.isNewProject = false;
        view = std::make_unique<CardkeepProjectSelectView>(*appState, &jobServer(), choice, std::move(reader));
        view->resize(720, 560);
        view->show();
        return *view;
    }
    // Needed after showExisting() wherever rows are read, because the view is on screen before the
    // worker has listed the roots.
    bool waitForRows() {
        return waitFor([&] { return view->projectList().hasLoaded(); });
    }
    // Asks the view again on each call; sorting, starring and searching change which row stands at
    // an index, so an older list should not be reused.
    QList<CardkeepProjectRow*> rows() { return view->listView()->rows(); }
    // A heartbeat, taken by the main thread.
    void premiere(const QString& path) {
        // The report is handed to the server and becomes visible once the main thread has taken
        // it, hence the wait. A failed ASSERT in a helper returns from the helper alone, and the
        // calling test goes on.
        jobServer().updateActiveProject(path);
        ASSERT_TRUE(waitFor([&] { return jobServer().activeProjectPath() == path; }));
    }
    // Same as premiere() for Resolve. The media root is optional and helps to place a project
    // whose path is no real file.
    void resolve(const QString& path, const std::optional<QString>& mediaRoot = std::nullopt) {
        jobServer().updateResolveActiveProject(path, mediaRoot);
        ASSERT_TRUE(waitFor([&] { return jobServer().resolveActiveProjectPath() == path; }));
    }

    // Declared before the view that writes into it, so it is destroyed after the view.
    CardkeepProjectChoice choice;
    std::unique_ptr<CardkeepProjectSelectView> view;
};

// Folder names are judged in two stages. listSubfolders() drops hidden entries, files and links
// but still returns "Audio" and "01_Footage"; the project list then leaves out structure folders
// and system folders.
TEST_F(CardkeepProjectListTest, ListsTheRootsFoldersWithoutStructureFolders) {
    const QString root = makeFolder("Work");
    for (const QString& name : {"01_Footage", "Audio", "2024_Adobe", "Footage 2", "adobe_2024", ".cache", " 01_Adobe",
                                "Adobe ", "RAW"})
        makeFolder("Work/" + name);
    // A no-break space at the end, which looks the same as the plain "Adobe " above and has to be
    // recognised as a structure folder in the same way.
    makeFolder(QString("Work/Adobe") + QChar(0x00A0));
    QFile(root + "/notes.txt").open(QIODevice::WriteOnly);
    QFile::link(root + "/RAW", root + "/Linked");
    // Nine names from the loop and the one with the no-break space make 10 folders; .cache is not
    // returned, which leaves 9.
    EXPECT_EQ(CardkeepProjectList::listSubfolders(root).size(), 10 - 1) << ".cache, the file and the link are left out";
    // A root at a disk's or a share's top folder: what the system fills is no project.
    for (const QString& name : {"System Volume Information", "$RECYCLE.BIN", "lost+found", "#recycle", "@eaDir"})
        makeFolder("Work/" + name);

    setRoots({root});
    showExisting();
    ASSERT_TRUE(waitForRows());
    view->projectList().setSortMode(ProjectSortMode::name);
    QStringList shown = shownNames(rows());
    shown.sort();
    // A number counts as a structure prefix only at the very start, so "01_Footage" and
    // "2024_Adobe" are gone while " 01_Adobe", with its leading space, and "adobe_2024", with the
    // number behind, are kept as projects. The order is that of the character codes: space,
    // capitals, small letters.
    EXPECT_EQ(shown, (QStringList{" 01_Adobe", "Footage 2", "RAW", "adobe_2024"}));
}

// Two project folders of one name in two roots read apart by the folders holding them; the others
// keep their names.
TEST_F(CardkeepProjectListTest, TwoFoldersOfOneNameReadApart) {
    const QString acme = makeFolder("Clients/Acme");
    const QString beta = makeFolder("Clients/Beta");
    makeFolder("Clients/Acme/Spot");
    makeFolder("Clients/Beta/Spot");
    makeFolder("Clients/Beta/Teaser");
    setRoots({acme, beta});
    showExisting();
    ASSERT_TRUE(waitForRows());
    view->projectList().setSortMode(ProjectSortMode::name);
    QStringList shown;
    // The condition may run many times, so the list is cleared at each turn; otherwise names from
    // an earlier poll would add up to 3 or overshoot it.
    ASSERT_TRUE(waitFor([&] {
        shown.clear();
        for (const CardkeepProjectRow* row : rows()) shown << row->shownName();
        return shown.size() == 3;
    }));
    shown.sort();
    // "Spot" exists in both roots and gets the name of the folder that holds it; "Teaser" is
    // unique and stays bare. The addition belongs to shownName(), which is why this test does not
    // use the item's name.
    EXPECT_EQ(shown, (QStringList{"Spot — in Acme", "Spot — in Beta", "Teaser"}));
    savePng(view.get(), "cardkeep-project-two-of-one-name.png");
}

TEST_F(CardkeepProjectListTest, ListsOnAWorkerAndTypingReadsNothing) {
    const QString root = makeFolder("Work");
    makeFolder("Work/Final edit");
    makeFolder("Work/Edit 2024");
    setRoots({root});
    // Starts with no permits, so the worker stops in the reader until the test releases it. The
    // counter is atomic because the worker raises it while the main thread reads it.
    QSemaphore release;
    std::atomic<int> reads{0};
    showExisting([&](const QString& folder) {
        ++reads;
        release.acquire();
        return CardkeepProjectList::listSubfolders(folder);
    });
    // The step is up and the loop turns while the root's listing is held.
    QTest::qWait(50);
    EXPECT_TRUE(view->listView()->isWaiting());
    EXPECT_TRUE(rows().isEmpty());
    savePng(view.get(), "cardkeep-project-list-waiting.png");
    // More permits than the one root needs, so a repeated listing would show up in the count
    // instead of hanging the test.
    release.release(4);
    ASSERT_TRUE(waitForRows());
    ASSERT_TRUE(waitFor([&] { return rows().size() == 2; }));
    const int before = reads;
    // The first "e" still matches both folders, but the growing run of twenty matches neither, so
    // the list has been filtered again and again by the time the count is compared.
    for (int i = 0; i < 20; ++i) QTest::keyClick(view->listView()->searchField(), Qt::Key_E);
    QTest::qWait(50);
    EXPECT_EQ(reads, before) << "search works on the listing in memory";
    EXPECT_TRUE(view->listView()->showsNoResults());
}

TEST_F(CardkeepProjectListTest, StarsAreSavedAndPutTheRowOnTop) {
    const QString root = makeFolder("Work");
    makeFolder("Work/Alpha");
    makeFolder("Work/Beta");
    setRoots({root});
    showExisting();
    ASSERT_TRUE(waitForRows());
    view->projectList().setSortMode(ProjectSortMode::name);
    ASSERT_EQ(shownNames(rows()), (QStringList{"Alpha", "Beta"}));

    // Beta is at index 1 under the name order. Once starred it moves to the top, so the click that
    // takes the star away again goes to index 0.
    QTest::mouseClick(rows()[1]->starButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return shownNames(rows()) == QStringList{"Beta", "Alpha"}; }));
    EXPECT_TRUE(rows()[0]->item().isStarred);
    // Writes the config out now, so that the file read below holds the new star.
    appState->flushConfigSave();
    // Reads the file afresh on each call, which checks what was saved and not what appState holds
    // in memory.
    const auto starred = [&] {
        QFile file(home->appSupport() + "/config.json");
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object().value("starredProjects").toArray();
    };
    EXPECT_EQ(starred(), QJsonArray{root + "/Beta"});
    savePng(view.get(), "cardkeep-project-existing-starred.png");

    QTest::mouseClick(rows()[0]->starButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return shownNames(rows()) == QStringList{"Alpha", "Beta"}; }));
    appState->flushConfigSave();
    EXPECT_TRUE(starred().isEmpty());
}

// One view is led through a series of editor reports, and each block starts from the state the one
// before left. activeName() looks at the marks in the list and ownRow() at the separate row above
// it. At most one of the two is expected to be filled, so the blocks check both where a project
// moves between them.
TEST_F(CardkeepProjectListTest, MarksTheProjectTheEditorHasOpen) {
    const QString root = makeFolder("Work");
    makeFolder("Work/Client A/01_Adobe");
    makeFolder("Work/Client B");
    makeFolder("Work/Spring");
    const QString outside = makeFolder("Elsewhere/Launch Film");
    makeFolder("Elsewhere/Launch Film/Footage");  // the folder holding its material is the project's own
    setRoots({root});
    Config config = appState->config();
    config.starredProjects = {root + "/Client B"};
    appState->setConfig(config);
    showExisting();
    ASSERT_TRUE(waitForRows());

    // The listed row the editor has open ("" for none) and its badge.
    const auto activeName = [&] {
        for (CardkeepProjectRow* row : rows())
            if (row->isActive()) return row->item().name + " " + row->badge()->text();
        return QString();
    };
    // Without an active row this gives a null QString, which compares equal to "" in the checks
    // below.
    const auto ownRow = [&] {
        CardkeepProjectRow* row = view->listView()->activeRow();
        return row ? row->item().name + " " + row->badge()->text() : QString();
    };

    // Inside a root: the row itself is marked, no extra row.
    premiere(root + "/Client A/01_Adobe/Edit.prproj");
    ASSERT_TRUE(waitFor([&] { return activeName() == "Client A Premiere"; })) << activeName().toStdString();
    EXPECT_EQ(ownRow(), "");
    savePng(view.get(), "cardkeep-project-existing-premiere.png");

    // Outside the roots: a row of its own above the list.
    premiere(outside + "/Edit.prproj");
    ASSERT_TRUE(waitFor([&] { return ownRow() == "Launch Film Premiere"; })) << ownRow().toStdString();
    EXPECT_EQ(activeName(), "");

    // Ten seconds on the Premiere heartbeat is stale; a fresh Resolve one is used.
    services->clock = services->clock + 10.0;
    resolve(root + "/Spring/Spring.drp");
    ASSERT_TRUE(waitFor([&] { return activeName() == "Spring Resolve" && ownRow().isEmpty(); }))
        << activeName().toStdString();

    // Both fresh: Premiere's.
    premiere(root + "/Client A/01_Adobe/Edit.prproj");
    ASSERT_TRUE(waitFor([&] { return activeName() == "Client A Premiere"; })) << activeName().toStdString();

    // A Resolve project named by its pseudo path: the folder of that name under a root, else none.
    services->clock = services->clock + 10.0;
    // The last part of the path is matched by name against the folders under the roots, so
    // "Spring" finds Work/Spring. "Nowhere" matches none and must give neither a mark nor a row of
    // its own.
    resolve("/resolve-project/Spring");
    ASSERT_TRUE(waitFor([&] { return activeName() == "Spring Resolve"; })) << activeName().toStdString();
    resolve("/resolve-project/Nowhere");
    ASSERT_TRUE(waitFor([&] { return activeName().isEmpty() && ownRow().isEmpty(); })) << activeName().toStdString();

    // Search hides the active folder: it comes back as the active row; hiding everything shows
    // only the no-results text.
    resolve("/resolve-project/Spring");
    ASSERT_TRUE(waitFor([&] { return activeName() == "Spring Resolve"; }));
    // Qt emits textEdited for typing but not for setText(), so the signal is sent by hand to run a
    // search. The field itself stays empty.
    emit view->listView()->searchField()->textEdited("Client");
    ASSERT_TRUE(waitFor([&] { return ownRow() == "Spring Resolve"; })) << ownRow().toStdString();
    emit view->listView()->searchField()->textEdited("zzz");
    EXPECT_TRUE(view->listView()->showsNoResults());
    EXPECT_EQ(ownRow(), "");
    // Puts the text into the field for the picture; the search it stands for has already run.
    view->listView()->searchField()->setText("zzz");
    savePng(view.get(), "cardkeep-project-no-results.png");
}

// The project the editor has open is marked at its own folder as the download placement reads it,
// wherever its file is kept; a card offloaded into that row lands in the footage folder downloads go to.
TEST_F(CardkeepProjectListTest, TheOpenProjectIsTheFolderDownloadsAreFiledIn) {
    // For each layout the top folder is the expected project folder, however deep the project file
    // lies: Deep_v12.prproj sits five folders down and still belongs to "Deep". The list, the path
    // resolver and the structure builder all have to agree on it.
    const QString root = makeFolder("Work");
    struct Case {
        QString file;
        bool resolve = false;
    };
    const Case cases[] = {
        {"Job A/Premiere/Job A.prproj"},
        {"Job B/Premiere Projects/v2/Job B.prproj"},
        {"Job C/Project Files/Job C.prproj"},
        {"Job D/Job D.prproj"},
        {"Job F/Project Files/2024-05-01/Job F.prproj"},
        {"Job G/01_Adobe/Job G.prproj"},
        {"Job E/Resolve/Backup/Job E_2024-05-01.drp", true},
        // Editor folders inside a plain folder that holds nothing else of the project's.
        {"Deep/Editing/Premiere/Versions/v12/Deep_v12.prproj"},
        {"Spot/01_Edit/Premiere Pro/Spot.prproj"},
        {"Reel/Post/Projects/Reel.prproj"},
    };
    for (const Case& c : cases) {
        makeFolder("Work/" + QFileInfo(c.file).path());
        // The top folder gets a footage folder that already exists, so both placements are worked
        // out for a project that has one.
        makeFolder("Work/" + c.file.section('/', 0, 0) + "/Footage");
        QFile(root + "/" + c.file).open(QIODevice::WriteOnly);
    }
    setRoots({root});
    showExisting();
    ASSERT_TRUE(waitForRows());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString file = root + "/" + c.file;
        // Premiere wins while both reports are fresh, so the Resolve case first lets the earlier
        // Premiere report expire. The cases after it need no such step: a new Premiere report
        // takes over by itself.
        if (c.resolve) {
            services->clock = services->clock + 10.0;  // Premiere's report goes stale
            resolve(file);
        } else {
            premiere(file);
        }
        ASSERT_TRUE(waitFor([&] { return appState->activeProject() && appState->activeProject()->projectPath == file; }));
        const ProjectInfo project = *appState->activeProject();
        const auto main = appState->pathResolver().mainFolder(project);
        ASSERT_TRUE(main.ok());
        EXPECT_EQ(*main, root + "/" + c.file.section('/', 0, 0));
        // The list follows the project in its own time, so it is waited for separately from
        // appState above. The failure text uses value_or() because there may be no active folder
        // to name.
        ASSERT_TRUE(waitFor([&] {
            const auto active = view->projectList().activeNLEProjectFolder();
            return active && active->path == *main;
        })) << view->projectList().activeNLEProjectFolder().value_or(ActiveProjectFolder{}).path.toStdString();
        EXPECT_EQ(view->listView()->activeRow(), nullptr) << "the listed row is marked, no row of its own";

        PlacementRequest footage;
        footage.project = project;
        footage.assetType = AssetType::footage;
        const auto download = appState->pathResolver().decideDestination(footage, PlacementMode::plan);
        ASSERT_TRUE(download.ok());
        const auto card = CardkeepStructureBuilder::shared().resolveBasePaths(FolderStructurePreset::standard, std::nullopt,
                                                                             view->projectList().activeNLEProjectFolder()->path);
        // The card's path is relative to the project folder and the download's is complete, so the
        // first is joined to the main folder. Comparing the two results, instead of a fixed name,
        // keeps the test on their agreement.
        EXPECT_EQ(*main + "/" + card.footagePath, download->folder);
    }
    savePng(view.get(), "cardkeep-project-existing-editor-folder.png");
}

TEST_F(CardkeepProjectListTest, AResolveProjectOutsideTheRootsHasItsOwnRow) {
    const QString root = makeFolder("Work");
    makeFolder("Work/Client A");
    makeFolder("Work/Client B");
    const QString media = makeFolder("Films/Harbour Doc/04_Footage");
    makeFolder("Films/Harbour Doc/02_Edit");
    setRoots({root});
    showExisting();
    ASSERT_TRUE(waitForRows());
    // The pseudo path names no folder under the root, so the media root has to place the project:
    // Films/Harbour Doc/04_Footage leads to its parent, Harbour Doc, and not to the footage folder
    // itself.
    resolve("/resolve-project/Harbour Doc", media);
    ASSERT_TRUE(waitFor([&] { return view->listView()->activeRow() != nullptr; }));
    EXPECT_EQ(view->listView()->activeRow()->item().path, disk->path() + "/Films/Harbour Doc");
    // The separate row can be chosen like a listed one: a click stores its path in the choice, and
    // that is enough to enable the confirm button.
    QTest::mouseClick(view->listView()->activeRow(), Qt::LeftButton);
    EXPECT_EQ(choice.selectedProjectPath, disk->path() + "/Films/Harbour Doc");
    EXPECT_TRUE(view->confirmButton()->isEnabled());
    savePng(view.get(), "cardkeep-project-resolve-outside.png");
}

TEST_F(CardkeepProjectListTest, NoRootsShowsTheTextAndTheDialogButton) {
    setRoots({});
    showExisting();
    // Checked without waitForRows(), since with no roots there is nothing to list.
    EXPECT_TRUE(view->listView()->showsNoRoots());
    EXPECT_FALSE(view->listView()->searchField()->isVisible());
    savePng(view.get(), "cardkeep-project-no-roots.png");
    // The click returns while the folder dialog is still open, which is why the answer can follow
    // on the next line. The folder from the dialog is taken as it stands, although it lies under
    // no root.
    QTest::mouseClick(view->listView()->browseButton(), Qt::LeftButton);
    answerPanel(QStringLiteral("/Volumes/RAID/Some Project"));
    EXPECT_EQ(choice.selectedProjectPath, "/Volumes/RAID/Some Project");
    EXPECT_TRUE(view->confirmButton()->isEnabled());
}

}  // namespace
}  // namespace kestrune::test
