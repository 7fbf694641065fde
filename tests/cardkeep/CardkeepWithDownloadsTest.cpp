#include "cardkeep/CardkeepCopyDecision.h"
#include "cardkeep/CardkeepStructureBuilder.h"
#include "projects/FolderRoles.h"
#include "projects/FolderTemplateService.h"
#include "projects/PathResolver.h"
#include "projects/TemplateDeployer.h"

#include "CardkeepFixture.h"
#include "CardkeepTransferFixture.h"
#include "support/ImageMount.h"
#include "support/PlacementRequests.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

// Named, so that the folder's batched compile keeps these apart from its other files' helpers.
namespace kestrune::two_writers {

using test::ImageMount;

namespace {

using Landings = QMap<AssetType, QString>;  // below the project folder

// The card's folders below the project folder; photos empty: in the footage folder.
struct CardFolders {
    QString footage;
    QString audio;
    QString photos;
};

// A project folder "Job" holding its project file and `folders`, and where each writer puts what.
struct Layout {
    const char* label;
    QStringList folders;
    CardFolders card;
    Landings landings;  // mood "Happy", category "Whoosh"
    QString projectFile = "Job.prproj";  // below Job: the card is offloaded into Job, the project's own folder
};

// The program's own folders where the project has none of the kind (nothing else of the layout
// names them): its audio, sound effects and visuals.
Landings newFolders(const QString& footage, const Landings& changes = {}) {
    Landings landings{
        {AssetType::music, "03_Audio/Mood/Happy"},       {AssetType::vo, "03_Audio/03_VO"},
        {AssetType::sfx, "04_SFX/Whoosh"},               {AssetType::footage, footage},
        {AssetType::graphic, "04_Visuals/01_Graphics"},  {AssetType::motionGraphic, "04_Visuals/01_Graphics"},
        {AssetType::stockFootage, "04_Visuals/StockFootage"},
    };
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) landings[it.key()] = it.value();
    return landings;
}

// Projects laid out by their users, in the order the issues were found: a numbered layout in the
// user's language; camera material under a word the placement once did not know; a name with
// words of two kinds; audio and photos below the main folder's own folders.
QList<Layout> layouts() {
    return {
        // Numbered layouts in the user's language.
        {"Dutch, numbered",
         {"01_Beeldmateriaal/Dag 1", "02_Geluid/Muziek", "02_Geluid/Voice-over", "03_Grafisch", "04_Export"},
         {"01_Beeldmateriaal", "02_Geluid", ""},
         newFolders("01_Beeldmateriaal", {{AssetType::music, "02_Geluid/Muziek/Mood/Happy"},
                                          {AssetType::vo, "02_Geluid/Voice-over"}, {AssetType::graphic, "03_Grafisch"},
                                          {AssetType::motionGraphic, "03_Grafisch"}})},
        {"German, numbered, compounds",
         {"01_Video", "02_Audio/Musik", "02_Audio/Soundeffekte", "02_Audio/Sprecher", "03_Grafik", "04_Bilder"},
         {"01_Video", "02_Audio", "04_Bilder"},
         newFolders("01_Video", {{AssetType::music, "02_Audio/Musik/Mood/Happy"}, {AssetType::vo, "02_Audio/Sprecher"},
                                 {AssetType::sfx, "02_Audio/Soundeffekte/Whoosh"}, {AssetType::graphic, "03_Grafik"},
                                 {AssetType::motionGraphic, "03_Grafik"}})},
        {"French, numbered, no folder for all sound",
         {"01_Rushes", "02_Musique", "03_Voix", "04_Effets", "05_Photos"},
         {"01_Rushes", "03_Audio", "05_Photos"},
         newFolders("01_Rushes", {{AssetType::music, "02_Musique/Mood/Happy"}, {AssetType::vo, "03_Voix"},
                                  {AssetType::sfx, "04_Effets/Whoosh"}})},
        {"Spanish, numbered, accents",
         {"01_V\u00eddeo", "02_Audio/M\u00fasica", "03_Fotos"},
         {"01_V\u00eddeo", "02_Audio", "03_Fotos"},
         newFolders("01_V\u00eddeo", {{AssetType::music, "02_Audio/M\u00fasica/Mood/Happy"},
                                      {AssetType::vo, "02_Audio/03_VO"}})},
        {"English, upper case, numbered",
         {"01_CAMERA", "02_SOUND/MUSIC", "02_SOUND/VOICE OVER", "03_GFX", "04_STILLS"},
         {"01_CAMERA", "02_SOUND", "04_STILLS"},
         newFolders("01_CAMERA", {{AssetType::music, "02_SOUND/MUSIC/Mood/Happy"}, {AssetType::vo, "02_SOUND/VOICE OVER"},
                                  {AssetType::graphic, "03_GFX"}, {AssetType::motionGraphic, "03_GFX"}})},

        // Camera material under a word the placement once did not know.
        {"Video and Audio", {"Video", "Audio"}, {"Video", "Audio", ""},
         newFolders("Video", {{AssetType::music, "Audio/Mood/Happy"}, {AssetType::vo, "Audio/03_VO"}})},
        {"Beeldmateriaal, Geluid, Foto's", {"Beeldmateriaal", "Geluid", "Foto's"}, {"Beeldmateriaal", "Geluid", "Foto's"},
         newFolders("Beeldmateriaal", {{AssetType::music, "Geluid/Mood/Happy"}, {AssetType::vo, "Geluid/03_VO"}})},
        {"01_Video, 02_Sound", {"01_Video", "02_Sound"}, {"01_Video", "02_Sound", ""},
         newFolders("01_Video", {{AssetType::music, "02_Sound/Mood/Happy"}, {AssetType::vo, "02_Sound/03_VO"}})},
        {"camera, sound and stills", {"camera", "sound", "stills"}, {"camera", "sound", "stills"},
         newFolders("camera", {{AssetType::music, "sound/Mood/Happy"}, {AssetType::vo, "sound/03_VO"}})},
        // "Recordings" is no word of the vocabulary: the program's own audio folder beside it.
        {"dailies by day, a folder of sound recordings", {"Dailies/Day 1", "Dailies/Day 2", "Audio Recordings"},
         {"Dailies", "03_Audio", ""}, newFolders("Dailies")},
        {"Dutch compounds", {"Filmmateriaal", "Achtergrondmuziek", "Geluidsopnames"}, {"Filmmateriaal", "03_Audio", ""},
         newFolders("Filmmateriaal", {{AssetType::music, "Achtergrondmuziek/Mood/Happy"}})},

        // Words of two kinds name no kind: the program's own folders instead, the same for both writers.
        {"Raw Audio and no footage folder", {"Raw Audio"}, {"Footage", "03_Audio", ""}, newFolders("Footage")},
        {"Camera Audio beside Sound Design", {"Camera Audio", "Sound Design/Whooshes"}, {"Footage", "03_Audio", ""},
         newFolders("Footage")},
        {"Music Videos and Fotomateriaal", {"Music Videos", "Fotomateriaal"}, {"Footage", "03_Audio", ""},
         newFolders("Footage")},
        {"Videoeffekte and Sounddesign", {"Videoeffekte", "Sounddesign"}, {"Footage", "03_Audio", ""},
         newFolders("Footage")},

        // Audio and photos below the main folder's own folders.
        {"media folder with footage, audio and stills", {"Edit", "Media/Footage", "Media/Audio", "Media/Stills"},
         {"Media/Footage", "Media/Audio", "Media/Stills"},
         newFolders("Media/Footage", {{AssetType::music, "Media/Audio/Mood/Happy"}, {AssetType::vo, "Media/Audio/03_VO"}})},
        {"assets folder, Dutch", {"Montage", "Assets/Beeldmateriaal", "Assets/Geluid/Muziek", "Assets/Foto's"},
         {"Assets/Beeldmateriaal", "Assets/Geluid", "Assets/Foto's"},
         newFolders("Assets/Beeldmateriaal", {{AssetType::music, "Assets/Geluid/Muziek/Mood/Happy"},
                                              {AssetType::vo, "Assets/Geluid/03_VO"}})},
        {"shoot folder by kind", {"Shoot/Camera A", "Shoot/Production Audio", "Shoot/Pictures"},
         {"Shoot/Camera A", "Shoot/Production Audio", "Shoot/Pictures"}, newFolders("Shoot/Camera A")},
        {"post folder with sound below", {"Post/Footage", "Post/Sound/Music", "Post/Sound/Dialogue", "Post/Images"},
         {"Post/Footage", "Post/Sound", "Post/Images"},
         newFolders("Post/Footage", {{AssetType::music, "Post/Sound/Music/Mood/Happy"}, {AssetType::vo, "Post/Sound/Dialogue"}})},

        // False friends beside the real folders: a known word beside or inside one the vocabulary
        // does not know names nothing.
        {"false friends beside the real folders",
         {"05_Video final", "Video Renders", "Effets visuels", "Lichteffekte", "02_Ton/Soundeffekte", "Grafik/Screenshots",
          "Slow Motion", "Promotion", "Rohmaterial/Tag 1"},
         {"Rohmaterial", "02_Ton", ""},
         newFolders("Rohmaterial", {{AssetType::music, "02_Ton/Mood/Happy"}, {AssetType::vo, "02_Ton/03_VO"},
                                    {AssetType::sfx, "02_Ton/Soundeffekte/Whoosh"}, {AssetType::graphic, "Grafik"},
                                    {AssetType::motionGraphic, "Grafik"}})},
        {"false friends in Spanish and Dutch", {"01_V\u00eddeos", "05_V\u00eddeo final", "Efectos visuales", "07_Eindvideo's",
                                                "Visuele effecten"},
         {"01_V\u00eddeos", "03_Audio", ""}, newFolders("01_V\u00eddeos")},

        // The project file in an edit folder: its own folder is the one holding the material.
        {"an edit folder beside German names", {"01_Rohmaterial", "02_Ton/Musik", "03_Grafiken", "Schnitt/Premiere"},
         {"01_Rohmaterial", "02_Ton", ""},
         newFolders("01_Rohmaterial", {{AssetType::music, "02_Ton/Musik/Mood/Happy"}, {AssetType::vo, "02_Ton/03_VO"},
                                       {AssetType::graphic, "03_Grafiken"}, {AssetType::motionGraphic, "03_Grafiken"}}),
         "Schnitt/Premiere/Job.prproj"},
        {"a post folder's project files, the photographer's stills with the clips",
         {"Post/Projects", "Media/Footage/Stills"}, {"Media/Footage", "03_Audio", "Media/Footage/Stills"},
         newFolders("Media/Footage"), "Post/Projects/Job v3.prproj"},
        {"no footage folder yet, the project file in an edit folder", {"Edit", "Kunde"}, {"Footage", "03_Audio", ""},
         newFolders("Footage"), "Edit/Job.prproj"},
    };
}

QByteArray cardBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes) c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// A camera card with a clip, a recorder's sound and a photo.
struct CameraCard {
    QTemporaryDir dir;
    QList<CardkeepSourceFile> files;

