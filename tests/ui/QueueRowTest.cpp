/*
 * Exercises the download queue from stored item to painted row. A test builds an item, puts it
 * into the shared application state, changes it by id through the item editor, and reads it back
 * from that state to see what was stored. The later tests put the same items into real widgets,
 * drive them with clicks and keys, and check text, visibility and pixels, saving some pictures to
 * the screens folder. Folders are made under a temporary home or on mounted disk images, because
 * previews and offered folders depend on what lies on disk.
 */
#include "app/AppState.h"
#include "core/Localization.h"
#include "core/PathChecks.h"
#include "classify/CorrectionHistoryManager.h"
#include "core/ThumbnailService.h"
#include "platform/Thumbnailer.h"
#include "platform/UserDefaults.h"
#include "ui/common/AssetTypeText.h"
#include "ui/common/ElidedLabel.h"
#include "ui/queue/ManualFolderPicker.h"
#include "ui/queue/QueueItemEditor.h"
#include "ui/queue/QueueItemRow.h"
#include "ui/queue/StatusBadge.h"
#include "ui/queue/ThumbnailView.h"

#include "support/GatedGenerator.h"
#include "support/ImageMount.h"
#include "support/MediaFixtures.h"
#include "support/TempHome.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Each test gets its own fixture object, so the queue, the corrections and the folders start
// afresh. The interface language is the exception, since it holds for the whole process.
class QueueRowTest : public ::testing::Test {
protected:
    // The interface language (settled for the whole process).
    virtual const char* language() const { return "en"; }

    void SetUp() override {
        // The order matters: the home supplies the paths used below, and the language is stored
        // before the application state or a widget is built that could read it. The editor comes
        // last because it works on both the state and the history.
        home = std::make_unique<TempHome>();
        UserDefaults::standard().set(Localization::kLanguagesKey, QStringList{QString::fromLatin1(language())});
        appState = std::make_unique<AppState>();
        corrections = std::make_unique<CorrectionHistoryManager>(home->appSupport(), [](const AnalyticsEvent&) {});
        editor = std::make_unique<QueueItemEditor>(*appState, corrections.get());
        root = home->path() + "/P";
        QDir().mkpath(root + "/Film");
        // The project is described by its file, root/Film/Film.prproj, so its own folder is
        // root/Film. Apart from that file the folder is empty, and a test that needs 02_Footage or
        // Music there makes it itself.
        writeFile(root + "/Film/Film.prproj", "project");
        film = ProjectInfo{QUuid::createUuid(), "Film", root, root + "/Film/Film.prproj", 1000};
    }

    // Puts one item into the queue and returns its id.
    QUuid enqueue(DownloadItem item) {
        // An item that already has an id keeps it, so a test can go on using its own copy's id.
        // The list is read, extended and set back as a whole.
        if (item.id.isNull()) item.id = QUuid::createUuid();
        QList<DownloadItem> items = appState->queuedItems();
        items.append(item);
        appState->setQueuedItems(items);
        return item.id;
    }
    // The result is used without a check, so the id must be in the queue. It is a copy: call this
    // again after each edit to see the new state.
    DownloadItem live(const QUuid& id) const { return *appState->queuedItem(id); }

    // Only a path in Downloads is put together here; no file is written. Tests that need a real
    // picture or folder behind the item make it themselves.
    DownloadItem item(AssetType type, const QString& name = "song.mp3") const {
        DownloadItem i;
        i.id = QUuid::createUuid();
        i.path = home->downloads() + "/" + name;
        i.predictedType = type;
        i.status = ItemStatus::queued;
        i.targetProject = film;
        return i;
    }

    // Members are destroyed in reverse order, so the editor goes before the history and state it
    // was given, and the temporary home goes last.
    std::unique_ptr<TempHome> home;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<CorrectionHistoryManager> corrections;
    std::unique_ptr<QueueItemEditor> editor;
    QString root;
    ProjectInfo film;
};

// Gives a grabbed sheet a known base, so a pixel test such as the darkest grey measures the text
// and not the theme's window colour.
void whiteBackground(QWidget& sheet) {
    QPalette colours = sheet.palette();
    colours.setColor(QPalette::Window, Qt::white);
    sheet.setPalette(colours);
    sheet.setAutoFillBackground(true);
}

// The darkest grey a picture holds (0 black, 255 white).
int darkestGrey(const QImage& picture) {
    // Starting at white means a picture without pixels yields 255, and a single black pixel is
    // enough to bring the result to 0.
    int darkest = 255;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// Writes each record as "original->corrected", such as "SFX->Music", so a whole history can be
// compared with a list of strings.
QStringList recordedCorrections(const CorrectionHistoryManager& history) {
    QStringList pairs;
    for (const CorrectionRecord& record : history.allRecords())
        pairs << rawValue(record.originalPrediction) + "->" + rawValue(record.correctedType);
    return pairs;
}

}  // namespace

