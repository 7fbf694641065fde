#include "QueueFixture.h"

#include "projects/TemplateDeployer.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Text.h"
#include "ui/queue/QueueItemEditor.h"
#include "ui/queue/QueueItemRow.h"
#include "ui/queue/QueueView.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

using namespace kestrune;
using namespace kestrune::test;

namespace {

const QString kArrow = QStringLiteral(" \u2192 ");

class QueueDestinationTest : public QueueFixture {
protected:
    // Placed through the real processor: the queue entry once its batch ended.
    DownloadItem place(const DownloadItem& item) {
        EXPECT_TRUE(processAndWait({item}));
        const DownloadItem* placed = entry(item.id);
        return placed ? *placed : DownloadItem{};
    }
};

}  // namespace

// Where the processor files a project's downloads, for the layouts users have. The main folder is
// the project's own folder or one above it that belongs to it alone: never a root of several
// projects, never a folder holding another project.
TEST_F(QueueDestinationTest, EveryProjectKeepsItsFilesInItsOwnFolders) {
    struct Case {
        const char* label;
        QStringList folders;       // made first, relative to the home
        QStringList projectFiles;  // made first, relative to the home
        QString name;
        QString root;              // the project's root, relative to the home
        QString projectPath;       // relative to the home, or a Resolve pseudo path
        AssetType type;
        QString landsIn;           // relative to the home
    };
    const QString resolveReel = QString::fromLatin1(kResolveProjectPrefix) + "Reel";
    const QList<Case> cases{
        {"numbered project folders", {"Numbered/01_Alpha", "Numbered/02_Beta", "Numbered/03_Gamma"}, {},
         "02_Beta", "Numbered", "Numbered/02_Beta", AssetType::footage, "Numbered/02_Beta/Footage"},
        {"a plain project beside numbered ones: music", {"Beside/01_Alpha", "Beside/02_Beta", "Beside/03_Gamma", "Beside/Delta"},
         {}, "Delta", "Beside", "Beside/Delta", AssetType::music, "Beside/Delta/03_Audio"},
        {"a plain project beside numbered ones: footage", {"Beside/Delta"}, {}, "Delta", "Beside", "Beside/Delta",
         AssetType::footage, "Beside/Delta/Footage"},
        {"a project named 01_Intro", {"Intro/02_Outro"}, {"Intro/01_Intro/01_Intro.prproj", "Intro/02_Outro/Outro.prproj"},
         "01_Intro", "Intro", "Intro/01_Intro/01_Intro.prproj", AssetType::footage, "Intro/01_Intro/Footage"},
        {"a root that is one project", {"Solo/02_Footage"}, {"Solo/01_Premiere/Solo.prproj"}, "Solo", "Solo",
         "Solo/01_Premiere/Solo.prproj", AssetType::footage, "Solo/02_Footage"},
        {"a root that is one project: its audio beside the editor folder", {}, {}, "Solo", "Solo",
         "Solo/01_Premiere/Solo.prproj", AssetType::music, "Solo/03_Audio"},
        {"the standard template beside other projects", {"Template/01_Alpha"},
         {"Template/Job/01_Adobe/Job.prproj", "Template/01_Alpha/Alpha.prproj"}, "Job", "Template",
         "Template/Job/01_Adobe/Job.prproj", AssetType::footage, "Template/Job/02_Footage"},
        {"the standard template: music", {}, {}, "Job", "Template", "Template/Job/01_Adobe/Job.prproj",
         AssetType::music, "Template/Job/03_Audio"},
        {"a Resolve project", {"Studio/Reel/02_Footage", "Studio/Other/03_Audio"}, {}, "Reel", "Studio/Reel",
         resolveReel, AssetType::footage, "Studio/Reel/02_Footage"},
    };
    const QString home = m_home.path();
    startQueue({home + "/Numbered", home + "/Beside", home + "/Intro", home + "/Solo", home + "/Template", home + "/Studio"});
    for (const TemplateDeployer::StandardEntry& folder : TemplateDeployer::standardTemplate())
        QDir().mkpath(home + "/Template/Job/" + folder.name);

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const QString& folder : c.folders) QDir().mkpath(home + "/" + folder);
        for (const QString& file : c.projectFiles) writeFile(home + "/" + file, "project");
        ProjectInfo project{QUuid::createUuid(), c.name, home + "/" + c.root,
                            c.projectPath.startsWith('/') ? c.projectPath : home + "/" + c.projectPath, 0};
        const QString name = QString("download%1.%2").arg(++n).arg(c.type == AssetType::music ? "wav" : "mov");
        const DownloadItem placed = place(queuedFile(name, c.type, project));

        const QString expected = home + "/" + c.landsIn + "/" + name;
        EXPECT_EQ(placed.status, ItemStatus::completed);
        EXPECT_EQ(placed.targetPath, expected);
        EXPECT_TRUE(QFileInfo(expected).isFile());
        const QList<HistoryItem> records = history();
        ASSERT_FALSE(records.isEmpty());
        EXPECT_EQ(records.last().destinationPath, expected);  // the history names the same place
        EXPECT_EQ(records.last().targetProject, c.name);
        m_state->removeQueuedItems({placed.id});
    }
}