    CameraCard() {
        for (const char* name : {"C0001.MP4", "ZOOM0001.WAV", "IMG_0001.JPG"}) {
            const QString path = dir.path() + "/DCIM/" + name;
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) file.write(cardBytes(4096));
            file.close();
            files.append(test::mappingFor(path, {}).source);
        }
    }
};

// The kind a folder's own name gives, asked of each folder on the way to a landing: none may name
// a kind that cannot hold what lands there.
void expectNoOtherKindOnTheWay(const QString& landing, FolderType wanted, const QString& what) {
    for (const QString& folder : landing.split('/', Qt::SkipEmptyParts))
        if (const auto named = folder_roles::typeOfName(folder))
            EXPECT_TRUE(folder_roles::mayHold(named->type, wanted)) << what.toStdString() << " in " << landing.toStdString();
}

// The folder that receives a kind is named for a kind that holds it, every word of its name
// understood: never "05_Video final", "Effets visuels" or "Screenshots".
void expectNamedFor(const QString& folder, FolderType wanted, const QString& what) {
    const auto named = folder_roles::typeOfName(QFileInfo(folder).fileName());
    EXPECT_TRUE(named && folder_roles::mayHold(named->type, wanted)) << what.toStdString() << " in " << folder.toStdString();
}

std::optional<FolderType> kindOf(AssetType type) {
    switch (type) {
    case AssetType::music: return FolderType::music;
    case AssetType::sfx: return FolderType::sfx;
    case AssetType::vo: return FolderType::vo;
    case AssetType::footage: return FolderType::footage;
    case AssetType::graphic: return FolderType::graphics;
    case AssetType::motionGraphic: return FolderType::motionGraphics;
    case AssetType::stockFootage: return FolderType::stockFootage;
    case AssetType::unknown: break;
    }
    return std::nullopt;
}