// Follows one item through three choices. A real change of type is recorded and clears the old
// destination, choosing the same type again does neither, and a new effects category clears the
// destination too.
TEST_F(QueueRowTest, TypeChoicesRecordCorrectionsAndDropAStaleDestination) {
    DownloadItem sfx = item(AssetType::sfx);
    sfx.targetPath = root + "/Film/04_SFX/song.mp3";  // left from a failed placement
    const QUuid id = enqueue(sfx);

    ASSERT_TRUE(editor->chooseType(id, AssetType::music));
    EXPECT_EQ(recordedCorrections(*corrections), QStringList{"SFX->Music"});
    EXPECT_TRUE(QFileInfo::exists(corrections->filePath()));
    EXPECT_EQ(live(id).previewPath, "Film → 03_Audio");  // where the placement would make the audio folder
    EXPECT_FALSE(live(id).targetPath);

    // A destination is planted again so that the next call has something to lose. Without it, the
    // check that the same type changes nothing would pass on an already empty path.
    appState->updateQueuedItem(id, [&](DownloadItem& i) { i.targetPath = root + "/Film/Music/song.mp3"; });
    editor->chooseType(id, AssetType::music);
    EXPECT_EQ(corrections->count(), 1);
    EXPECT_TRUE(live(id).targetPath);  // the same type changes nothing

    editor->chooseSfxCategory(id, "Whooshes");
    EXPECT_FALSE(live(id).targetPath);

    // An id that is not in the queue gives false, as happens when an item leaves the queue while
    // its row is still open.
    EXPECT_FALSE(editor->chooseType(QUuid::createUuid(), AssetType::vo));  // gone: nothing
}

// Previews are asked for items that were never queued, so the result comes from the item passed
// in, the configuration and the project's folders.
TEST_F(QueueRowTest, Previews) {
    DownloadItem music = item(AssetType::music);
    music.predictedMood = "Happy";
    music.predictedGenre = "Rock";
    Config config = appState->config();
    // Both mood and genre are set on the item, so the mode alone decides between them: in genre
    // mode "Rock" is shown and "Happy" is left out.
    config.musicClassification = MusicMode::genre;
    appState->setConfig(config);
    EXPECT_EQ(editor->preview(music), "Film → 03_Audio → Genre → Rock");  // genre mode: the genre

    DownloadItem sfx = item(AssetType::sfx);
    sfx.predictedSfxCategory = "Whooshes";
    EXPECT_EQ(editor->preview(sfx), "Film → 04_SFX → Whooshes");
    DownloadItem footage = item(AssetType::footage);
    footage.targetSubfolder = "Interviews";
    EXPECT_EQ(editor->preview(footage), "Film → Footage → Interviews");
    // Without a known type, or without a project as in the next case, there is no place to name.
    // The answer is then no value, not an empty string.
    EXPECT_EQ(editor->preview(item(AssetType::unknown)), std::nullopt);
    DownloadItem orphan = item(AssetType::vo);
    orphan.targetProject.reset();
    EXPECT_EQ(editor->preview(orphan), std::nullopt);
}

// A folder picked by hand overrides what the type would give. Changing the type keeps it, while
// picking a subfolder goes back to the destination worked out from the type.
TEST_F(QueueRowTest, AManualFolderOutlivesTypeChangesButNotASubfolderChange) {
    DownloadItem song = item(AssetType::music);
    song.needsManualClassification = true;
    song.previewPath = editor->preview(song);
    const QUuid id = enqueue(song);

    // The destination is the project's folder, the chosen name and the file's own name: root/Film,
    // Music and song.mp3. The choice also settles the manual question but leaves the predicted
    // type as it was.
    ASSERT_TRUE(editor->chooseManualFolder(id, "Music"));
    DownloadItem chosen = live(id);
    EXPECT_EQ(chosen.targetPath, root + "/Film/Music/song.mp3");
    EXPECT_FALSE(chosen.needsManualClassification);
    EXPECT_EQ(chosen.status, ItemStatus::queued);
    EXPECT_EQ(chosen.predictedType, AssetType::music);
    EXPECT_EQ(chosen.previewPath, "Film → Music");  // the line names the folder chosen

    // In the first test a type change cleared the path left by a failed placement; a path chosen
    // by hand stays, and so does its preview.
    editor->chooseType(id, AssetType::footage);
    EXPECT_EQ(live(id).targetPath, root + "/Film/Music/song.mp3");
    EXPECT_EQ(live(id).previewPath, "Film → Music");

    // The new preview starts from Footage because the type chosen one step earlier was stored,
    // even though the manual folder hid its effect.
    editor->chooseSubfolder(id, "Interviews");
    EXPECT_FALSE(live(id).targetPath);
    EXPECT_EQ(live(id).previewPath, "Film → Footage → Interviews");

    // A folder project offers its own folders, and a choice stays inside it.
    const ProjectInfo folderProject{QUuid::createUuid(), "Spot", root, root + "/Spot", 0};
    // This project's path is a folder and not a project file, so its folders are looked up in
    // root/Spot itself.
    QDir().mkpath(root + "/Spot/Music");
    DownloadItem spot = item(AssetType::music);
    spot.targetProject = folderProject;
    EXPECT_EQ(editor->getProjectSubfolders(spot), QStringList{"Music"});
    const QUuid spotId = enqueue(spot);
    editor->chooseManualFolder(spotId, "Music");
    EXPECT_EQ(live(spotId).targetPath, root + "/Spot/Music/song.mp3");
    // Going up with ".." would leave the project, so the call changes nothing and the earlier
    // Music destination stands.
    editor->chooseManualFolder(spotId, "..");
    EXPECT_EQ(live(spotId).targetPath, root + "/Spot/Music/song.mp3");
}

