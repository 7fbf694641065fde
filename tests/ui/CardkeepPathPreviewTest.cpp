#include "ui/cardkeep/CardkeepPathPreview.h"

#include "ui/common/Text.h"

#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kestrune::test {
namespace {

using BasePaths = CardkeepStructureBuilder::BasePaths;

CardkeepSourceFile file(const QString& name, CardkeepFileCategory category) {
    CardkeepSourceFile f;
    f.id = QUuid::createUuid();
    f.fileName = name;
    f.fileExtension = QFileInfo(name).suffix();
    f.relativePath = "/media/editor/CARD/" + name;
    f.category = category;
    f.fileSize = 1000;
    return f;
}

double localDay(int year, int month, int day) { return double(QDate(year, month, day).startOfDay().toSecsSinceEpoch()); }

// The Harbour Film shoot: multi-day from 5 June 2025, three video bins, two persons, RAW split, wild track.
struct Harbour {
    Harbour() {
        project.projectName = "Harbour Film";
        project.isMultiDayShoot = true;
        project.audioPersons = {"Anna", "Ben"};
        project.linkAudioToDayStructure = true;
        project.splitRawJpeg = true;
        project.hasWildtrack = true;
        scan.files = {file("C0001.MP4", CardkeepFileCategory::video), file("DJI_0001.MP4", CardkeepFileCategory::video),
                      file("ZOOM0001.WAV", CardkeepFileCategory::audio), file("IMG_0001.CR3", CardkeepFileCategory::photo)};
        card.shootDays = {{QUuid::createUuid(), 1, localDay(2025, 6, 5), std::nullopt}};
        for (const QString name : {"Drone", "Gimbal", "Interviews"}) card.videoBins.append({QUuid::createUuid(), name});
        card.fileSubfolderMap.insert(scan.files[1].id, "Drone");
    }
    CardkeepPathPreview::Inputs inputs() const { return {project, card, scan}; }
    QString day() const { return uiFormat("cardkeep.cardconfig.day %lld", {"1"}) + "_05062025"; }