QStringList foldersBelow(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) found.append(QDir(folder).relativeFilePath(it.next()));
    found.sort();
    return found;
}

bool under(const QString& path, const QString& folder) {
    return folder.isEmpty() || path == folder || path.startsWith(folder + "/");
}

QStringList destinations(const CardkeepStructureBuilder::Plan& plan) {
    QStringList paths;
    for (const CardkeepFileMapping& mapping : plan.mappings) paths.append(mapping.destinationPath);
    return paths;
}

struct Offload {
    CardkeepStructureBuilder::Plan plan;
    QList<CardkeepCopyDecision> decisions;
};

// The card offloaded into `job` as the wizard does it: planned, its twins looked for where the
// project keeps its material, the folders made, copied and verified.
Offload offload(const QString& job, const CameraCard& card, const DeployConfig& settings) {
    CardkeepProjectConfig projectConfig;
    projectConfig.projectName = "Job";
    CardkeepCardConfig cardConfig;
    cardConfig.shootDays = {{newUuid(), 1, std::nullopt, std::nullopt}};
    const CardkeepStructureBuilder& builder = CardkeepStructureBuilder::shared();
    Offload done;
    done.plan = builder.buildStructure(job, test::scanOf(card.files), projectConfig, cardConfig,
                                       settings.folderStructurePreset, settings.customFolderTemplate);
    builder.detectDuplicates(done.plan.mappings, job, done.plan.basePaths.materialFolders());
    done.decisions = CardkeepCopyDecider::decideRun(done.plan.mappings, true);
    QList<CardkeepFileMapping> toCopy;
    for (qsizetype i = 0; i < done.plan.mappings.size(); ++i)
        if (!done.decisions[i].isInProject()) toCopy.append(done.plan.mappings[i]);
    if (toCopy.isEmpty()) return done;
    EXPECT_TRUE(builder.createFolderStructure(job, toCopy, true));
    std::unique_ptr<CardkeepTransfer> transfer(test::runTransfer(job, toCopy));
    EXPECT_TRUE(transfer->report().has_value());
    if (transfer->report()) EXPECT_EQ(transfer->report()->successCount(), toCopy.size());
    return done;
}