TEST_F(QueueRowTest, TypedSubfolderNames) {
    const QUuid id = enqueue(item(AssetType::footage, "clip.mov"));
    struct Case {
        QString typed;
        QueueItemEditor::NameOutcome outcome;
        std::optional<QString> stored;
    };
    // The cases share one item and run in this order. The first is trimmed and stored as "Foo";
    // the others must leave that value alone, so "Foo" stays the expected name even for empty and
    // refused input.
    const Case cases[] = {
        {"  Foo\t", QueueItemEditor::NameOutcome::stored, "Foo"},
        {"  ", QueueItemEditor::NameOutcome::empty, "Foo"},
        {"../x", QueueItemEditor::NameOutcome::refused, "Foo"},
        {"a/b", QueueItemEditor::NameOutcome::refused, "Foo"},
        {"..", QueueItemEditor::NameOutcome::refused, "Foo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editor->submitNewSubfolder(id, c.typed).outcome, c.outcome) << c.typed.toStdString();
        EXPECT_EQ(live(id).targetSubfolder, c.stored) << c.typed.toStdString();
    }

    // The row's field: a refusal keeps it open with a note; an empty name closes it.
    QueueItemRow row(live(id), false, {}, *editor, ThumbnailService::shared());
    row.resize(520, 120);
    // A widget counts as visible only when its window is shown, so the row is shown before the
    // visibility of its field and note is checked.
    row.show();
    row.openSubfolderField();
    QTest::keyClicks(row.subfolderField(), "a/b");
    QTest::keyClick(row.subfolderField(), Qt::Key_Return);
    EXPECT_TRUE(row.subfolderField()->isVisible());
    EXPECT_TRUE(row.subfolderNote()->isVisible());
    EXPECT_FALSE(row.subfolderNote()->text().isEmpty());
    EXPECT_EQ(live(id).targetSubfolder, "Foo");
    // The field is emptied first so that blanks alone are submitted. Typed after the refused "a/b"
    // they would test another name.
    row.subfolderField()->clear();
    QTest::keyClicks(row.subfolderField(), "   ");
    QTest::keyClick(row.subfolderField(), Qt::Key_Return);
    EXPECT_FALSE(row.subfolderField()->isVisible());
}

// A typed subfolder is made on its project's disk: a Windows device name or a name longer than
// that disk's measure is refused with the reason; what the disk holds is taken.
TEST_F(QueueRowTest, ATypedSubfolderIsHeldToItsProjectsDisk) {
    using Outcome = QueueItemEditor::NameOutcome;
    // The length separates the two ways of measuring a name: 200 UTF-16 units fit where 256 are
    // too many, but 400 bytes of UTF-8 do not fit where names are counted in bytes.
    const QString accented(200, u'\u00e9');  // 400 bytes, 200 UTF-16 units
    ImageMount::forEach([&](ImageMount::Format, const QString& disk) {
        const FileSystemKind kind = FileSystemType::of(disk);
        DownloadItem onDisk = item(AssetType::sfx, "boom.wav");
        onDisk.targetProject = ProjectInfo{QUuid::createUuid(), "Film", disk, disk + "/Film", 0};
        QDir().mkpath(disk + "/Film");
        const QUuid id = enqueue(onDisk);
        // The expected notes are built from the same error type with this disk's kind, so they
        // follow its wording. For "com1.old" the part before the dot is the device name. "Aux
        // Sends" is accepted because only a whole name counts, not one that merely begins like a
        // device.
        const struct {
            QString typed;
            Outcome outcome;
            QString why;
        } cases[] = {
            {"Aux", Outcome::refused, PathCheckError{PathCheckError::Kind::diskDeviceName, "Aux", "Aux", kind}.message()},
            {"com1.old", Outcome::refused, PathCheckError{PathCheckError::Kind::diskDeviceName, "com1.old", "com1", kind}.message()},
            {QString(256, u'x'), Outcome::refused, PathCheckError{PathCheckError::Kind::tooLong, QString(256, u'x'), {}, kind}.message()},
            {"Aux Sends", Outcome::stored, {}},
            {accented, Outcome::stored, {}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed.left(12).toStdString());
            const auto result = editor->submitNewSubfolder(id, c.typed);
            EXPECT_EQ(result.outcome, c.outcome);
            EXPECT_EQ(result.note, c.why);
            if (c.outcome == Outcome::stored) EXPECT_EQ(live(id).targetSubfolder, c.typed);
        }
        // Empties the queue so that the next disk starts without an item whose project lies on
        // this one.
        appState->setQueuedItems({});
    });
    // The project's own disk holds them.
    const QUuid id = enqueue(item(AssetType::sfx, "boom.wav"));
    // The same two names give other results in the temporary home: "Aux" is an ordinary name
    // there, while the accented one is too long in bytes.
    EXPECT_EQ(editor->submitNewSubfolder(id, "Aux").outcome, Outcome::stored);
    EXPECT_EQ(editor->submitNewSubfolder(id, accented).outcome, Outcome::refused) << "400 bytes";
}

// A download's own name, in a folder chosen on a Windows disk, is the name that disk holds; renamed
// in Downloads, the row's destination takes the new name as the disk holds it.
TEST_F(QueueRowTest, AChosenFolderTakesTheNameItsDiskHoldsAndFollowsARename) {
    ImageMount::forEach([&](ImageMount::Format, const QString& disk) {
        QDir().mkpath(disk + "/Film/Music");
        DownloadItem aux = item(AssetType::music, "AUX.wav");
        aux.targetProject = ProjectInfo{QUuid::createUuid(), "Film", disk, disk + "/Film", 0};
        const QUuid id = enqueue(aux);
        ASSERT_TRUE(editor->chooseManualFolder(id, "Music"));
        EXPECT_EQ(live(id).targetPath, disk + "/Film/Music/AUX_.wav");
        // The destination is worked out again from the new download name, not from the adjusted
        // one: con.wav becomes con_.wav, and nothing of AUX_.wav remains. The chosen Music folder
        // is kept.
        appState->followDownload(aux.path, home->downloads() + "/con.wav");
        EXPECT_EQ(live(id).targetPath, disk + "/Film/Music/con_.wav");
        appState->setQueuedItems({});
    });
    // A disk that holds the names keeps them.
    QDir().mkpath(root + "/Film/Music");
    const DownloadItem aux = item(AssetType::music, "AUX.wav");
    const QUuid id = enqueue(aux);
    ASSERT_TRUE(editor->chooseManualFolder(id, "Music"));
    EXPECT_EQ(live(id).targetPath, root + "/Film/Music/AUX.wav");
    appState->followDownload(aux.path, home->downloads() + "/con.wav");
    EXPECT_EQ(live(id).targetPath, root + "/Film/Music/con.wav");
}

// Builds and removes folders step by step, so that at each check a single place can answer for the
// type asked about.
TEST_F(QueueRowTest, ExistingSubfoldersComeFromWherePlacementGoes) {
    const QString main = root + "/Film";
    auto offered = [&](AssetType type) { return editor->detectExistingSubfolders(item(type)); };

    QDir().mkpath(main + "/02_Footage/Zed");
    QDir().mkpath(main + "/02_Footage/apple");
    QDir().mkpath(main + "/02_Footage/.hid");
    writeFile(main + "/02_Footage/file.txt", "x");
    // The hidden folder and the plain file are left out. "Zed" comes before "apple" because
    // capitals sort first here, so the expected order is case-sensitive.
    EXPECT_EQ(offered(AssetType::footage), (QStringList{"Zed", "apple"}));
    EXPECT_EQ(offered(AssetType::stockFootage), std::nullopt);  // stock footage goes to Visuals
    EXPECT_EQ(offered(AssetType::music), std::nullopt);
    // Removed so that the deeper Media/Footage is the only footage folder left to find in the next
    // step.
    QDir(main + "/02_Footage").removeRecursively();

    QDir().mkpath(main + "/Media/Footage/A");
    EXPECT_EQ(offered(AssetType::footage), QStringList{"A"});  // found deeper, listed by its path

    // Graphics go into the graphics folder the project has, not a new one beside it.
    QDir().mkpath(main + "/04_Graphics/Logos");
    EXPECT_EQ(offered(AssetType::graphic), QStringList{"Logos"});
    EXPECT_FALSE(QFileInfo::exists(main + "/04_Visuals"));  // nothing created

    // Another project's footage folder under the same root is not offered.
    QDir(main + "/Media").removeRecursively();
    // Both projects lie under the same root, so this checks that the search stays in root/Film and
    // does not start at the root.
    QDir().mkpath(root + "/Other/02_Footage/Theirs");
    EXPECT_EQ(offered(AssetType::footage), std::nullopt);
}

// What the system or a network disk fills by itself is never offered, and never searched into for
// the folder a type goes to: a project at a disk's top folder, a project on a share.
TEST_F(QueueRowTest, TheChooserNeverOffersWhatTheSystemFills) {
    const QString disk = home->path() + "/Disk";
    // Creating a nested path also creates its parents, so the recycle bin holds a Footage folder
    // of its own. "Footage.mov" is a folder despite its name and must still be offered.
    for (const char* folder : {"System Volume Information", "$RECYCLE.BIN/Footage/Old", "lost+found", "#recycle",
                               "@eaDir/Drone Footage.mp4", "Footage/@eaDir", "Footage/A001", "Footage.mov", "Music"})
        QDir().mkpath(disk + "/" + folder);
    DownloadItem clip = item(AssetType::footage, "clip.mov");
    clip.targetProject = ProjectInfo{QUuid::createUuid(), "Disk", disk, disk, 0};
    EXPECT_EQ(editor->getProjectSubfolders(clip), (QStringList{"Footage", "Footage.mov", "Music"}));
    EXPECT_EQ(editor->detectExistingSubfolders(clip), QStringList{"A001"});
    // With the project's own footage folder gone, the tempting matches lie inside the recycle bin
    // and @eaDir. Finding "Old" here would mean that the search had entered the bin.
    QDir(disk + "/Footage").removeRecursively();
    EXPECT_EQ(editor->detectExistingSubfolders(clip), std::nullopt) << "the recycle bin's footage is not the project's";
}

TEST_F(QueueRowTest, BadgeColoursAndTooltips) {
    StatusBadge badge;
    // A set keeps equal colours once, so two statuses sharing a colour would bring the size below
    // six.
    QSet<QRgb> colours;
    for (ItemStatus status : kAllItemStatuses) colours.insert(statusColor(status).rgb());
    EXPECT_EQ(colours.size(), 6);
    badge.setStatus(ItemStatus::failed, QString("Disk full"));
    EXPECT_EQ(badge.toolTip(), "Disk full");
    EXPECT_EQ(badge.text(), "Failed");
    // The reason is passed again on purpose: the badge shows it only for a failed item, and
    // leaving that status clears the tooltip.
    badge.setStatus(ItemStatus::queued, QString("Disk full"));
    EXPECT_EQ(badge.toolTip(), "");
}

TEST_F(QueueRowTest, ManualPickerConfirmsOnlyAChoice) {
    std::optional<QString> confirmed;
    std::optional<QString> selection;
    // The callbacks are handed to the picker's constructor, so they can't yet know the picker.
    // They hold this pointer by reference, and it must be set before the first click.
    ManualFolderPicker* picker = nullptr;
    ManualFolderPicker::Actions actions;
    actions.onSelect = [&](const QString& name) {
        selection = name;
        // The click is reported through the callback and the selection is handed back to the
        // picker, after which Confirm is enabled.
        picker->setSelection(name);
    };
    actions.onConfirm = [&](const QString& name) { confirmed = name; };
    ManualFolderPicker owned(actions);
    picker = &owned;
    picker->setFolders({"Music", "SFX"});
    EXPECT_FALSE(picker->confirmButton()->isEnabled());
    picker->chips()[1]->click();
    EXPECT_TRUE(picker->confirmButton()->isEnabled());
    picker->confirmButton()->click();
    EXPECT_EQ(confirmed, "SFX");

    picker->setFolders({});
    picker->setSelection(QString("Elsewhere"));  // not in the list: still confirmed as it is
    picker->confirmButton()->click();
    EXPECT_EQ(confirmed, "Elsewhere");
}

TEST_F(QueueRowTest, TileAsksTheServiceAndKeepsTheAnswerForItsCurrentPath) {
    // The real service with the real thumbnailer.
    const QString png = writePng(home->downloads() + "/still.png", QSize(200, 100));
    ThumbnailView real(ThumbnailService::shared());
    real.setInputs(png, false, AssetType::graphic, false);
    // The picture is delivered later, so the test waits for it. Once it is there, the tile has no
    // symbol to show.
    EXPECT_TRUE(waitFor([&] { return real.thumbnail().has_value(); }));
    EXPECT_EQ(real.symbolName(), "");

    // The gate holds each thumbnail request until it is released, which lets the test choose the
    // order of the answers. It is declared first so that it outlives the service, and the service
    // outlives the tile.
    GatedGenerator gate;
    ThumbnailService service(gate.function());
    ThumbnailView tile(service);
    tile.setInputs(home->downloads(), true, AssetType::footage, true);
    EXPECT_EQ(tile.symbolName(), "folder.fill");
    EXPECT_TRUE(tile.isShowingSpinner());
    tile.setInputs(home->path() + "/notes.xyz", false, AssetType::unknown, false);
    EXPECT_EQ(tile.symbolName(), "doc");

    tile.setInputs("/first.jpg", false, AssetType::graphic, false);
    tile.setInputs("/second.jpg", false, AssetType::graphic, false);
    // The three requests are notes.xyz, first.jpg and second.jpg. They are all waiting before any
    // is released, so the later path can be answered first.
    ASSERT_TRUE(gate.waitForWaiting(3));
    EXPECT_EQ(gate.runs(), 3);  // the folder asked nothing
    gate.release("/second.jpg");
    ASSERT_TRUE(waitFor([&] { return tile.thumbnail().has_value(); }));
    // The cache key identifies the pixmap's contents, so an unchanged key later shows that the
    // picture was not replaced.
    const qint64 second = tile.thumbnail()->cacheKey();
    gate.release("/first.jpg");
    gate.openAll();
    // The tile gives no sign when it drops an answer, so the service's cache tells when first.jpg
    // is done. Handling events then gives that answer its chance to reach the tile; otherwise the
    // last check could pass merely because it came too early.
    ASSERT_TRUE(waitFor([&] { return service.cache().contains("/first.jpg"); }));
    QApplication::processEvents();
    EXPECT_EQ(tile.thumbnail()->cacheKey(), second);  // the late answer was dropped
}

TEST_F(QueueRowTest, ScaleIsTheScreensRatio) {
    // Checked first because the next line reads the ratio from this screen.
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(Thumbnailer::screenScale(), QGuiApplication::primaryScreen()->devicePixelRatio());
}

// Shows one row for each of several item states and checks them, then reuses rows with other items
// to see that their widgets are updated and not replaced.
TEST_F(QueueRowTest, RowsUpdateInPlaceAndTheirScreens) {
    const QString png = writePng(home->downloads() + "/poster.png", QSize(320, 200));
    QDir().mkpath(home->downloads() + "/Stems");
    // These folders are relied on twice further down: the subfolder menu finds Interviews, and the
    // manual picker lists the three top folders.
    QDir().mkpath(root + "/Film/02_Footage/Interviews");
    QDir().mkpath(root + "/Film/Music");
    QDir().mkpath(root + "/Film/03_Audio");

    DownloadItem queued = item(AssetType::music, "Sunrise Drive.mp3");
    queued.predictedGenre = "Electronic";
    queued.predictedMood = "Happy";
    DownloadItem classifying = item(AssetType::graphic, "poster.png");
    classifying.path = png;
    classifying.status = ItemStatus::classifying;
    DownloadItem folder = item(AssetType::sfx, "Stems");
    folder.childFiles = QStringList{"a.wav", "b.wav", "c.wav"};
    folder.predictedSfxCategory = "Whooshes";
    DownloadItem failed = item(AssetType::footage, "interview_take3.mov");
    failed.status = ItemStatus::failed;
    failed.failureReason = "The folder \"02_Footage\" could not be created";
    failed.targetProject.reset();
    DownloadItem processing = item(AssetType::vo, "narration.wav");
    processing.status = ItemStatus::processing;
    DownloadItem completed = item(AssetType::stockFootage, "city_aerial.mp4");
    completed.status = ItemStatus::completed;
    DownloadItem skipped = item(AssetType::motionGraphic, "lower_third.mov");
    skipped.status = ItemStatus::skipped;

    // The checks below use positions in this list: 0 queued, 1 classifying, 2 folder, 3 failed, 4
    // processing, 5 completed. Keep the order when adding items.
    QList<DownloadItem> all{queued, classifying, folder, failed, processing, completed, skipped};
    // Rows are built from these copies, so the previews are filled in first. The failed item has
    // no project and therefore gets none.
    for (DownloadItem& i : all) i.previewPath = editor->preview(i);
    appState->setQueuedItems(all);

    QWidget sheet;
    whiteBackground(sheet);
    sheet.setFixedWidth(520);
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    QList<QueueItemRow*> rows;
    for (const DownloadItem& i : all) {
        auto* row = new QueueItemRow(i, i.id == queued.id, {}, *editor, ThumbnailService::shared(), &sheet);
        column->addWidget(row);
        rows.append(row);
    }
    sheet.show();
    ASSERT_TRUE(waitFor([&] { return rows[1]->thumbnail()->thumbnail().has_value(); }));
    // The picture has arrived but the item is still being classified, so the spinner stays on top
    // of it.
    EXPECT_TRUE(rows[1]->thumbnail()->isShowingSpinner());
    EXPECT_EQ(rows[2]->findChild<QLabel*>("fileCount")->text(), "3 files");
    EXPECT_TRUE(rows[2]->findChild<QLabel*>("fileCount")->isVisible());
    DownloadItem single = folder;
    single.childFiles = QStringList{"a.wav"};
    QueueItemRow singleRow(single, false, {}, *editor, ThumbnailService::shared());
    EXPECT_EQ(singleRow.findChild<QLabel*>("fileCount")->text(), "1 file");
    EXPECT_EQ(rows[2]->categoryButton()->text(), "Whooshes");
    EXPECT_TRUE(rows[3]->fixButton()->isVisible());
    EXPECT_EQ(rows[3]->fixButton()->text(), "Choose project");
    EXPECT_FALSE(rows[4]->processButton()->isEnabled());
    EXPECT_TRUE(rows[0]->destinationLabel()->isVisible());
    EXPECT_FALSE(rows[5]->destinationLabel()->isVisible());
    EXPECT_FALSE(rows[1]->processButton()->isEnabled());  // classifying: nothing to place yet
    QApplication::processEvents();
    EXPECT_TRUE(sheet.grab().save(screensFolder() + "/queue-rows.png"));

    // The same item again rebuilds nothing; a changed one updates the same widgets.
    const QList<QWidget*> before = rows[0]->findChildren<QWidget*>();
    rows[0]->setItem(queued);
    EXPECT_EQ(rows[0]->findChildren<QWidget*>(), before);
    DownloadItem changed = queued;
    changed.status = ItemStatus::failed;
    rows[0]->setItem(changed);
    EXPECT_EQ(rows[0]->findChildren<QWidget*>(), before);
    EXPECT_EQ(rows[0]->badge()->text(), "Failed");

    // The subfolder menu lists what lies in the footage folder when it opens.
    DownloadItem footage = item(AssetType::footage, "b-roll.mov");
    const QUuid footageId = enqueue(footage);
    QueueItemRow footageRow(footage, false, {}, *editor, ThumbnailService::shared());
    // The menu is filled at the moment it is about to open, so sending the signal fills it without
    // a popup on screen.
    emit footageRow.subfolderMenu()->aboutToShow();
    QAction* interviews = nullptr;
    for (QAction* action : footageRow.subfolderMenu()->actions())
        if (action->text() == "Interviews") interviews = action;
    ASSERT_NE(interviews, nullptr);
    interviews->trigger();
    EXPECT_EQ(live(footageId).targetSubfolder, "Interviews");
    // The preview names 02_Footage because that folder exists here; in the preview test, where the
    // project had none, it was plain Footage.
    EXPECT_EQ(live(footageId).previewPath, "Film → 02_Footage → Interviews");

    // The manual picker, one chip chosen.
    DownloadItem manual = item(AssetType::music, "mystery_track.mp3");
    manual.needsManualClassification = true;
    manual.previewPath = editor->preview(manual);
    enqueue(manual);
    QWidget pickerSheet;
    whiteBackground(pickerSheet);
    pickerSheet.setFixedWidth(520);
    auto* pickerColumn = new QVBoxLayout(&pickerSheet);
    auto* manualRow = new QueueItemRow(manual, false, {}, *editor, ThumbnailService::shared(), &pickerSheet);
    pickerColumn->addWidget(manualRow);
    pickerSheet.show();
    ASSERT_TRUE(manualRow->manualPicker()->isVisible());
    ASSERT_EQ(manualRow->manualPicker()->folders(), (QStringList{"02_Footage", "03_Audio", "Music"}));
    // The third chip is Music, as the list just checked shows.
    manualRow->manualPicker()->chips()[2]->click();
    EXPECT_TRUE(manualRow->manualPicker()->confirmButton()->isEnabled());
    QApplication::processEvents();
    EXPECT_TRUE(pickerSheet.grab().save(screensFolder() + "/queue-row-manual-picker.png"));

    // The new-name field with its refusal.
    manualRow->setItem(footage);
    manualRow->openSubfolderField();
    QTest::keyClicks(manualRow->subfolderField(), "../x");
    QTest::keyClick(manualRow->subfolderField(), Qt::Key_Return);
    QApplication::processEvents();
    // The refusal note needs extra height. The sheet's width is fixed, so this changes its height
    // only, before the picture is taken.
    pickerSheet.adjustSize();
    EXPECT_TRUE(pickerSheet.grab().save(screensFolder() + "/queue-row-subfolder-field.png"));
}

TEST_F(QueueRowTest, AClassifyingItemCannotBePlayedAndSaysWhy) {
    DownloadItem classifying = item(AssetType::unknown, "poster.png");
    classifying.status = ItemStatus::classifying;
    enqueue(classifying);
    QueueItemRow row(classifying, false, {}, *editor, ThumbnailService::shared());
    EXPECT_FALSE(row.processButton()->isEnabled());
    EXPECT_EQ(row.processButton()->toolTip(), Localization::shared().text("queue.process_classifying"));
    // Two empty texts would also be equal, so the explanation is checked for content as well.
    EXPECT_FALSE(row.processButton()->toolTip().isEmpty());

    DownloadItem classified = classifying;
    classified.status = ItemStatus::queued;
    classified.predictedType = AssetType::graphic;
    // The same row gets the item with its type known and its status back to queued, and both the
    // button and its tooltip must follow.
    row.setItem(classified);
    EXPECT_TRUE(row.processButton()->isEnabled());
    EXPECT_EQ(row.processButton()->toolTip(), Localization::shared().text("queue.process"));
}

TEST_F(QueueRowTest, UnsetSubfolderAndCategoryAreDrawnFaded) {
    DownloadItem sfx = item(AssetType::sfx, "whoosh_transition_03.wav");
    sfx.previewPath = editor->preview(sfx);
    enqueue(sfx);
    QWidget sheet;
    whiteBackground(sheet);
    sheet.setFixedWidth(520);
    auto* column = new QVBoxLayout(&sheet);
    auto* row = new QueueItemRow(sfx, false, {}, *editor, ThumbnailService::shared(), &sheet);
    column->addWidget(row);
    sheet.show();
    QApplication::processEvents();
    EXPECT_TRUE(sheet.grab().save(screensFolder() + "/queue-row-unset-subfolder.png"));

    // Unset, both labels are in the faded secondary colour; the file name beside them is not.
    EXPECT_EQ(row->subfolderButton()->text(), "Subfolder");
    // The darkest pixel tells faded text from full text: above 60 nothing near black was drawn,
    // while the file name must go below 60. Taking the minimum avoids depending on how much of the
    // label is blank.
    EXPECT_GT(darkestGrey(row->subfolderButton()->grab().toImage()), 60);
    EXPECT_GT(darkestGrey(row->categoryButton()->grab().toImage()), 60);
    EXPECT_LT(darkestGrey(row->findChild<QWidget*>("nameLabel")->grab().toImage()), 60);

    // Chosen, they take their colours.
    DownloadItem chosen = sfx;
    chosen.targetSubfolder = "Whooshes";
    chosen.predictedSfxCategory = "Whooshes";
    row->setItem(chosen);
    QApplication::processEvents();
    EXPECT_EQ(row->subfolderButton()->text(), "Whooshes");
    const QImage green = row->subfolderButton()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    bool hasGreen = false;
    for (int y = 0; y < green.height(); ++y)
        for (int x = 0; x < green.width(); ++x) {
            const QColor c = green.pixelColor(x, y);
            // One clearly green pixel is enough, because the smoothed edges of letters mix with
            // the background. For example, (40, 170, 90) counts, since 170 is above 100 and above
            // 130; an even grey does not.
            hasGreen |= c.green() > c.red() + 60 && c.green() > c.blue() + 40;
        }
    EXPECT_TRUE(hasGreen);
}

namespace {

// The language is asked for in SetUp and not in a constructor, so this override takes effect
// before the application state is built.
class GermanQueueRowTest : public QueueRowTest {
protected:
    const char* language() const override { return "de"; }
};

// The colours a picture holds where it is not transparent.
QList<QColor> inkOf(const QPixmap& picture) {
    // Pixels with an alpha of 200 or less are skipped, which leaves out the thin smoothed edges.
    // The ARGB32 format holds colours not multiplied by alpha, so the rest can be compared
    // directly.
    QList<QColor> ink;
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 200) ink.append(QColor::fromRgba(image.pixel(x, y)));
    return ink;
}

}  // namespace

