/*
 * Checks that the path preview promises exactly what the copy does. Shoot describes a card and its
 * project settings in memory; the tests hand the same data to CardkeepPathPreview and, in the main
 * test, to CardkeepStructureBuilder, then compare the shown lines with the planned destinations
 * and with folders made on disk. The preview may settle its lines on a worker, so tests that give
 * it a project path wait until isDeciding() is false before they read lines(). Further tests cover
 * which files serve as samples, files already in the project and the names real disks can hold.
 */
#include "ui/cardkeep/CardkeepPathPreview.h"

#include "ui/common/ElidedLabel.h"
#include "ui/common/Text.h"

#include "support/ImageMount.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace kestrune::test {
namespace {

// Builds a scanned file without touching a disk. The extension is taken from the name without its
// dot, and a file without a creation time has no shoot day of its own.
CardkeepSourceFile file(const QString& name, CardkeepFileCategory category, std::optional<double> created = std::nullopt) {
    CardkeepSourceFile f;
    f.id = QUuid::createUuid();
    f.fileName = name;
    f.fileExtension = QFileInfo(name).suffix();
    // Despite the field's name this is an absolute path. Tests that need real content replace it.
    f.relativePath = "/media/editor/CARD/" + name;
    f.category = category;
    f.fileSize = 1000;
    f.creationDate = created;
    return f;
}

// Gives seconds since the epoch for a full hour in 2025, in the machine's own time zone. Clips and
// shoot days both use it, so they fall on the same calendar day in whatever zone the tests run.
double localTime(int month, int day, int hour) {
    return double(QDateTime(QDate(2025, month, day), QTime(hour, 0)).toSecsSinceEpoch());
}

// A shoot to set up per case: a card of two days (5 and 6 June 2025) and the project's settings.
struct Shoot {
    Shoot() {
        // Must equal the last part of the project paths used below, since the shown lines begin
        // with this name.
        project.projectName = "Harbour Film";
        using C = CardkeepFileCategory;
        // C0001, C0002, ZOOM0001 and IMG_0002 belong to 5 June; DJI_0001, ZOOM0002 and IMG_0001 to
        // 6 June. Each kind of file therefore occurs on both days.
        scan.files = {file("C0001.MP4", C::video, localTime(6, 5, 9)),   file("C0002.MP4", C::video, localTime(6, 5, 11)),
                      file("DJI_0001.MP4", C::video, localTime(6, 6, 10)), file("ZOOM0001.WAV", C::audio, localTime(6, 5, 9)),
                      file("ZOOM0002.WAV", C::audio, localTime(6, 6, 9)),  file("IMG_0001.CR3", C::photo, localTime(6, 6, 12)),
                      file("IMG_0002.JPG", C::photo, localTime(6, 5, 12))};
        // The card starts with 5 June as its one shoot day, although the scan also holds files of
        // 6 June. twoDays() adds the second.
        card.shootDays = {{QUuid::createUuid(), 1, localTime(6, 5, 0), std::nullopt}};
    }
    // The project's flag and the card's list of days are separate settings, and both are needed
    // for a shoot over two days.
    void twoDays() {
        project.isMultiDayShoot = true;
        card.shootDays = {{QUuid::createUuid(), 1, localTime(6, 5, 0), std::nullopt},
                          {QUuid::createUuid(), 2, localTime(6, 6, 0), std::nullopt}};
    }
    // Returns a null id for a name that is not in the scan. Setups must therefore spell names as
    // the constructor does, or the assignment silently belongs to no file.
    QUuid id(const QString& name) const {
        for (const auto& f : scan.files)
            if (f.fileName == name) return f.id;
        return {};
    }
    void bins(QList<CardkeepSubfolderBin>& list, const QStringList& names) {
        for (const QString& name : names) list.append({QUuid::createUuid(), name});
    }
    // The map goes from file id to bin name. It does not check that such a bin exists, so add it
    // with bins() under the same spelling.
    void assign(const QString& fileName, const QString& bin) { card.fileSubfolderMap.insert(id(fileName), bin); }