// A card offload, a download of every type, the same card again, in the order a user works, in
// `base` (a folder on the disk under test).
void walkThrough(const QString& base, const Layout& layout, const CameraCard& card, bool asciiNamesOnly = false) {
    SCOPED_TRACE(layout.label);
    const auto ascii = [](const QString& name) {
        return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
    };
    if (asciiNamesOnly && !std::all_of(layout.folders.cbegin(), layout.folders.cend(), ascii)) {
        std::cout << layout.label << ": passed over, the test's FAT driver holds ASCII names only\n";
        return;
    }
    const QString job = base + "/Job";
    for (const QString& folder : layout.folders) ASSERT_TRUE(QDir().mkpath(job + "/" + folder)) << folder.toStdString();
    const QString file = job + "/" + layout.projectFile;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile projectFile(file);
    ASSERT_TRUE(projectFile.open(QIODevice::WriteOnly));
    projectFile.close();
    const QStringList before = foldersBelow(job);
    const DeployConfig settings;
    const QStringList roots{base};
    const PathResolver resolver([settings] { return settings; }, [roots] { return roots; });
    const ProjectInfo project{newUuid(), QFileInfo(file).completeBaseName(), base, file, 0};
    const auto main = resolver.mainFolder(project);
    ASSERT_TRUE(main.ok() && *main == job) << (main.ok() ? main->toStdString() : std::string());

    const Offload first = offload(job, card, settings);
    const auto& paths = first.plan.basePaths;
    EXPECT_EQ(paths.footagePath, layout.card.footage);
    EXPECT_EQ(paths.audioPath, layout.card.audio);
    EXPECT_EQ(paths.photoPath, layout.card.photos.isEmpty() ? layout.card.footage : layout.card.photos);
    expectNoOtherKindOnTheWay(paths.footagePath, FolderType::footage, "the card's clips");
    expectNoOtherKindOnTheWay(paths.audioPath, FolderType::audio, "the card's sound");
    if (paths.photoPath != paths.footagePath) {
        // Photos kept with the clips lie in the footage folder.
        const QString own = paths.photosInFootage ? paths.photoPath.mid(paths.footagePath.size() + 1) : paths.photoPath;
        expectNoOtherKindOnTheWay(own, FolderType::photos, "the card's photos");
    }
    expectNamedFor(paths.footagePath, FolderType::footage, "the card's clips");
    expectNamedFor(paths.audioPath, FolderType::audio, "the card's sound");
    if (paths.photoPath != paths.footagePath) expectNamedFor(paths.photoPath, FolderType::photos, "the card's photos");

    for (auto it = layout.landings.cbegin(); it != layout.landings.cend(); ++it) {
        SCOPED_TRACE(rawValue(it.key()).toStdString());
        const auto placed = resolver.decideDestination(
            test::placementRequest(project, it.key()), PlacementMode::create);
        ASSERT_TRUE(placed.ok()) << placed.error().message().toStdString();
        const QString landing = QDir(job).relativeFilePath(placed->folder);
        EXPECT_EQ(landing, it.value());
        EXPECT_EQ(resolver.binPathBelowMain(project, placed->folder), landing);  // the editor's bin
        EXPECT_TRUE(QFileInfo(placed->folder).isDir());
        expectNoOtherKindOnTheWay(landing, *kindOf(it.key()), rawValue(it.key()));
        // The type's own folder, below the subfolders a download is filed in.
        const auto own = resolver.findTargetFolder(project, it.key(), MusicMode::mood, std::nullopt);
        ASSERT_TRUE(own.has_value());
        expectNamedFor(QDir(job).relativeFilePath(*own), *kindOf(it.key()), rawValue(it.key()));
    }

    // The same card again: the same folders, and nothing copied a second time.
    const Offload again = offload(job, card, settings);
    EXPECT_EQ(destinations(again.plan), destinations(first.plan));
    for (const CardkeepCopyDecision& decision : again.decisions)
        EXPECT_TRUE(decision.isInProject()) << decision.path.toStdString();

    // One folder per role: a folder a download made names no kind the project or the card had a
    // folder of.
    QSet<FolderType> had;
    for (const QString& folder : before + QStringList{paths.footagePath, paths.audioPath, paths.photoPath})
        if (const auto named = folder_roles::typeOfName(QFileInfo(folder).fileName())) had.insert(named->type);
    for (const QString& folder : foldersBelow(job)) {
        if (before.contains(folder) || under(folder, paths.footagePath) || under(folder, paths.audioPath) ||
            under(folder, paths.photoPath))
            continue;
        if (const auto named = folder_roles::typeOfName(QFileInfo(folder).fileName()))
            EXPECT_FALSE(had.contains(named->type)) << "a second folder of its kind: " << folder.toStdString();
    }
}