// The row's destination line and the placement ask the same rule: for each case the line names
// the folder that the real processor then files the download into.
TEST_F(QueueDestinationTest, TheRowsLineNamesTheFolderTheFileLandsIn) {
    struct Case {
        const char* label;
        AssetType type;
        std::function<void(DownloadItem&)> classified;  // what classification left on the item
        std::function<void(Config&)> settings;
        std::function<void(QueueItemEditor&, const QUuid&, const ProjectInfo&)> edits;  // the user's, in the row and picker
        QString landsIn;  // below the project's folder
        bool emptyProject = false;
    };
    const auto none = [](auto&...) {};
    const auto moodAndGenre = [](DownloadItem& i) {
        i.predictedMood = "Happy";
        i.predictedGenre = "Rock";
    };
    const auto whooshes = [](DownloadItem& i) { i.predictedSfxCategory = "Whooshes"; };
    const QList<Case> cases{
        {"genre mode with a mood and a genre", AssetType::music, moodAndGenre,
         [](Config& c) { c.musicClassification = MusicMode::genre; }, none, "03_Audio/Genre/Rock"},
        {"mood mode with a mood and a genre", AssetType::music, moodAndGenre, none, none, "03_Audio/Mood/Happy"},
        // The project keeps "02_Footage" of the program's own structure: sound effects go below its audio folder.
        {"sound-effect subfolders off", AssetType::sfx, whooshes, [](Config& c) { c.useSfxSubfolders = false; }, none,
         "03_Audio/02_SFX"},
        {"sound-effect subfolders on", AssetType::sfx, whooshes, none, none, "03_Audio/02_SFX/Whooshes"},
        {"a category picked in the picker, then another in the row", AssetType::sfx, whooshes, none,
         [](QueueItemEditor& editor, const QUuid& id, const ProjectInfo& project) {
             QueueItemEditor::PickerChoice choice;
             choice.project = project;
             choice.type = AssetType::sfx;
             choice.subfolder = "Hits";
             choice.sfxCategory = "Hits";
             editor.confirmPicker(id, choice);
             editor.chooseSfxCategory(id, "Impacts");
         },
         "03_Audio/02_SFX/Hits"},
        {"a subfolder chosen in the row", AssetType::footage, none, none,
         [](QueueItemEditor& editor, const QUuid& id, const ProjectInfo&) { editor.chooseSubfolder(id, "Drone"); },
         "02_Footage/Drone"},
        {"the flat layout keeps all in the project folder", AssetType::footage, none,
         [](Config& c) { c.folderStructurePreset = FolderStructurePreset::flat; },
         [](QueueItemEditor& editor, const QUuid& id, const ProjectInfo&) { editor.chooseSubfolder(id, "Drone"); }, ""},
        {"a folder chosen by hand", AssetType::graphic, none, none,
         [](QueueItemEditor& editor, const QUuid& id, const ProjectInfo&) { editor.chooseManualFolder(id, "02_Footage"); },
         "02_Footage"},
        {"stock footage in an empty project", AssetType::stockFootage, none, none, none, "04_Visuals/StockFootage", true},
    };
    startQueue({work()});
    QueueItemEditor editor(*m_state);  // what the row and the picker write with
    const Config standard = m_state->config();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ++n;
        ProjectInfo project = folderProject(QString("Film%1").arg(n));
        if (c.emptyProject) {
            QDir(project.projectPath).removeRecursively();
            QDir().mkpath(project.projectPath);
        }
        Config config = standard;
        c.settings(config);
        m_state->setConfig(config);
        const DownloadItem item = queuedFile(QString("take%1.wav").arg(n), c.type, project);
        m_state->updateQueuedItem(item.id, c.classified);
        editor.chooseType(item.id, c.type);  // the row's menu: the same type, the line recomputed
        c.edits(editor, item.id, project);

        QueueItemRow* row = nullptr;
        m_controller->showPopover();
        ASSERT_TRUE(waitFor([&] {
            auto* queue = m_controller->menuBarView().findChild<QueueView*>();
            row = queue ? queue->rowFor(item.id) : nullptr;
            return row && row->destinationLabel()->isVisibleTo(row) && row->item() == *entry(item.id);
        }));
        const QString line = row->destinationLabel()->fullText();

        const DownloadItem placed = place(*entry(item.id));
        ASSERT_EQ(placed.status, ItemStatus::completed) << placed.failureReason.value_or("").toStdString();
        const QString folder = QFileInfo(*placed.targetPath).path();
        EXPECT_EQ(folder, QDir::cleanPath(project.projectPath + "/" + c.landsIn));
        const QString below = folder.mid(project.projectPath.size());
        EXPECT_EQ(line, (QStringList{project.name} + below.split('/', Qt::SkipEmptyParts)).join(kArrow));
        m_state->removeQueuedItems({item.id});
    }
}