// The hint of a row that needs a folder chosen by hand, as seen in German: it names a folder a
// folder, its mark is the drawn orange question mark (the theme's icon read as a broken
// character), and its chips are whole: those that do not fit wait behind a "+n" chip.
TEST_F(GermanQueueRowTest, TheManualFolderHintNamesWhatTheItemIsAndShowsWholeChips) {
    // The language can't change once the process has settled it, so after an English test in the
    // same process the German texts below could not match.
    ASSERT_EQ(Localization::shared().language(), "de") << "run this case in a process of its own";
    // This folder really exists, so the item is a folder on disk as well as by name. The hint is
    // expected to say "Ordner" for it and "Datei" for the track.
    QDir().mkpath(home->downloads() + "/Foley Pack");
    // Nine paths give eight top folders, since two share 03_Audio. That is more than fits in one
    // line of the panel, which the check for the "+n" chip needs.
    for (const char* folder : {"02_Footage", "03_Audio/Musik", "03_Audio/Atmos", "04_Grafik", "05_Untertitel",
                               "98_Dokumente", "99_Exporte", "Interviews_Tag_2", "Zusatzmaterial_Kunde"})
        QDir().mkpath(root + "/Film/" + folder);
    DownloadItem folderItem = item(AssetType::sfx, "Foley Pack");
    folderItem.needsManualClassification = true;
    DownloadItem fileItem = item(AssetType::music, "mystery_track.mp3");
    fileItem.needsManualClassification = true;
    enqueue(folderItem);
    enqueue(fileItem);

    QWidget sheet;
    whiteBackground(sheet);
    sheet.setFixedWidth(520);  // the popover's width
    auto* column = new QVBoxLayout(&sheet);
    auto* folderRow = new QueueItemRow(folderItem, false, {}, *editor, ThumbnailService::shared(), &sheet);
    auto* fileRow = new QueueItemRow(fileItem, false, {}, *editor, ThumbnailService::shared(), &sheet);
    column->addWidget(folderRow);
    column->addWidget(fileRow);
    sheet.show();
    QApplication::processEvents();
    ManualFolderPicker* picker = folderRow->manualPicker();
    ASSERT_TRUE(picker && picker->isVisible());
    EXPECT_EQ(picker->hintTitle()->text(), "Wähle, wohin dieser Ordner kommt");
    EXPECT_GE(picker->hintTitle()->height(), picker->hintTitle()->heightForWidth(picker->hintTitle()->width()))
        << "the hint is cut";
    EXPECT_EQ(fileRow->manualPicker()->hintTitle()->text(), "Wähle einen Ordner für diese Datei");

    // An orange disc with the question mark cut out of it.
    const QPixmap mark = picker->hintSymbol()->pixmap();
    const QList<QColor> ink = inkOf(mark);
    ASSERT_GT(ink.size(), 40) << "the mark is drawn";
    // The expected orange is red 255, green 149, blue 0, with three steps of tolerance: (253, 151,
    // 2) passes, (255, 140, 0) does not.
    for (const QColor& colour : ink)
        EXPECT_TRUE(std::abs(colour.red() - 255) <= 3 && std::abs(colour.green() - 149) <= 3 && colour.blue() <= 3)
            << colour.name().toStdString();
    const QImage picture = mark.toImage().convertToFormat(QImage::Format_ARGB32);
    int cutOut = 0;
    // Only the middle third in each direction is searched, so the transparent corners around the
    // disc don't count. In a picture 18 pixels wide that is columns 6 to 11.
    for (int y = picture.height() / 3; y < picture.height() * 2 / 3; ++y)
        for (int x = picture.width() / 3; x < picture.width() * 2 / 3; ++x) cutOut += qAlpha(picture.pixel(x, y)) < 60;
    EXPECT_GT(cutOut, 0) << "the question mark is cut out of the disc";

    // Every chip on screen lies wholly inside the panel; the rest are behind "+n".
    const QStringList folders = picker->folders();
    ASSERT_GE(folders.size(), 8);
    QStringList onScreen;
    for (QPushButton* chip : picker->chips()) {
        if (!chip->isVisible()) continue;
        onScreen << chip->text();
        // A chip's own position is relative to its parent, so it is mapped into the picker's
        // coordinates before it is compared with the panel's area.
        const QRect inPicker(chip->mapTo(picker, QPoint(0, 0)), chip->size());
        EXPECT_TRUE(picker->contentsRect().contains(inPicker)) << chip->text().toStdString();
        EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->text().toStdString() << " is squeezed";
    }
    ASSERT_FALSE(onScreen.isEmpty());
    ASSERT_LT(onScreen.size(), folders.size()) << "the panel is narrower than all the chips";
    ASSERT_TRUE(picker->moreChip()->isVisible());
    const QRect more(picker->moreChip()->mapTo(picker, QPoint(0, 0)), picker->moreChip()->size());
    EXPECT_TRUE(picker->contentsRect().contains(more));
    // The number counts the folders without a visible chip: with eight folders and five on screen
    // the chip reads "+3".
    EXPECT_EQ(picker->moreChip()->text(), QStringLiteral("+%1").arg(folders.size() - onScreen.size()));
    QStringList behind;
    for (QAction* action : picker->moreMenu()->actions()) behind << action->text();
    // Joining the two lists checks several things at once: a folder left out, shown twice or out
    // of order would make them differ.
    EXPECT_EQ(onScreen + behind, folders) << "every folder once, in order";

    // A folder chosen from behind "+n" is the row's choice, and Confirm files it there.
    picker->moreMenu()->actions().last()->trigger();
    // The action is looked up again after it is triggered, so the check holds even if choosing a
    // folder fills the menu anew.
    EXPECT_TRUE(picker->moreMenu()->actions().last()->isChecked());
    EXPECT_TRUE(picker->confirmButton()->isEnabled());
    QApplication::processEvents();
    EXPECT_TRUE(sheet.grab().save(screensFolder() + "/queue-row-manual-picker-de.png"));
    picker->confirmButton()->click();
    EXPECT_FALSE(live(folderItem.id).needsManualClassification);
    // The slashes on both sides require the folder to be a whole part of the path with the item's
    // name after it; a longer folder name that merely contains it would not match.
    EXPECT_TRUE(live(folderItem.id).targetPath.value_or(QString()).contains("/" + folders.last() + "/"))
        << live(folderItem.id).targetPath.value_or(QString()).toStdString();
}