// The disks editors use: the machine's own (ext4 here) and FAT32, exFAT and NTFS through FUSE.
// Each is a case of its own, so that each finishes well within a case's time on a busy machine.
struct DiskUnderTest {
    const char* name;
    std::optional<ImageMount::Format> format;  // none: a folder of the machine's own disk
};

void PrintTo(const DiskUnderTest& disk, std::ostream* out) { *out << disk.name; }

class CardkeepWithDownloads : public ::testing::TestWithParam<DiskUnderTest> {
protected:
    void SetUp() override {
        if (const auto format = GetParam().format) {
            m_disk.emplace(*format);
            if (m_disk->path().isEmpty()) GTEST_SKIP() << m_disk->unavailable().toStdString();
        }
    }
    // Where the case's projects go on the disk under test.
    QString base() const { return m_disk ? m_disk->path() : m_local.path(); }
    // The test's FAT driver holds ASCII names only.
    bool asciiNamesOnly() const { return GetParam().format == ImageMount::Format::fat32; }
    // Each layout in a project of its own on the disk under test.
    void walkThroughEach(const QList<Layout>& all) {
        const test::ScopedTimeZone zone("UTC");
        const CameraCard card;
        int n = 0;
        for (const Layout& layout : all) {
            const QString project = base() + QString("/p%1").arg(++n);
            ASSERT_TRUE(QDir().mkpath(project));
            walkThrough(project, layout, card, asciiNamesOnly());
        }
    }

private:
    QTemporaryDir m_local;
    std::optional<ImageMount> m_disk;
};