    CardkeepProjectConfig project = CardkeepProjectConfig::defaultValue();
    CardkeepCardConfig card;
    CardkeepScanResult scan;
    FolderStructurePreset preset = FolderStructurePreset::standard;
    // Lets a case act as an existing project, whose folder names the preview has to take over.
    QStringList existingFolders;  // made in the project folder first; none: a new project
};

// One row of the table: the name is printed with a failure, and setUp changes a freshly made
// Shoot.
struct PreviewCase {
    const char* name;
    std::function<void(Shoot&)> setUp;
};

// Configurations a new user tries; in each, every line must be where the copy puts that very file.
const QList<PreviewCase>& previewCases() {
    static const QList<PreviewCase> cases{
        {"defaults of a shoot over two days: audio per day, no persons", [](Shoot& s) { s.twoDays(); }},
        {"several days chosen but one shoot day, persons named",
         [](Shoot& s) {
             // The flag is set without twoDays(), so the list still has just the one day from the
             // constructor.
             s.project.isMultiDayShoot = true;
             s.project.audioPersons = {"Anna", "Ben"};
         }},
        {"video bins over two days, a day-2 drone clip",
         [](Shoot& s) {
             // DJI_0001 is from 6 June and C0002 from 5 June, so the two bins are used on
             // different days.
             s.twoDays();
             s.bins(s.card.videoBins, {"Drone", "Gimbal"});
             s.assign("DJI_0001.MP4", "Drone");
             s.assign("C0002.MP4", "Gimbal");
         }},
        {"an empty bin before a used one",
         [](Shoot& s) {
             // The first two bins stay empty. A preview that took samples by bin position would
             // put a clip into Drone, where the copy puts none.
             s.bins(s.card.videoBins, {"Drone", "Gimbal", "Interviews"});
             s.assign("C0002.MP4", "Interviews");
         }},
        {"five bins, a clip in the third",
         [](Shoot& s) {
             // The assignments run against the order of the clips: C0001 goes to the third bin and
             // C0002 to the first. DJI_0001 stays without a bin, and B, D and E stay empty.
             s.bins(s.card.videoBins, {"A", "B", "C", "D", "E"});
             s.assign("C0001.MP4", "C");
             s.assign("C0002.MP4", "A");
         }},
        {"photo bins with RAW and JPEG apart",
         [](Shoot& s) {
             // Just the JPEG gets a bin. The CR3 file stays unassigned and Portraits empty, so
             // splitting and bins meet in one card.
             s.project.splitRawJpeg = true;
             s.bins(s.card.photoBins, {"Portraits", "Details"});
             s.assign("IMG_0002.JPG", "Details");
         }},
        {"photo bins over two days",
         [](Shoot& s) {
             s.twoDays();
             s.bins(s.card.photoBins, {"Stills"});
             s.assign("IMG_0001.CR3", "Stills");
         }},
        {"flat preset, one day in a date folder",
         [](Shoot& s) {
             // One shoot day is kept here, so the date folder comes from useDateSubfolder and not
             // from a shoot over several days.
             s.preset = FolderStructurePreset::flat;
             s.card.useDateSubfolder = true;
         }},
        {"flat preset over two days, persons not per day",
         [](Shoot& s) {
             s.preset = FolderStructurePreset::flat;
             s.twoDays();
             s.project.audioPersons = {"Boom"};
             // Video is still sorted by day while the sound is not, so the two kinds of file need
             // different folder depths.
             s.project.linkAudioToDayStructure = false;
         }},
        {"persons per day with a wild track",
         [](Shoot& s) {
             s.twoDays();
             s.project.audioPersons = {"Anna", "Ben"};
             s.project.hasWildtrack = true;
         }},
        {"a wild track without persons",
         [](Shoot& s) {
             s.project.hasWildtrack = true;
             // Clearing the list makes the case independent of the persons that defaultValue() may
             // bring along.
             s.project.audioPersons.clear();
         }},
        {"video subfolders, photos split",
         [](Shoot& s) {
             s.card.videoSubfolders = {"Cam A", "Clips"};
             s.project.splitRawJpeg = true;
         }},
        {"an existing project's folders",
         [](Shoot& s) {
             // These differ from the folders a new project gets with the standard preset, such as
             // 02_Footage and 03_Audio, so reuse shows in the lines.
             s.existingFolders = {"01_Footage", "02_Production_Audio", "06_Photos"};
             s.twoDays();
             s.project.audioPersons = {"Anna"};
             s.project.hasWildtrack = true;
             s.bins(s.card.videoBins, {"Drone"});
             s.assign("DJI_0001.MP4", "Drone");
         }},
        {"a stored bin name the planner refuses",
         [](Shoot& s) {
             // The slash makes this bin name unusable as one folder. C0001 then has a planning
             // error and no valid destination, while C0002 in Gimbal must still be shown
             // correctly.
             s.bins(s.card.videoBins, {"Cam A/B", "Gimbal"});
             s.assign("C0001.MP4", "Cam A/B");
             s.assign("C0002.MP4", "Gimbal");
         }},
    };
    return cases;
}

TEST(CardkeepPathPreviewTest, EveryLineIsWhereThePlannerPutsThatFile) {
    for (const PreviewCase& c : previewCases()) {
        SCOPED_TRACE(c.name);
        // Each case gets its own data and its own temporary folder, so folders made for one cannot
        // influence the next.
        Shoot s;
        c.setUp(s);
        QTemporaryDir root;
        const QString projectPath = root.path() + "/Harbour Film";
        // Must happen before the preview is built, because it looks at the folders that exist. For
        // a new project the list is empty and not even the project folder is made.
        for (const QString& folder : std::as_const(s.existingFolders)) QDir().mkpath(projectPath + "/" + folder);

        const CardkeepPathPreview preview({s.project, s.card, s.scan}, s.preset, std::nullopt, projectPath);
        ASSERT_TRUE(waitFor([&] { return !preview.isDeciding(); }));
        const QStringList lines = preview.lines();
        // Plans the copy separately from the preview, with the same inputs. The result is the
        // measure for each line below.
        const auto plan = CardkeepStructureBuilder::shared().buildStructure(projectPath, s.scan, s.project, s.card, s.preset,
                                                                           std::nullopt);
        // Replaces the temporary project path by the project's name, so that <root>/Harbour
        // Film/03_Audio/a.wav becomes Harbour Film/03_Audio/a.wav, the form the preview uses.
        const auto shown = [&](const QString& absolute) { return "Harbour Film" + absolute.mid(projectPath.size()); };
        QHash<QString, QString> plannedFile;  // line -> the card file that goes there
        // Files the planner refused are left out, so a line that shows one of them fails as having
        // no file.
        for (const auto& m : plan.mappings)
            if (!m.planError) plannedFile.insert(shown(m.destinationPath), m.source.fileName);
        QStringList plannedFolders;
        for (const QString& folder : plan.emptyFolders) plannedFolders << shown(folder) + "/";

        ASSERT_FALSE(lines.isEmpty());
        QSet<QString> samples;
        for (const QString& line : lines) {
            // A trailing slash marks a folder that is created empty; other lines name a file.
            if (line.endsWith('/')) {
                EXPECT_TRUE(plannedFolders.contains(line)) << "a folder the copy never makes: " << line.toStdString();
                continue;
            }
            // A miss is recorded and the loop goes on, so that one run reports each wrong line.
            // The lookups further down rely on the entry being there.
            if (!plannedFile.contains(line)) {
                ADD_FAILURE() << "no file goes to " << line.toStdString();
                continue;
            }
            EXPECT_TRUE(line.endsWith("/" + plannedFile[line])) << line.toStdString();
            // Each card file may serve as a sample once. The same clip under two folders would
            // promise two copies.
            EXPECT_FALSE(samples.contains(plannedFile[line])) << "shown twice: " << line.toStdString();
            samples.insert(plannedFile[line]);
        }

        // The copy makes every folder a line shows, below the project folder its start made.
        QDir().mkpath(projectPath);
        ASSERT_TRUE(CardkeepStructureBuilder::shared().createFolderStructure(projectPath, plan.mappings, false,
                                                                             plan.emptyFolders));
        for (const QString& line : lines) {
            const QString onDisk = projectPath + line.mid(QString("Harbour Film").size());
            // No file contents are copied in this test, so for a file line the check is made on
            // its parent folder.
            const QString folder = line.endsWith('/') ? onDisk : QFileInfo(onDisk).path();
            EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        }
    }
}

TEST(CardkeepPathPreviewTest, SamplesComeFromTheBinsThatHoldFiles) {
    Shoot s;
    s.bins(s.card.videoBins, {"Drone", "Gimbal", "Interviews"});
    s.assign("C0002.MP4", "Interviews");
    // examples() works without a widget and is given the folder names directly, so the result
    // needs no wait.
    const QStringList lines = CardkeepPathPreview::examples({s.project, s.card, s.scan},
                                                            {"01_Footage", "02_Audio", "03_Photos", false}, "/p")
                                  .lines;
    // The empty Drone and Gimbal bins borrow no clip; C0001 is shown once, as unassigned.
    EXPECT_EQ(lines.filter("01_Footage/"), (QStringList{"Harbour Film/01_Footage/Interviews/C0002.MP4",
                                                        "Harbour Film/01_Footage/C0001.MP4"}));

    Shoot only;
    // Replaces the whole scan by one file of the category other, for which the preview has no
    // sample to show.
    only.scan.files = {file("CLIPINFO.XML", CardkeepFileCategory::other)};
    CardkeepPathPreview preview({only.project, only.card, only.scan}, FolderStructurePreset::standard, std::nullopt,
                                std::nullopt);
    EXPECT_TRUE(preview.lines().isEmpty());
    QStringList texts;
    for (QLabel* label : preview.findChildren<QLabel*>()) texts << label->text();
    // An empty preview must say so in words rather than leave a blank panel.
    EXPECT_TRUE(texts.contains(uiText("cardkeep.cardconfig.no_preview")));
}

TEST(CardkeepPathPreviewTest, TheLinesAreOnScreenWhenThePanelShows) {
    QTemporaryDir project;
    // Here the temporary folder itself is the project folder, so the preview meets an existing
    // project from the start.
    for (const QString folder : {"01_Footage", "02_Production_Audio", "06_Photos"}) QDir(project.path()).mkdir(folder);
    Shoot s;
    s.twoDays();
    s.project.audioPersons = {"Anna", "Ben"};
    s.project.hasWildtrack = true;
    s.project.splitRawJpeg = true;
    s.bins(s.card.videoBins, {"Drone", "Gimbal"});
    s.assign("DJI_0001.MP4", "Drone");
    s.assign("C0002.MP4", "Gimbal");
    CardkeepPathPreview preview({s.project, s.card, s.scan}, FolderStructurePreset::flat, std::nullopt, project.path());
    preview.resize(620, preview.sizeHint().height());
    preview.show();
    // In an existing project the names are decided on a worker.
    ASSERT_TRUE(waitFor([&] { return !preview.isDeciding(); }));
    ASSERT_EQ(preview.lines().size(), 6);
    // Saved as it stands, without a further turn of the event loop: the rows must already be there.
    int visibleRows = 0;
    // Compares fullText(), because the text on screen may be shortened to fit. A row counts only
    // if it is visible, so rows that were created but not yet shown would make the number too
    // small.
    for (ElidedLabel* label : preview.findChildren<ElidedLabel*>())
        if (label->isVisible() && preview.lines().contains(label->fullText())) ++visibleRows;
    EXPECT_EQ(visibleRows, 6);
    EXPECT_TRUE(preview.grab().save(screensFolder() + "/cardkeep-path-preview-harbour.png"));
}

// The card offloaded a second time: a clip the copy skips as already there is shown where it is
// and marked so, never at a new path; a file still to copy keeps its new one.
TEST(CardkeepPathPreviewTest, AFileTheCopySkipsShowsWhereItIsAlready) {
    QTemporaryDir card, root;
    const QString projectPath = root.path() + "/Harbour Film";
    // The same bytes are written to the card and to the project, so the copy in the project is a
    // true duplicate of the clip.
    const QByteArray clipBytes(4096, 'c');
    // The folders are made first because opening a file for writing does not create them. The
    // QFile closes when the lambda ends, so the content is complete before anything reads it.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(card.path() + "/C0001.MP4", clipBytes);
    write(card.path() + "/ZOOM0001.WAV", QByteArray(2048, 'z'));
    // An earlier offload's copy, kept by day.
    write(projectPath + "/Footage/Day 1/C0001.MP4", clipBytes);
    Shoot s;
    s.scan.files = {file("C0001.MP4", CardkeepFileCategory::video), file("ZOOM0001.WAV", CardkeepFileCategory::audio)};
    // file() fills in an invented path and a size of 1000. Both are replaced by those of the real
    // files, so that the card's clip can be compared with the one in the project.
    for (CardkeepSourceFile& f : s.scan.files) {
        f.relativePath = card.path() + "/" + f.fileName;
        f.fileSize = QFileInfo(f.relativePath).size();
    }

    CardkeepPathPreview preview({s.project, s.card, s.scan}, FolderStructurePreset::standard, std::nullopt, projectPath);
    preview.resize(620, preview.sizeHint().height());
    preview.show();
    ASSERT_TRUE(waitFor([&] { return !preview.isDeciding(); }));
    // The sound where the downloads' audio folder will be: one folder for all sound.
    EXPECT_EQ(preview.lines(), (QStringList{"Harbour Film/Footage/Day 1/C0001.MP4", "Harbour Film/03_Audio/ZOOM0001.WAV"}));
    // The numbers are positions in lines(): the clip at 0 is already there, the sound at 1 is
    // still to copy.
    EXPECT_EQ(preview.linesInProject(), QList<qsizetype>{0});
    EXPECT_EQ(preview.filesInProject(), 1);
    int marks = 0;
    for (QLabel* label : preview.findChildren<QLabel*>())
        if (label->isVisible() && label->text() == uiText("cardkeep.cardconfig.path_preview.in_project")) ++marks;
    // Two files are shown but one mark is, so the sound must not carry it.
    EXPECT_EQ(marks, 1);
    // The size hint is read again because the lines arrived after the first resize.
    preview.resize(620, preview.sizeHint().height());
    EXPECT_TRUE(preview.grab().save(screensFolder() + "/cardkeep-path-preview-second-offload.png"));
}

}  // namespace
}  // namespace kestrune::test