// The row's line names where the files go as the user finds them in the file manager: the project's
// name, then its own folder's name wherever that folder is not named like the project file, then
// the folders below; the download then lands in exactly those folders.
TEST_F(QueueDestinationTest, TheRowsLineNamesTheOwnFolderWhereItIsNotNamedLikeTheProject) {
    struct Case {
        const char* label;
        QString projectFile;  // below the projects folder; a Resolve project's name after its prefix
        QString resolveFolder;  // a Resolve project's folder, below the projects folder
        AssetType type;
        QString line;
        QString landsIn;  // below the projects folder
    };
    const QString resolve = QString::fromLatin1(kResolveProjectPrefix);
    const QList<Case> cases{
        {"a dated version kept in the job", "Jobs/Spot/2026-12-04/Spot.prproj", {}, AssetType::footage,
         "Spot \u2192 2026-12-04 \u2192 Footage", "Jobs/Spot/2026-12-04/Footage"},
        {"a weekly show's dated job", "Notiziario/11-12-2026/Notiziario.prproj", {}, AssetType::footage,
         "Notiziario \u2192 11-12-2026 \u2192 Footage", "Notiziario/11-12-2026/Footage"},
        {"a Projects folder in a job named otherwise", "Spot 30s/Projects/Acme TV.prproj", {}, AssetType::footage,
         "Acme TV \u2192 Projects \u2192 Footage", "Spot 30s/Projects/Footage"},
        {"an edit folder in a language the program does not read",
         "Spot Caff\u00e8 Rossi/Montaggio/Spot Caff\u00e8 Rossi.prproj", {}, AssetType::music,
         "Spot Caff\u00e8 Rossi \u2192 Montaggio \u2192 03_Audio \u2192 Mood \u2192 Happy",
         "Spot Caff\u00e8 Rossi/Montaggio/03_Audio/Mood/Happy"},
        {"a version folder in that language", "Documentario/Montaggio/Versione 3/Documentario.prproj", {},
         AssetType::graphic, "Documentario \u2192 Versione 3 \u2192 04_Visuals \u2192 01_Graphics",
         "Documentario/Montaggio/Versione 3/04_Visuals/01_Graphics"},
        {"the own folder named like the file", "Job/Job.prproj", {}, AssetType::footage, "Job \u2192 Footage",
         "Job/Footage"},
        {"named like it once the version mark is set aside", "Launch/Premiere/Launch_v07.prproj", {},
         AssetType::footage, "Launch_v07 \u2192 Footage", "Launch/Footage"},
        {"a Resolve project in its folder", resolve + "Reel", "Studio/Reel", AssetType::footage, "Reel \u2192 Footage",
         "Studio/Reel/Footage"},
        {"a Resolve project in a folder named otherwise", resolve + "Promo", "Studio/Promo Cut", AssetType::footage,
         "Promo \u2192 Promo Cut \u2192 Footage", "Studio/Promo Cut/Footage"},
    };
    startQueue({work()});
    QList<DownloadItem> items;
    for (const Case& c : cases) {
        ProjectInfo project{QUuid::createUuid(), {}, work(), c.projectFile, 0};
        if (c.resolveFolder.isEmpty()) {
            project.projectPath = writeFile(work() + "/" + c.projectFile, "project");
            project.name = QFileInfo(project.projectPath).completeBaseName();
        } else {
            project.rootPath = work() + "/" + c.resolveFolder;
            project.name = c.projectFile.mid(resolve.size());
            EXPECT_TRUE(QDir().mkpath(project.rootPath));
        }
        const QString name = QString("download%1.%2").arg(items.size()).arg(c.type == AssetType::music ? "wav" : "mov");
        items.append(queuedFile(name, c.type, project));
        m_state->updateQueuedItem(items.last().id, [](DownloadItem& i) { i.predictedMood = "Happy"; });
    }
    QueueView* queue = showQueue();
    ASSERT_NE(queue, nullptr);
    const auto shownLine = [&](const QUuid& id) {
        QueueItemRow* row = queue->rowFor(id);
        return row && row->destinationLabel()->isVisibleTo(row) ? row->destinationLabel()->fullText() : QString();
    };
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(waitFor([&] { return shownLine(items[i].id) == cases[i].line; }))
            << cases[i].label << ": " << shownLine(items[i].id).toStdString();
    QApplication::processEvents();
    EXPECT_TRUE(m_controller->menuBarView().grab().save(screensFolder() + "/queue-row-lines-own-folders.png"));

    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        const DownloadItem placed = place(*entry(items[i].id));
        ASSERT_EQ(placed.status, ItemStatus::completed) << placed.failureReason.value_or("").toStdString();
        EXPECT_EQ(QFileInfo(*placed.targetPath).path(), work() + "/" + cases[i].landsIn);
    }
}


