/*
 * Drives the project configuration step the way an editor would, with clicks, typed text and key
 * presses, then reads the result from the record the step edits and from the widgets. The fixture
 * owns that record and counts the step's callbacks. step() builds the view on a scan that scanOf()
 * makes up, so no card or disk is read. Edits flow from the widgets into the record by themselves;
 * a test that writes the record directly has to call refresh() before the widgets follow. Several
 * tests also save a picture of the step, waiting first where a tag is still fading in.
 */
#include "ui/cardkeep/CardkeepBrandBadge.h"
#include "ui/cardkeep/CardkeepProjectConfigView.h"
#include "ui/cardkeep/TagInputView.h"
#include "ui/common/TagChip.h"
#include "ui/common/SegmentedControl.h"

#include "ui/common/Text.h"

#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

namespace kestrune::test {
namespace {

// Makes a scan with the given number of files per category without touching a disk. Numbers start
// at 1 and are padded to four digits, so two audio files become ZOOM0001.WAV and ZOOM0002.WAV. The
// brand is set as passed, not derived from the files, and a count of 0 adds nothing for that
// category.
CardkeepScanResult scanOf(CardkeepCameraBrand brand, int videos, int audios, int photos) {
    CardkeepScanResult scan;
    scan.volumeName = "A001";
    scan.volumePath = "/media/editor/A001";
    scan.detectedBrand = brand;
    const auto add = [&](int count, CardkeepFileCategory category, const QString& stem, const QString& extension) {
        for (int i = 1; i <= count; ++i) {
            CardkeepSourceFile file;
            file.id = QUuid::createUuid();
            file.fileName = QStringLiteral("%1%2.%3").arg(stem).arg(i, 4, 10, QLatin1Char('0')).arg(extension);
            file.fileExtension = extension;
            file.relativePath = scan.volumePath + "/" + file.fileName;
            file.category = category;
            file.fileSize = 1000;
            scan.files.append(file);
        }
    };
    add(videos, CardkeepFileCategory::video, "C", "MP4");
    add(audios, CardkeepFileCategory::audio, "ZOOM", "WAV");
    add(photos, CardkeepFileCategory::photo, "DSC", "ARW");
    return scan;
}

// Collects the labels at any depth below the widget. isVisibleTo() asks whether a label would show
// if the widget itself were shown, so explicitly hidden labels are left out while the result does
// not depend on the window being on screen.
QStringList labelTexts(const QWidget* widget) {
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (label->isVisibleTo(widget)) texts << label->text();
    return texts;
}

class CardkeepProjectConfigViewTest : public ::testing::Test {
protected:
    // The view works on the fixture's own config, not on a copy, so tests can read edits from it
    // and change it behind the view's back. What config holds when step() is called is what the
    // view first shows. The callbacks capture the fixture, which outlives the view because each
    // test keeps the returned pointer in a local variable.
    std::unique_ptr<CardkeepProjectConfigView> step(const CardkeepScanResult& scan) {
        auto view = std::make_unique<CardkeepProjectConfigView>(
            config, scan, [this] { ++continues; }, [this] { ++backs; });
        QObject::connect(view.get(), &CardkeepProjectConfigView::configChanged, [this] { ++changes; });
        view->resize(560, 760);
        view->show();
        return view;
    }
    CardkeepProjectConfig config = CardkeepProjectConfig::defaultValue();
    // Counted rather than flagged, so a test also notices a callback that fires twice or one that
    // fires for the wrong button.
    int continues = 0, backs = 0, changes = 0;
};

// A section exists only for a category with at least one file; for the others its getter gives
// null rather than a hidden widget. The empty scan therefore has no media section and no brand
// badge, yet Continue stays enabled.
TEST_F(CardkeepProjectConfigViewTest, ShowsTheSectionsOfTheMediaOnTheCard) {
    struct Case {
        CardkeepScanResult scan;
        bool video, audio, photos;
        QStringList badges;  // video, audio, photos, as present
        QString brand, symbol;
        QString png;
    };
    const QList<Case> cases{
        {scanOf(CardkeepCameraBrand::dji, 3, 2, 4), true, true, true, {"3", "2", "4"}, "DJI", "airplane", {}},
        {scanOf(CardkeepCameraBrand::red, 0, 0, 5), false, false, true, {"5"}, "RED", "film",
         "cardkeep-project-config-photos-only.png"},
        {scanOf(CardkeepCameraBrand::unknown, 0, 0, 0), false, false, false, {}, {}, {},
         "cardkeep-project-config-no-media.png"},
        {scanOf(CardkeepCameraBrand::sony, 1234, 0, 0), true, false, false, {"1234"}, "Sony", "video.fill", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brand.toStdString() + " " + c.badges.join(",").toStdString());
        auto view = step(c.scan);
        ASSERT_NE(view->generalSection(), nullptr);
        EXPECT_EQ(view->videoSection() != nullptr, c.video);
        EXPECT_EQ(view->audioSection() != nullptr, c.audio);
        EXPECT_EQ(view->photoSection() != nullptr, c.photos);
        QStringList badges;
        // Keeps the labels made up of digits alone, which separates the count from the section's
        // other texts. The fixed order of video, audio and photos is what lets the result be
        // compared with the case's list; absent sections are null and skipped.
        for (QWidget* section : {view->videoSection(), view->audioSection(), view->photoSection()})
            if (section) badges << labelTexts(section).filter(QRegularExpression("^\\d+$"));
        EXPECT_EQ(badges, c.badges);
        if (c.brand.isEmpty()) {
            EXPECT_EQ(view->brandBadge(), nullptr);
        } else {
            ASSERT_NE(view->brandBadge(), nullptr);
            EXPECT_EQ(view->brandBadge()->name(), c.brand);
            EXPECT_EQ(view->brandBadge()->symbol(), c.symbol);
        }
        EXPECT_TRUE(view->continueButton()->isEnabled());
        if (!c.png.isEmpty()) EXPECT_TRUE(view->grab().save(screensFolder() + "/" + c.png));
    }
}

// Walks through one session on a single view, so each step builds on the state left by the one
// before and the order matters. The changes counter runs through the whole test.
TEST_F(CardkeepProjectConfigViewTest, EditsTheRecordInPlaceAndFollowsIt) {
    auto view = step(scanOf(CardkeepCameraBrand::sony, 3, 2, 4));
    // Defaults: one day, one camera with its hint, audio per day on.
    EXPECT_FALSE(view->dateSourceBlock()->isVisible());
    EXPECT_TRUE(view->multiCameraHint()->isVisible());
    EXPECT_FALSE(view->splitModeBlock()->isVisible());
    EXPECT_TRUE(view->audioPerDaySwitch()->isChecked());

    view->multiCameraSwitch()->click();
    EXPECT_TRUE(config.hasMultipleCameras);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(view->splitModeBlock()->isVisible());
    EXPECT_FALSE(view->multiCameraHint()->isVisible());
    // -1 is the picker's "nothing selected". Switching to several cameras does not choose a split
    // mode for the user, and the hint falls back to the camera names text.
    EXPECT_EQ(view->splitModePicker()->currentIndex(), -1) << "no segment while the mode is none";
    EXPECT_EQ(view->splitModeHint()->text(), uiText("cardkeep.projectconfig.camera_names.placeholder"));

    view->splitModePicker()->segment(1)->click();
    EXPECT_EQ(config.cameraSplitMode, CardkeepCameraSplitMode::byAngle);
    EXPECT_EQ(view->splitModeHint()->text(), uiText("cardkeep.projectconfig.camera_angles.placeholder"));
    EXPECT_EQ(changes, 2);

    view->multiCameraSwitch()->click();
    EXPECT_FALSE(view->splitModeBlock()->isVisible());
    EXPECT_EQ(config.cameraSplitMode, CardkeepCameraSplitMode::byAngle) << "a hidden field keeps its value";

    view->multiDaySwitch()->click();
    EXPECT_TRUE(view->dateSourceBlock()->isVisible());
    // This choice must survive the switch going off again: the block is hidden but the record
    // keeps downloadDate, and the refresh further down expects segment 1 to be selected because of
    // it.
    view->dateSourcePicker()->segment(1)->click();
    EXPECT_EQ(config.dateSource, CardkeepDateSource::downloadDate);
    view->multiDaySwitch()->click();
    EXPECT_FALSE(config.isMultiDayShoot);
    EXPECT_FALSE(view->dateSourceBlock()->isVisible());
    EXPECT_EQ(config.dateSource, CardkeepDateSource::downloadDate);

    // The comma alone commits the tag, with no Return sent. The record gets "Anna" without the
    // comma.
    view->personsField()->field()->setText("Anna,");
    EXPECT_EQ(config.audioPersons, QStringList{"Anna"});
    // Clicks toggle, so the expected values are the opposites of the defaults: wildtrack and the
    // raw split go on, while audio per day, on from the start, goes off.
    for (QCheckBox* box : {view->wildtrackSwitch(), view->audioPerDaySwitch(), view->splitRawSwitch()}) box->click();
    EXPECT_TRUE(config.hasWildtrack);
    EXPECT_FALSE(config.linkAudioToDayStructure);
    EXPECT_TRUE(config.splitRawJpeg);
    // One change per edit: several cameras on, split mode, several cameras off, several days on,
    // date source, several days off, the person, and three switches make 10.
    EXPECT_EQ(changes, 10);

    // The wizard changes the record: the step shows it.
    config.isMultiDayShoot = true;
    config.photoCategories = {"Portraits"};
    // Assigning the record's fields tells the view nothing, so refresh() carries them to the
    // widgets. Setting a switch or adding a chip this way must not be reported as an edit, or the
    // wizard would take its own update for the user's.
    view->refresh();
    EXPECT_TRUE(view->multiDaySwitch()->isChecked());
    EXPECT_TRUE(view->dateSourceBlock()->isVisible());
    EXPECT_EQ(view->dateSourcePicker()->currentIndex(), 1);
    EXPECT_EQ(view->categoriesField()->chips().size(), 1);
    EXPECT_EQ(changes, 10) << "showing the record is no edit";

    view->continueButton()->click();
    EXPECT_EQ(continues, 1);
    view->findChild<QToolButton*>("backButton")->click();
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(continues, 1);
}

TEST_F(CardkeepProjectConfigViewTest, APersonWhoCannotBeAFolderIsRefusedWithTheReason) {
    auto view = step(scanOf(CardkeepCameraBrand::sony, 3, 2, 4));
    view->resize(560, 900);
    view->show();
    TagInputView* persons = view->personsField();
    // Looks the label up on each call instead of keeping a pointer, so it also finds one created
    // after the first refusal.
    const auto reason = [&] { return persons->findChild<QLabel*>("tagRefusal"); };
    persons->field()->setText("Anna/Ben");
    QTest::keyClick(persons->field(), Qt::Key_Return);
    EXPECT_TRUE(config.audioPersons.isEmpty());
    EXPECT_EQ(persons->field()->text(), "Anna/Ben") << "kept, to be mended";
    ASSERT_NE(reason(), nullptr);
    EXPECT_TRUE(reason()->isVisible());
    EXPECT_EQ(reason()->text(), uiText("cardkeep.project.name.error.slash"));

    // A comma takes the good names and keeps the refused one.
    persons->field()->setText("Anna, .., Ben,");
    // The text is split at its commas and each piece is trimmed and judged by itself. "Anna" and
    // "Ben" are taken in typing order, although the refused ".." stands between them, and ".." is
    // left in the field without its commas.
    EXPECT_EQ(config.audioPersons, (QStringList{"Anna", "Ben"}));
    EXPECT_EQ(persons->field()->text(), "..");
    EXPECT_TRUE(reason()->isVisible());
    EXPECT_EQ(reason()->text(), uiText("cardkeep.project.name.error.dots"));
    // Once Ben's chip has faded in.
    EXPECT_TRUE(waitFor([&] { return persons->chips().size() == 2 && !persons->chips()[1]->graphicsEffect(); }));
    EXPECT_TRUE(view->grab().save(screensFolder() + "/cardkeep-project-config-refused-person.png"));
    // The edit itself takes the reason down; the name that remains is not committed again here.
    QTest::keyClick(persons->field(), Qt::Key_Backspace);
    EXPECT_FALSE(reason()->isVisible());

    // Photo categories name no folder: they take any text.
    view->categoriesField()->field()->setText("Stills/B-roll,");
    EXPECT_EQ(config.photoCategories, QStringList{"Stills/B-roll"});
}

// A person is a folder on the destination's disk: a name it cannot hold is refused where it is
// typed, with the disk's reason, and taken where the disk holds it.
TEST_F(CardkeepProjectConfigViewTest, APersonTheDestinationDiskCannotHoldIsRefusedWhereTyped) {
    // One view serves all cases, with the destination disk changed between them. The same kind of
    // name can pass on one disk and fail on another: "Anna: Lav" and "Aux" are taken on posix,
    // while exFAT refuses the colon and NTFS the device name.
    auto view = step(scanOf(CardkeepCameraBrand::sony, 3, 2, 4));
    view->resize(560, 900);
    view->show();
    TagInputView* persons = view->personsField();
    const auto reason = [&] { return persons->findChild<QLabel*>("tagRefusal"); };
    const struct {
        FileSystemKind disk;
        QString typed;
        QStringList taken;
        QString refused;  // kept in the field
        QString why;
    } cases[] = {
        {FileSystemKind::posix, "Anna: Lav,", {"Anna: Lav"}, {}, {}},
        {FileSystemKind::exfat, "Anna: Lav, Boom,", {"Boom"}, "Anna: Lav", uiFormat("cardkeep.name.error.disk_character %@ %@", {"exFAT", ":"})},
        {FileSystemKind::fat, "Boom?", {}, "Boom?", uiFormat("cardkeep.name.error.disk_character %@ %@", {"FAT", "?"})},
        {FileSystemKind::ntfs, "Eve<1>", {}, "Eve<1>", uiFormat("cardkeep.name.error.disk_character %@ %@", {"NTFS", "<"})},
        {FileSystemKind::fat, "Take 2.", {}, "Take 2.", uiFormat("cardkeep.name.error.disk_trailing %@", {"FAT"})},
        {FileSystemKind::ntfs, "Boom, Aux", {"Boom"}, "Aux", uiFormat("cardkeep.name.error.disk_device_name %@ %@", {"NTFS", "Aux"})},
        {FileSystemKind::exfat, "com1.wav", {}, "com1.wav", uiFormat("cardkeep.name.error.disk_device_name %@ %@", {"exFAT", "com1"})},
        {FileSystemKind::posix, "Aux,", {"Aux"}, {}, {}},
        // Each disk's own measure: 200 accented letters are 400 bytes but 200 UTF-16 units.
        {FileSystemKind::exfat, QString(200, u'\u00e9') + ",", {QString(200, u'\u00e9')}, {}, {}},
        {FileSystemKind::ntfs, QString(256, u'x'), {}, QString(256, u'x'), uiFormat("cardkeep.name.error.too_long_units %@", {"NTFS"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Empties the tags left by the previous case before the new disk is set, so the old names
        // are not measured by the new disk's rules and audioPersons holds this case's names alone.
        config.audioPersons.clear();
        view->refresh();
        view->setDestinationFileSystem(c.disk);
        persons->field()->setText(c.typed);
        // A trailing comma has already committed the text in setText(). Without one the last piece
        // is still being typed and needs Return: in "Boom, Aux" the comma takes "Boom" and Return
        // is what gets "Aux" refused.
        if (!c.typed.endsWith(',')) QTest::keyClick(persons->field(), Qt::Key_Return);
        EXPECT_EQ(config.audioPersons, c.taken);
        EXPECT_EQ(persons->field()->text(), c.refused) << "a refused name is kept, to be mended";
        if (c.refused.isEmpty()) continue;
        ASSERT_NE(reason(), nullptr);
        EXPECT_TRUE(reason()->isVisible());
        EXPECT_EQ(reason()->text(), c.why);
        // These two cases leave one accepted chip beside a refused name, which is the state worth
        // a picture. The typed text picks the case and the disk picks the file name: exFAT for the
        // first, NTFS for the second.
        if (c.typed == "Anna: Lav, Boom," || c.typed == "Boom, Aux") {
            EXPECT_TRUE(waitFor([&] { return persons->chips().size() == 1 && !persons->chips()[0]->graphicsEffect(); }));
            const QString png = c.disk == FileSystemKind::exfat ? "cardkeep-project-config-person-refused-by-disk.png"
                                                                : "cardkeep-project-config-person-device-name.png";
            EXPECT_TRUE(view->grab().save(screensFolder() + "/" + png));
        }
        persons->field()->clear();
    }
}

// A person is a folder: a name longer than a folder name can be is refused where it is typed,
// not when the copy reaches it.
TEST_F(CardkeepProjectConfigViewTest, APersonNameTooLongForAFolderIsRefusedWhereTyped) {
    // No destination disk is set here, so the view's own limit applies: 255 bytes of UTF-8,
    // whatever the number of characters.
    auto view = step(scanOf(CardkeepCameraBrand::sony, 3, 2, 4));
    view->resize(560, 900);
    view->show();
    TagInputView* persons = view->personsField();
    const auto reason = [&] { return persons->findChild<QLabel*>("tagRefusal"); };
    // One clapper board takes four bytes in UTF-8 and two UTF-16 units. 63 of them make 252 bytes
    // and fit; 70 make 280 bytes and are refused, although QString counts just 140 units. In the
    // same way 128 accented letters are 256 bytes, one too many.
    const QString clapper = QString::fromUtf8("\xF0\x9F\x8E\xAC");
    const struct {
        QString name;
        bool taken;
    } cases[] = {
        {QString(255, 'a'), true},
        {QString(256, 'a'), false},
        {clapper.repeated(63), true},
        {clapper.repeated(70), false},
        {QString(128, u'\u00e9'), false},
    };
    for (const auto& c : cases) {
        // size() counts UTF-16 units, giving 255, 256, 126, 140 and 128, so the number in a
        // failure message still tells the cases apart.
        SCOPED_TRACE(c.name.size());
        config.audioPersons.clear();
        view->refresh();
        persons->field()->setText(c.name);
        QTest::keyClick(persons->field(), Qt::Key_Return);
        EXPECT_EQ(config.audioPersons.size(), c.taken ? 1 : 0);
        if (c.taken) continue;
        EXPECT_EQ(persons->field()->text(), c.name) << "kept, to be mended";
        ASSERT_NE(reason(), nullptr);
        EXPECT_TRUE(reason()->isVisible());
        EXPECT_EQ(reason()->text(), uiText("cardkeep.name.error.too_long"));
        persons->field()->clear();
    }
    // Puts an accepted person beside the refused one for the picture, and checks that a refusal
    // leaves the existing names alone. "Ben " plus 70 clapper boards is 284 bytes.
    config.audioPersons = {"Anna"};
    view->refresh();
    persons->field()->setText("Ben " + clapper.repeated(70));
    QTest::keyClick(persons->field(), Qt::Key_Return);
    EXPECT_EQ(config.audioPersons, QStringList{"Anna"});
    EXPECT_TRUE(waitFor([&] { return persons->chips().size() == 1 && !persons->chips()[0]->graphicsEffect(); }));
    EXPECT_TRUE(view->grab().save(screensFolder() + "/cardkeep-project-config-person-too-long.png"));
}

TEST_F(CardkeepProjectConfigViewTest, ScreenWithEveryOption) {
    // The record is filled before step(), so this covers what the view reads when it is built,
    // with no refresh() and no clicks.
    config.isMultiDayShoot = true;
    config.hasMultipleCameras = true;
    config.cameraSplitMode = CardkeepCameraSplitMode::byAngle;
    config.audioPersons = {"Anna", "Ben"};
    config.photoCategories = {"Portraits", "Behind the scenes"};
    auto view = step(scanOf(CardkeepCameraBrand::dji, 3, 2, 4));
    view->resize(560, 900);
    // Lets the pending resize and layout events run, so the picture shows the step at its new
    // height.
    QApplication::processEvents();
    EXPECT_EQ(view->splitModePicker()->currentIndex(), 1);
    EXPECT_TRUE(view->grab().save(screensFolder() + "/cardkeep-project-config-all.png"));
}

}  // namespace
}  // namespace kestrune::test