// A project's only folder of stock footage or of motion graphics, in the words of its user's
// language, numbered or not, in the main folder or one level down. The card has no folder of its
// own there: its clips go into the footage folder it shares with the downloads.
QList<Layout> ownStockAndMotionFolders() {
    const auto own = [](const QString& footage, const QString& stock, const QString& motion, Landings changes = {}) {
        changes[AssetType::stockFootage] = stock;
        changes[AssetType::motionGraphic] = motion;
        return newFolders(footage, changes);
    };
    return {
        {"footage, B-roll and music", {"Footage", "B-Roll", "Music"}, {"Footage", "03_Audio", ""},
         own("Footage", "B-Roll", "04_Visuals/01_Graphics", {{AssetType::music, "Music/Mood/Happy"}})},
        {"English, numbered", {"01_Footage", "02_Stock Footage", "03_Motion Graphics"}, {"01_Footage", "03_Audio", ""},
         own("01_Footage", "02_Stock Footage", "03_Motion Graphics")},
        {"shots and an animation folder, no footage folder yet", {"05_Shots", "Animation"}, {"Footage", "03_Audio", ""},
         own("Footage", "05_Shots", "Animation")},
        {"stock one level down, MOGRTs in the graphics folder", {"Media/Camera", "Media/Stock", "Graphics/MOGRT"},
         {"Media/Camera", "03_Audio", ""},
         own("Media/Camera", "Media/Stock", "Graphics/MOGRT",
             {{AssetType::graphic, "Graphics"}})},
        {"clips and motion graphics in a visuals folder", {"Footage", "Visuals/Clips", "Visuals/Motion Graphics"},
         {"Footage", "03_Audio", ""},
         own("Footage", "Visuals/Clips", "Visuals/Motion Graphics", {{AssetType::graphic, "Visuals/01_Graphics"}})},
        {"B-roll kept in the footage folder", {"Footage/B-Roll", "Footage/Day 1"}, {"Footage", "03_Audio", ""},
         own("Footage", "Footage/B-Roll", "04_Visuals/01_Graphics")},
        {"Dutch, numbered", {"01_Beeldmateriaal", "02_Geluid", "03_Stockmateriaal", "04_Animaties"},
         {"01_Beeldmateriaal", "02_Geluid", ""},
         own("01_Beeldmateriaal", "03_Stockmateriaal", "04_Animaties",
             {{AssetType::music, "02_Geluid/Mood/Happy"}, {AssetType::vo, "02_Geluid/03_VO"}})},
        {"Dutch, one level down", {"Media/Beeldmateriaal", "Media/Stock", "Vormgeving/Animatie"},
         {"Media/Beeldmateriaal", "03_Audio", ""},
         own("Media/Beeldmateriaal", "Media/Stock", "Vormgeving/Animatie", {{AssetType::graphic, "Vormgeving"}})},
        {"German, numbered", {"01_Rohmaterial", "02_Ton", "03_Stockmaterial", "04_Animationen"},
         {"01_Rohmaterial", "02_Ton", ""},
         own("01_Rohmaterial", "03_Stockmaterial", "04_Animationen",
             {{AssetType::music, "02_Ton/Mood/Happy"}, {AssetType::vo, "02_Ton/03_VO"}})},
        {"French", {"Rushes", "Son", "Stock", "Motion Design"}, {"Rushes", "Son", ""},
         own("Rushes", "Stock", "Motion Design", {{AssetType::music, "Son/Mood/Happy"}, {AssetType::vo, "Son/03_VO"}})},
        {"Spanish, numbered, accents", {"01_Metraje", "02_V\u00eddeos de stock", "03_Animaciones"},
         {"01_Metraje", "03_Audio", ""}, own("01_Metraje", "02_V\u00eddeos de stock", "03_Animaciones")},
    };
}

}  // namespace