    CardkeepProjectConfig project = CardkeepProjectConfig::defaultValue();
    CardkeepCardConfig card;
    CardkeepScanResult scan;
};

const BasePaths kHarbourBases{"01_Footage", "02_Production_Audio", "06_Photos", false};

TEST(CardkeepPathPreviewTest, TheWorkedExampleGivesItsSixLines) {
    const Harbour h;
    const QString d = h.day();
    EXPECT_EQ(CardkeepPathPreview::examplePaths(h.inputs(), kHarbourBases, QDate(2025, 7, 1)),
              (QStringList{"Harbour Film/01_Footage/" + d + "/Drone/DJI_0001.MP4",
                           "Harbour Film/01_Footage/" + d + "/Gimbal/C0001.MP4",
                           "Harbour Film/01_Footage/" + d + "/C0001.MP4",
                           "Harbour Film/02_Production_Audio/" + d + "/Anna/ZOOM0001.WAV",
                           "Harbour Film/06_Photos/" + d + "/RAW/IMG_0001.CR3",
                           "Harbour Film/02_Production_Audio/" + d + "/Wildtrack/"}));
}

TEST(CardkeepPathPreviewTest, FollowsDaysBinsAndBases) {
    const QDate today(2025, 1, 2);
    {
        SCOPED_TRACE("a new project takes the standard preset's folders");
        const Harbour h;
        CardkeepPathPreview preview(h.inputs(), FolderStructurePreset::standard, std::nullopt,
                                    QDir::tempPath() + "/no-such-project/Harbour Film");
        const QStringList lines = preview.lines();
        const QString d = h.day();
        ASSERT_EQ(lines.size(), 6);
        EXPECT_TRUE(lines[0].startsWith("Harbour Film/02_Footage/Video/" + d + "/Drone/")) << lines[0].toStdString();
        EXPECT_TRUE(lines[3].startsWith("Harbour Film/03_Audio/" + d + "/Anna/")) << lines[3].toStdString();
        EXPECT_TRUE(lines[4].startsWith("Harbour Film/02_Footage/Photo/" + d + "/RAW/")) << lines[4].toStdString();
        EXPECT_EQ(lines[5], "Harbour Film/03_Audio/" + d + "/Wildtrack/");
    }
    {
        SCOPED_TRACE("single day with a date folder: video lines only");
        Harbour h;
        h.project.isMultiDayShoot = false;
        h.card.useDateSubfolder = true;
        h.card.videoBins.clear();
        h.card.shootDays[0].date = localDay(2024, 3, 1);
        const QStringList lines = CardkeepPathPreview::examplePaths(h.inputs(), kHarbourBases, today);
        EXPECT_EQ(lines[0], "Harbour Film/01_Footage/01032024/C0001.MP4");
        EXPECT_EQ(lines[1], "Harbour Film/02_Production_Audio/Anna/ZOOM0001.WAV");
        EXPECT_EQ(lines[2], "Harbour Film/06_Photos/RAW/IMG_0001.CR3");
    }
    {
        SCOPED_TRACE("an undated first day of several: today without the day text");
        Harbour h;
        h.card.shootDays[0].date.reset();
        h.card.videoBins.clear();
        EXPECT_EQ(CardkeepPathPreview::examplePaths(h.inputs(), kHarbourBases, today)[0],
                  "Harbour Film/01_Footage/02012025/C0001.MP4");
    }
    {
        SCOPED_TRACE("RAW or JPEG by extension, in any case");
        for (const auto& [name, piece] : {std::pair{"IMG.CR3", "RAW"}, std::pair{"IMG.heic", "JPEG"}}) {
            Harbour h;
            h.project.isMultiDayShoot = false;
            h.scan.files = {file(name, CardkeepFileCategory::photo)};
            EXPECT_EQ(CardkeepPathPreview::examplePaths(h.inputs(), kHarbourBases, today),
                      QStringList{QString("Harbour Film/06_Photos/%1/%2").arg(piece, name)});
        }
    }
    {
        SCOPED_TRACE("five bins: two lines; a file in the third is not unassigned");
        Harbour h;
        h.project.isMultiDayShoot = false;
        h.card.videoBins.append({QUuid::createUuid(), "Timelapse"});
        h.card.videoBins.append({QUuid::createUuid(), "Slowmo"});
        h.card.fileSubfolderMap.insert(h.scan.files[0].id, "Interviews");
        h.card.fileSubfolderMap.insert(h.scan.files[1].id, "Drone");
        const QStringList lines = CardkeepPathPreview::examplePaths(h.inputs(), kHarbourBases, today);
        EXPECT_EQ(lines.filter("01_Footage").size(), 2);
    }
    {
        SCOPED_TRACE("an entry naming a removed bin counts as unassigned");
        Harbour h;
        h.project.isMultiDayShoot = false;
        h.card.fileSubfolderMap.insert(h.scan.files[0].id, "Removed");
        const QStringList lines = CardkeepPathPreview::examplePaths(h.inputs(), kHarbourBases, today);
        EXPECT_EQ(lines[2], "Harbour Film/01_Footage/C0001.MP4");
    }
    {
        SCOPED_TRACE("photos in the footage folder, a card of photos only");
        Harbour h;
        h.project.isMultiDayShoot = false;
        h.project.splitRawJpeg = false;
        h.scan.files = {file("IMG_0001.JPG", CardkeepFileCategory::photo)};
        EXPECT_EQ(CardkeepPathPreview::examplePaths(h.inputs(), {"Footage", "Audio", "Footage", true}, today),
                  QStringList{"Harbour Film/Footage/IMG_0001.JPG"});
    }
    {
        SCOPED_TRACE("only other files: the no-preview text");
        Harbour h;
        h.scan.files = {file("CLIPINFO.XML", CardkeepFileCategory::other)};
        EXPECT_TRUE(CardkeepPathPreview::examplePaths(h.inputs(), kHarbourBases, today).isEmpty());
        CardkeepPathPreview preview(h.inputs(), FolderStructurePreset::standard, std::nullopt, std::nullopt);
        QStringList texts;
        for (QLabel* label : preview.findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains(uiText("cardkeep.cardconfig.no_preview")));
    }
}

TEST(CardkeepPathPreviewTest, AnExistingProjectsFoldersWin) {
    QTemporaryDir project;
    for (const QString folder : {"01_Footage", "02_Production_Audio", "06_Photos"}) QDir(project.path()).mkdir(folder);
    const Harbour h;
    CardkeepPathPreview preview(h.inputs(), FolderStructurePreset::flat, std::nullopt, project.path());
    preview.resize(620, 220);
    preview.show();
    EXPECT_EQ(preview.lines(), CardkeepPathPreview::examplePaths(h.inputs(), kHarbourBases, QDate::currentDate()));
    EXPECT_TRUE(preview.grab().save(screensFolder() + "/cardkeep-path-preview-harbour.png"));
}

}  // namespace
}  // namespace kestrune::test