// A project folder renamed by hand: the waiting row's line says that it is gone rather than name
// it, and approving the row gives that reason and makes nothing in its place.
TEST_F(QueueDestinationTest, AWaitingRowWhoseProjectFolderWasRenamedSaysSo) {
    startQueue({work()});
    const ProjectInfo film = folderProject("Film");
    const DownloadItem take = queuedFile("take.wav", AssetType::vo, film);
    m_state->requestDestinationRefresh();
    ASSERT_TRUE(waitFor([&] { return entry(take.id)->previewPath == "Film \u2192 03_Audio \u2192 03_VO"; }));

    ASSERT_TRUE(QDir().rename(film.projectPath, work() + "/Film (final)"));
    m_state->requestDestinationRefresh();
    const QString gone = Localization::shared().format("path.error.project_gone %@", {film.projectPath});
    ASSERT_TRUE(waitFor([&] { return entry(take.id)->previewPath == gone; }))
        << entry(take.id)->previewPath.value_or("").toStdString();

    ASSERT_TRUE(processAndWait({*entry(take.id)}));
    EXPECT_EQ(entry(take.id)->status, ItemStatus::failed);
    EXPECT_EQ(entry(take.id)->failureReason, gone);
    EXPECT_FALSE(QFileInfo::exists(film.projectPath));
    EXPECT_TRUE(QFileInfo::exists(take.path));
}

namespace {

const char* const kLanguages[] = {"en", "nl", "de", "fr", "es"};

class LooseProjectFileRowTest : public QueueDestinationTest, public ::testing::WithParamInterface<const char*> {
protected:
    const char* language() const override { return GetParam(); }

    // Shown whole: nothing left out of the text, and every line of it in view.
    static void expectWhole(ElidedLabel* label) {
        EXPECT_TRUE(waitFor([&] { return label->height() >= label->heightForWidth(label->width()); }))
            << label->height() << " for " << label->heightForWidth(label->width());
        EXPECT_EQ(label->text(), label->fullText()) << "shortened";
        EXPECT_EQ(label->visibleRegion().boundingRect(), label->rect()) << "cut off";
    }
};

std::string languageName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

}  // namespace