// Both writers into one project, on the disks editors use, in the order a user works: each lands
// where the folder's words say it belongs, one folder per role, and a card offloaded again is
// found where the first offload put it.
TEST_P(CardkeepWithDownloads, BothWritersReadTheProjectsFoldersAlike) {
    walkThroughEach(layouts());
}

// Stock footage and motion graphics go into the project's own folder of their kind wherever it
// lies, as every other kind does: no second folder, and no second bin, for a kind the project has.
TEST_P(CardkeepWithDownloads, AProjectsOwnStockAndMotionGraphicsFoldersTakeTheirKind) {
    walkThroughEach(ownStockAndMotionFolders());
}

namespace {

FolderNode node(const QString& path, std::vector<FolderNode> children = {}) {
    return {newUuid(), path.section('/', -1), path, std::move(children)};
}

// A structure of the user's own, typed or learned from a sample project.
struct Structure {
    const char* label;
    std::function<CustomFolderTemplate(const QString& scratch)> make;
};

// The structure of a sample project, as the settings learn it.
CustomFolderTemplate learnedFrom(const QString& sample, const QString& projectFile, const QStringList& folders) {
    for (const QString& folder : folders) QDir().mkpath(sample + "/" + folder);
    QFile(sample + "/" + projectFile).open(QIODevice::WriteOnly);
    CustomFolderTemplate t;
    t.sourcePath = sample;
    t.folderTree = FolderTemplateService::scanFolderTree(sample);
    return t;
}

QList<Structure> structures() {
    return {
        {"typed: an edit folder and a media folder",
         [](const QString&) {
             CustomFolderTemplate t;
             t.folderTree = node("", {node("Edit"), node("Media", {node("Media/Footage"), node("Media/Audio"),
                                                                    node("Media/Stills")})});
             return t;
         }},
        {"typed: only the stock footage mapped, raw recordings below the sound",
         [](const QString&) {
             CustomFolderTemplate t;
             t.folderTree = node("", {node("01_Edit"), node("02_Stock"), node("03_Sound", {node("03_Sound/Raw Recordings")}),
                                      node("04_Graphics")});
             t.mapping.stockFootagePath = "02_Stock";
             t.mapping.graphicsPath = "04_Graphics";
             return t;
         }},
        {"typed: camera, sound and design, the camera mapped",
         [](const QString&) {
             CustomFolderTemplate t;
             t.folderTree = node("", {node("Camera"), node("Sound"), node("Design")});
             t.mapping.rawFootagePath = "Camera";
             t.mapping.musicPath = "Sound";
             t.mapping.graphicsPath = "Design";
             return t;
         }},
        {"learned: Premiere's folders beside the sample's project file",
         [](const QString& scratch) {
             return learnedFrom(scratch + "/Sample", "Sample.prproj",
                                {"Adobe Premiere Pro Video Previews", "Adobe Premiere Pro Audio Previews",
                                 "Adobe Premiere Pro Auto-Save", "Footage", "Audio/Music", "Audio/SFX", "Graphics", "v1",
                                 "@eaDir"});
         }},
        {"learned: a Dutch sample, its project file in an editor folder",
         [](const QString& scratch) {
             return learnedFrom(scratch + "/Voorbeeld", "Premiere/Voorbeeld.prproj",
                                {"Premiere/Adobe Premiere Pro Auto-Save", "Premiere/Old", "01_Beeldmateriaal",
                                 "02_Geluid/Muziek", "03_Foto's", "Render Cache Video"});
         }},
    };
}

// What no card file nor download may enter: the editor's own folders, versions, the system's.
void expectNoEditorOrSystemFolder(const QString& landing, const QString& what) {
    for (const QString& folder : landing.split('/', Qt::SkipEmptyParts))
        EXPECT_FALSE(folder_roles::isEditorCacheName(folder) || folder_roles::isEditorFolderName(folder) ||
                     folder_roles::isVersionFolderName(folder) || folder_roles::isSystemFolderName(folder))
            << what.toStdString() << " in " << landing.toStdString();
}

}  // namespace