namespace kestrune::test {

// A new project on each real disk: the lines show the card's files under the names the disk holds
// (characters mapped, Windows device names set apart), as the copy will write them.
TEST(CardkeepPathPreviewTest, OnEachDiskTheLinesShowTheNamesTheDiskHolds) {
    // Each forbidden character becomes one underscore, so "A001:take?.MOV" turns into
    // "A001_take_.MOV" and "ZOOM<1>.WAV" into "ZOOM_1_.WAV". A device name gets its underscore
    // before the dot, in small letters too: "aux.wav" becomes "aux_.wav". The same lines are
    // expected on each disk.
    const struct {
        QString clip;
        QString sound;
        QStringList lines;
    } cases[] = {
        {"A001:take?.MOV", "ZOOM<1>.WAV", {"Harbour Film/02_Footage/A001_take_.MOV", "Harbour Film/03_Audio/ZOOM_1_.WAV"}},
        {"CON.MOV", "aux.wav", {"Harbour Film/02_Footage/CON_.MOV", "Harbour Film/03_Audio/aux_.wav"}},
    };
    // An ASSERT inside the lambda returns from that call alone: it ends the remaining cases for
    // this disk, but does not by itself return from the test.
    ImageMount::forEach([&](ImageMount::Format format, const QString& disk) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.clip.toStdString());
            Shoot s;
            s.scan.files = {file(c.clip, CardkeepFileCategory::video), file(c.sound, CardkeepFileCategory::audio)};
            CardkeepPathPreview preview({s.project, s.card, s.scan}, FolderStructurePreset::standard, std::nullopt,
                                        disk + "/Harbour Film");
            preview.resize(520, 120);
            preview.show();
            ASSERT_TRUE(waitFor([&] { return !preview.isDeciding(); }));
            EXPECT_EQ(preview.lines(), c.lines);
            // One picture is enough, so it is taken for the first case on exFAT.
            if (format == ImageMount::Format::exfat && c.clip == cases[0].clip)
                EXPECT_TRUE(preview.grab().save(screensFolder() + "/cardkeep-path-preview-exfat-names.png"));
        }
    });
}

}  // namespace kestrune::test