// A project file loose in Downloads has no folder of its own: its row says why and what to do as a
// reason (no destination arrow before it), whole while it waits and once it failed, in every
// language. Approving it is not offered, approve-all places the other rows and passes it over, and
// nothing is made in Downloads; its fix is another project.
TEST_P(LooseProjectFileRowTest, SaysWhyWholeAndOffersNoApproval) {
    ASSERT_EQ(Localization::shared().language(), GetParam()) << "run this case in a process of its own";
    startQueue({work()});
    const QString file = writeFile(m_home.downloads() + "/Promo.prproj", "project");
    const ProjectInfo promo{QUuid::createUuid(), "Promo", m_home.path(), file, 0};
    const DownloadItem song = queuedFile("song.wav", AssetType::music, promo);
    m_state->updateQueuedItem(song.id, [](DownloadItem& i) { i.predictedMood = "Happy"; });
    const DownloadItem take = queuedFile("take.mov", AssetType::footage, folderProject("Film"));
    const QString why = Localization::shared().format("path.error.no_folder_of_its_own %@", {m_home.downloads()});
    const QString screens = screensFolder() + "/queue-row-loose-project-file-" + GetParam();

    QueueView* queue = showQueue();
    ASSERT_NE(queue, nullptr);
    QueueItemRow* row = nullptr;
    ASSERT_TRUE(waitFor([&] {
        row = queue->rowFor(song.id);
        return row && row->noticeLabel()->isVisibleTo(row) && row->noticeLabel()->fullText().remove(QChar(0x200B)) == why;
    })) << entry(song.id)->previewPath.value_or("").toStdString();
    QApplication::processEvents();
    EXPECT_FALSE(row->destinationLabel()->isVisibleTo(row)) << "a reason, not a destination";
    expectWhole(row->noticeLabel());
    EXPECT_FALSE(row->processButton()->isEnabled());
    EXPECT_TRUE(queue->rowFor(take.id)->processButton()->isEnabled());
    EXPECT_TRUE(m_controller->menuBarView().grab().save(screens + ".png"));

    ASSERT_TRUE(queue->processAllButton()->isEnabled());
    queue->processAllButton()->click();
    ASSERT_TRUE(waitFor([&] { return entry(take.id)->status == ItemStatus::completed; }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(entry(song.id)->status, ItemStatus::queued);
    EXPECT_TRUE(QFileInfo::exists(song.path));
    EXPECT_EQ(QDir(m_home.downloads()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList()) << "nothing made in it";
    m_state->removeQueuedItems({take.id});
    queue = showQueue();
    EXPECT_TRUE(waitFor([&] { return !queue->processAllButton()->isEnabled(); })) << "nothing left to place";

    // Approved before its line came, it failed with the same reason: read whole there too.
    m_state->updateQueuedItem(song.id, [&](DownloadItem& i) {
        i.status = ItemStatus::failed;
        i.failureReason = why;
    });
    ASSERT_TRUE(waitFor([&] {
        row = queue->rowFor(song.id);
        return row && row->reasonLabel()->isVisibleTo(row);
    }));
    QApplication::processEvents();
    expectWhole(row->reasonLabel());
    EXPECT_EQ(row->reasonLabel()->fullText().remove(QChar(0x200B)), why);
    EXPECT_EQ(row->fixButton()->text(), uiText("queue.fix.select_project"));
    EXPECT_TRUE(m_controller->menuBarView().grab().save(screens + "-failed.png"));
}

INSTANTIATE_TEST_SUITE_P(Languages, LooseProjectFileRowTest, ::testing::ValuesIn(kLanguages), languageName);

// A failed row is decided again like a waiting one: after the settings change its line and its
// landing place follow, instead of the place its first approval chose (there the move failed: the
// whole path would be longer than the system takes).
TEST_F(QueueDestinationTest, AFailedRowIsDecidedAgainWhenWhatItDependsOnChanges) {
    startQueue({work()});
    constexpr int kPathMax = 4096;
    const QString mood(240, u'm');
    QString folder = work();
    const int wanted = kPathMax - int(QString("/03_Audio/Mood//song.wav").size()) - int(mood.size()) + 8;
    while (folder.size() + 201 < wanted) folder += "/" + QString(200, u'd');
    folder += "/" + QString(wanted - folder.size() - 1, u's');
    ASSERT_TRUE(QDir().mkpath(folder + "/03_Audio"));
    ProjectInfo spot;
    spot.id = QUuid::createUuid();
    spot.name = "Spot";
    spot.rootPath = work();
    spot.projectPath = folder;
    const DownloadItem song = queuedFile("song.wav", AssetType::music, spot);
    m_state->updateQueuedItem(song.id, [&](DownloadItem& i) {
        i.predictedMood = mood;
        i.predictedGenre = "Rock";
    });
    ASSERT_TRUE(processAndWait({*entry(song.id)}));
    ASSERT_EQ(entry(song.id)->status, ItemStatus::failed);

    m_state->update([](Config& config) { config.musicClassification = MusicMode::genre; });
    ASSERT_TRUE(waitFor([&] { return entry(song.id)->previewPath == "Spot \u2192 03_Audio \u2192 Genre \u2192 Rock"; }))
        << entry(song.id)->previewPath.value_or("").toStdString();
    ASSERT_TRUE(processAndWait({*entry(song.id)}));
    EXPECT_EQ(entry(song.id)->status, ItemStatus::completed) << entry(song.id)->failureReason.value_or("").toStdString();
    EXPECT_EQ(entry(song.id)->targetPath, folder + "/03_Audio/Genre/Rock/song.wav");
}

// A project's folder renamed by hand while a row waits, whatever its kind and its new name: the
// row's line names it under its new name while the queue is on screen (well before the project
// lists' own refresh comes round), and after the queue is shown again; approving the row files it
// exactly there.
TEST_F(QueueDestinationTest, AWaitingRowsLineFollowsAFolderRenamedByHand) {
    struct Case {
        const char* label;
        AssetType type;
        QStringList folders;  // in the project's folder
        QString renamed;      // the first of them, renamed to
        QString landsIn;      // below the project's folder, after the rename
    };
    const QList<Case> cases{
        {"footage, to a numbered name of two words", AssetType::footage, {"Footage", "03_Audio"}, "02_Camera Footage",
         "02_Camera Footage"},
        {"the audio folder, to a plain name", AssetType::music, {"03_Audio", "Footage"}, "Audio", "Audio/Mood/Happy"},
        {"the program's stock folder, to the user's word", AssetType::stockFootage,
         {"04_Visuals/StockFootage", "Footage"}, "04_Visuals/B-Roll", "04_Visuals/B-Roll"},
        {"graphics, to a German word", AssetType::graphic, {"Graphics", "Footage"}, "03_Grafik", "03_Grafik"},
        {"footage, to a word of no kind: a new footage folder", AssetType::footage, {"Footage"}, "Dreh", "Footage"},
    };
    constexpr int kFollowsWithinMs = 10'000;  // a third of the project lists' refresh
    startQueue({work()});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString name = QString("Job%1").arg(++n);
        const QString folder = work() + "/" + name;
        for (const QString& made : c.folders) ASSERT_TRUE(QDir().mkpath(folder + "/" + made));
        writeFile(folder + "/" + name + ".prproj", "project");
        const ProjectInfo project{QUuid::createUuid(), name, work(), folder + "/" + name + ".prproj", 0};
        const DownloadItem item = queuedFile(name + ".mov", c.type, project);
        m_state->updateQueuedItem(item.id, [](DownloadItem& i) { i.predictedMood = "Happy"; });
        const auto lineOf = [&](const QString& below) {
            return (QStringList{name} + below.split('/', Qt::SkipEmptyParts)).join(kArrow);
        };
        const auto shownLine = [&]() -> QString {
            auto* queue = m_controller->menuBarView().findChild<QueueView*>();
            QueueItemRow* row = queue ? queue->rowFor(item.id) : nullptr;
            return row && row->destinationLabel()->isVisibleTo(row) ? row->destinationLabel()->fullText() : QString();
        };
        const QString before = c.type == AssetType::music ? c.folders.first() + "/Mood/Happy" : c.folders.first();
        showQueue();
        ASSERT_TRUE(waitFor([&] { return shownLine() == lineOf(before); })) << shownLine().toStdString();

        ASSERT_TRUE(QDir().rename(folder + "/" + c.folders.first(), folder + "/" + c.renamed));
        if (c.landsIn != before)
            EXPECT_TRUE(waitFor([&] { return shownLine() == lineOf(c.landsIn); }, kFollowsWithinMs))
                << shownLine().toStdString();
        m_controller->hidePopover();
        showQueue();
        EXPECT_TRUE(waitFor([&] { return shownLine() == lineOf(c.landsIn); })) << shownLine().toStdString();

        const DownloadItem placed = place(*entry(item.id));
        ASSERT_EQ(placed.status, ItemStatus::completed) << placed.failureReason.value_or("").toStdString();
        EXPECT_EQ(QFileInfo(*placed.targetPath).path(), folder + "/" + c.landsIn);
        m_state->removeQueuedItems({item.id});
    }
}

// Folders above a waiting row's project renamed by hand, at any height below its projects folder
// and several at once, its file's own folder too: while the queue is on screen (well before the
// project lists' own refresh comes round) the row's line and its project follow, and approving files
// the download where the line says; so too for a download made later for the open project. A folder moved away from the one holding it cannot be followed:
// the row says what approving would do instead of naming the old place, approving gives that same
// reason and moves nothing, and the row is decided again once the folder is back.
TEST_F(QueueDestinationTest, AWaitingRowsLineAndProjectFollowFoldersAboveItRenamedByHand) {
    struct Case {
        const char* label;
        QString projectFile;          // below the projects folder
        QStringList renamed;          // folders below the projects folder, renamed in this order...
        QStringList to;               // ...to these names, each in its place
        QString landsIn;              // below the projects folder, after the renames
        QString line;                 // the row's line before and after the renames...
        QString lineAfter = {};       // ...unless it names a renamed folder
        bool approvedAtOnce = false;  // approved right after the renames, before the line came again
    };
    const QList<Case> cases{
        {"a client's folder", "Clients/Acme/Spot/Spot.prproj", {"Clients/Acme"}, {"Acme Corp"}, "Clients/Acme Corp/Spot/Footage",
         "Spot" + kArrow + "Footage"},
        {"a show's folder", "Shows/Harbour Life/Ep 02/Edit/Harbour Life 02.prproj", {"Shows/Harbour Life"},
         {"Harbour Life (2026)"}, "Shows/Harbour Life (2026)/Ep 02/Footage",
         "Harbour Life 02" + kArrow + "Ep 02" + kArrow + "Footage"},
        {"German: the clients' folder and a client's", "Kunden/B\u00e4ckerei/Imagefilm/Schnitt/Imagefilm.prproj",
         {"Kunden/B\u00e4ckerei", "Kunden"}, {"B\u00e4ckerei M\u00fcller", "Kunden 2026"},
         "Kunden 2026/B\u00e4ckerei M\u00fcller/Imagefilm/Footage", "Imagefilm" + kArrow + "Footage"},
        {"French: the project file's own folder", "\u00c9missions/Le Direct/Le Direct.prproj", {"\u00c9missions/Le Direct"},
         {"Le Direct (archive)"}, "\u00c9missions/Le Direct (archive)/Footage", "Le Direct" + kArrow + "Footage",
         "Le Direct" + kArrow + "Le Direct (archive)" + kArrow + "Footage"},
        {"Spanish: the edit folder", "Clientes/Sol/Boda/Montaje/Boda.prproj", {"Clientes/Sol/Boda/Montaje"},
         {"Edici\u00f3n"}, "Clientes/Sol/Boda/Footage", "Boda" + kArrow + "Footage"},
        {"a client's folder, approved at once", "Clients/Globex/Promo/Promo.prproj", {"Clients/Globex"},
         {"Globex Inc"}, "Clients/Globex Inc/Promo/Footage", "Promo" + kArrow + "Footage", {}, true},
    };
    constexpr int kFollowsWithinMs = 10'000;  // a third of the project lists' refresh
    const QString studio = work() + "/Studio";
    startQueue({studio});
    const auto row = [&](const QUuid& id) -> QueueItemRow* {
        auto* queue = m_controller->menuBarView().findChild<QueueView*>();
        return queue ? queue->rowFor(id) : nullptr;
    };
    const auto shownLine = [&](const QUuid& id) {
        QueueItemRow* shown = row(id);
        return shown && shown->destinationLabel()->isVisibleTo(shown) ? shown->destinationLabel()->fullText() : QString();
    };
    const auto shownReason = [&](const QUuid& id) {
        QueueItemRow* shown = row(id);
        return shown && shown->noticeLabel()->isVisibleTo(shown)
                   ? shown->noticeLabel()->fullText().remove(QChar(0x200B))
                   : QString();
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = writeFile(studio + "/" + c.projectFile, "project");
        const QString name = QFileInfo(file).completeBaseName();
        const ProjectInfo project{QUuid::createUuid(), name, studio, file, 0};
        const DownloadItem item = queuedFile(QString("clip%1.mov").arg(++n), AssetType::footage, project);
        const QString line = c.lineAfter.isEmpty() ? c.line : c.lineAfter;
        showQueue();
        ASSERT_TRUE(waitFor([&] { return shownLine(item.id) == c.line; })) << shownLine(item.id).toStdString();

        for (qsizetype i = 0; i < c.renamed.size(); ++i) {
            const QString folder = studio + "/" + c.renamed[i];
            ASSERT_TRUE(QDir().rename(folder, QFileInfo(folder).path() + "/" + c.to[i])) << folder.toStdString();
        }
        if (!c.approvedAtOnce) {
            EXPECT_TRUE(waitFor([&] {
                return entry(item.id)->targetProject && QFileInfo(entry(item.id)->targetProject->projectPath).isFile() &&
                       shownLine(item.id) == line;
            }, kFollowsWithinMs)) << shownLine(item.id).toStdString() << shownReason(item.id).toStdString();
            EXPECT_EQ(entry(item.id)->targetProject->id, project.id) << "the row keeps its project";
        }

        const DownloadItem placed = place(*entry(item.id));
        ASSERT_EQ(placed.status, ItemStatus::completed) << placed.failureReason.value_or("").toStdString();
        EXPECT_EQ(QFileInfo(*placed.targetPath).path(), studio + "/" + c.landsIn);
        m_state->removeQueuedItems({item.id});
        m_controller->hidePopover();
    }

    // The open project, no row waiting for it, its client's folder renamed: the next download made
    // for it as it was reported is filed where it stands now.
    {
        const QString open = writeFile(studio + "/Clients/Initech/Launch/Launch.prproj", "project");
        m_state->setActiveProject(ProjectInfo{QUuid::createUuid(), "Launch", studio, open, 0});
        const DownloadItem other = queuedFile("other.mov", AssetType::footage, folderProject("Other"));
        ASSERT_TRUE(waitFor([&] { return entry(other.id)->previewPath.has_value(); }));
        m_state->removeQueuedItems({other.id});
        ASSERT_TRUE(QDir().rename(studio + "/Clients/Initech", studio + "/Clients/Initech AG"));
        const DownloadItem later = queuedFile("later.mov", AssetType::footage, m_state->activeProject());
        ASSERT_TRUE(waitFor([&] { return entry(later.id)->previewPath == "Launch" + kArrow + "Footage"; }, kFollowsWithinMs))
            << entry(later.id)->previewPath.value_or("").toStdString();
        const DownloadItem placed = place(*entry(later.id));
        ASSERT_EQ(placed.status, ItemStatus::completed) << placed.failureReason.value_or("").toStdString();
        EXPECT_EQ(QFileInfo(*placed.targetPath).path(), studio + "/Clients/Initech AG/Launch/Footage");
        m_state->removeQueuedItems({later.id});
    }

    // A client's folder moved into another: not followed.
    const QString file = writeFile(studio + "/Clients/Orion/Teaser/Teaser.prproj", "project");
    const ProjectInfo teaser{QUuid::createUuid(), "Teaser", studio, file, 0};
    const DownloadItem item = queuedFile("teaser.mov", AssetType::footage, teaser);
    showQueue();
    ASSERT_TRUE(waitFor([&] { return shownLine(item.id) == "Teaser" + kArrow + "Footage"; }))
        << shownLine(item.id).toStdString();
    ASSERT_TRUE(QDir().mkpath(studio + "/Archive"));
    ASSERT_TRUE(QDir().rename(studio + "/Clients/Orion", studio + "/Archive/Orion"));
    EXPECT_TRUE(waitFor([&] { return !shownReason(item.id).isEmpty(); }, kFollowsWithinMs))
        << shownLine(item.id).toStdString();
    EXPECT_EQ(shownLine(item.id), QString());
    const QString reason = shownReason(item.id);
    ASSERT_TRUE(processAndWait({*entry(item.id)}));
    EXPECT_EQ(entry(item.id)->status, ItemStatus::failed);
    EXPECT_EQ(entry(item.id)->failureReason, reason) << "the line said what approving does";
    EXPECT_TRUE(QFileInfo::exists(item.path));
    EXPECT_FALSE(QFileInfo::exists(studio + "/Clients/Orion")) << "nothing made in its place";
    ASSERT_TRUE(QDir().rename(studio + "/Archive/Orion", studio + "/Clients/Orion"));
    EXPECT_TRUE(waitFor([&] { return entry(item.id)->previewPath == "Teaser" + kArrow + "Footage"; }, kFollowsWithinMs))
        << entry(item.id)->previewPath.value_or("").toStdString();
}