// A new project of the user's own structure is planned as it will be read once made: the first
// offload, every download and the second offload choose the same folders, none of them the
// editor's or the system's, on every disk.
TEST_P(CardkeepWithDownloads, ANewProjectIsPlannedAsItWillBeRead) {
    const test::ScopedTimeZone zone("UTC");
    const CameraCard card;
    const QTemporaryDir scratch;
    const auto run = [&](const QString& base) {
        int n = 0;
        for (const Structure& structure : structures()) {
            SCOPED_TRACE(structure.label);
            const DeployConfig settings{FolderStructurePreset::custom,
                                        structure.make(scratch.path() + QString("/s%1").arg(++n))};
            const QString job = base + QString("/Job %1").arg(n);
            ASSERT_FALSE(QFileInfo::exists(job));

            // The first offload plans the project before it exists, then lays out its structure.
            CardkeepProjectConfig projectConfig;
            projectConfig.projectName = "Job";
            CardkeepCardConfig cardConfig;
            cardConfig.shootDays = {{newUuid(), 1, std::nullopt, std::nullopt}};
            const CardkeepStructureBuilder& builder = CardkeepStructureBuilder::shared();
            const auto planned = builder.buildStructure(job, test::scanOf(card.files), projectConfig, cardConfig,
                                                        settings.folderStructurePreset, settings.customFolderTemplate);
            ASSERT_TRUE(QDir().mkpath(job));
            ASSERT_TRUE(TemplateDeployer::deploy(job, settings));
            ASSERT_TRUE(builder.createFolderStructure(job, planned.mappings));
            std::unique_ptr<CardkeepTransfer> transfer(test::runTransfer(job, planned.mappings));
            ASSERT_TRUE(transfer->report());
            EXPECT_EQ(transfer->report()->successCount(), planned.mappings.size());
            const auto& paths = planned.basePaths;
            for (const auto& [folder, kind] : {std::pair{paths.footagePath, FolderType::footage},
                                               std::pair{paths.audioPath, FolderType::audio},
                                               std::pair{paths.photoPath, paths.photosInFootage ? FolderType::footage
                                                                                                : FolderType::photos}}) {
                expectNoOtherKindOnTheWay(folder, kind, "the card's material");
                expectNoEditorOrSystemFolder(folder, "the card's material");
            }

            // Every download into the project, read as it now stands.
            const QStringList roots{base};
            const PathResolver resolver([settings] { return settings; }, [roots] { return roots; });
            const ProjectInfo project{newUuid(), QFileInfo(job).fileName(), base, job, 0};
            for (AssetType type : kAllAssetTypes) {
                if (type == AssetType::unknown) continue;
                SCOPED_TRACE(rawValue(type).toStdString());
                const auto placed = resolver.decideDestination(
                    test::placementRequest(project, type), PlacementMode::create);
                ASSERT_TRUE(placed.ok()) << placed.error().message().toStdString();
                const QString landing = QDir(job).relativeFilePath(placed->folder);
                if (type == AssetType::footage) EXPECT_EQ(landing, paths.footagePath);
                expectNoOtherKindOnTheWay(landing, *kindOf(type), rawValue(type));
                expectNoEditorOrSystemFolder(landing, rawValue(type));
            }

            // The second offload reads the project it made, and finds its files where it put them.
            const Offload again = offload(job, card, settings);
            EXPECT_EQ(destinations(again.plan), destinations(planned));
            for (const CardkeepCopyDecision& decision : again.decisions)
                EXPECT_TRUE(decision.isInProject()) << decision.path.toStdString();
        }
    };
    run(base());
}

INSTANTIATE_TEST_SUITE_P(Disks, CardkeepWithDownloads,
                         ::testing::Values(DiskUnderTest{"ext4", std::nullopt},
                                           DiskUnderTest{"FAT32", ImageMount::Format::fat32},
                                           DiskUnderTest{"exFAT", ImageMount::Format::exfat},
                                           DiskUnderTest{"NTFS", ImageMount::Format::ntfs}),
                         [](const ::testing::TestParamInfo<DiskUnderTest>& info) { return std::string(info.param.name); });

}  // namespace kestrune::two_writers
