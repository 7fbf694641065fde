#include "cardkeep/CardkeepStructureBuilder.h"
#include "projects/PathResolver.h"

#include "CardkeepFixture.h"
#include "support/LayoutTree.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kestrune;

namespace {

// A project's surroundings, relative to a base folder (entries as test::LayoutTree reads them).
struct Layout {
    const char* label;
    QStringList entries;
    QString root;        // the download placement's root
    QString project;     // the download placement's project file
    QString cardFolder;  // the project folder the card is offloaded into
    // The card's base folders below it; photos empty: in the footage folder.
    QString footage;
    QString audio;
    QString photos;
    QStringList untouchable;  // other projects, the editor's folders, the system's: nothing lands below them
    QList<QPair<QString, QString>> links = {};  // link, target
    bool custom = false;                        // the user's own structure Camera/Sound/Design
};

DeployConfig settingsOf(const Layout& layout) {
    if (!layout.custom) return {};
    const auto node = [](const QString& name) { return FolderNode{newUuid(), name, name, {}}; };
    CustomFolderTemplate structure;
    structure.folderTree = {newUuid(), "Example", "", {node("Camera"), node("Sound"), node("Design")}};
    structure.mapping.rawFootagePath = "Camera";
    structure.mapping.musicPath = "Sound";
    structure.mapping.sfxPath = "Sound";
    structure.mapping.voPath = "Sound";
    structure.mapping.graphicsPath = "Design";
    structure.mapping.motionGraphicsPath = "Design";
    return {FolderStructurePreset::custom, structure};
}

// Each class of layout in which the card offload and the download placement once chose
// different folders of one project, or chose a folder that was not the project's to receive.
QList<Layout> layouts() {
    return {
        // The editor's caches and backups beside the project file.
        {"Premiere's previews beside the footage",
         {"P/Job/Job.prproj", "P/Job/Footage", "P/Job/Adobe Premiere Pro Audio Previews",
          "P/Job/Adobe Premiere Pro Video Previews", "P/Job/Adobe Premiere Pro Auto-Save"},
         "P", "P/Job/Job.prproj", "P/Job", "Footage", "03_Audio", "",
         {"P/Job/Adobe Premiere Pro Audio Previews", "P/Job/Adobe Premiere Pro Video Previews",
          "P/Job/Adobe Premiere Pro Auto-Save"}},
        {"Resolve's caches named with the card's words",
         {"P/Reel/Reel.drp", "P/Reel/Optimized Media Video", "P/Reel/Raw", "P/Reel/Render Cache Audio", "P/Reel/CacheClip"},
         "P", "P/Reel/Reel.drp", "P/Reel", "Raw", "03_Audio", "",
         {"P/Reel/Optimized Media Video", "P/Reel/Render Cache Audio", "P/Reel/CacheClip"}},
        {"backups and auto-saves named with the card's words",
         {"P/Job/Premiere/Job.prproj", "P/Job/Backup Footage", "P/Job/Footage", "P/Job/Auto-Save Audio", "P/Job/Sound"},
         "P", "P/Job/Premiere/Job.prproj", "P/Job", "Footage", "Sound", "",
         {"P/Job/Backup Footage", "P/Job/Auto-Save Audio", "P/Job/Premiere"}},

        // Another project inside this one.
        {"a sub-project and no footage folder yet",
         {"P/Job/Job.prproj", "P/Job/Social Videos/Social Videos.prproj"}, "P", "P/Job/Job.prproj", "P/Job",
         "Footage", "03_Audio", "", {"P/Job/Social Videos"}},
        {"a sub-project named for its footage",
         {"P/Job/Job.prproj", "P/Job/Drone Footage/Drone.prproj", "P/Job/Raw"}, "P", "P/Job/Job.prproj", "P/Job", "Raw",
         "03_Audio", "", {"P/Job/Drone Footage"}},
        {"a card offload's project and one laid out with the structure",
         {"P/Job/Job.prproj", "P/Job/Interviews Audio/.cardkeep-project.json", "P/Job/Behind The Scenes Video/02_Footage",
          "P/Job/Behind The Scenes Video/04_Graphics", "P/Job/Footage"},
         "P", "P/Job/Job.prproj", "P/Job", "Footage", "03_Audio", "",
         {"P/Job/Interviews Audio", "P/Job/Behind The Scenes Video"}},

        // The project file in editor and version folders; the project's folders where the
        // download placement finds them, deeper than its own folder.
        {"an editor folder, footage and audio in a media folder",
         {"P/Job/Premiere/Job.prproj", "P/Job/Media/Footage", "P/Job/Media/Audio"}, "P", "P/Job/Premiere/Job.prproj",
         "P/Job", "Media/Footage", "Media/Audio", "", {"P/Job/Premiere"}},
        {"version folders in an editor folder, raw footage of the shoot",
         {"P/Job/Premiere Projects/v1/Job.prproj", "P/Job/Premiere Projects/v2/Job.prproj", "P/Job/Shoot/Raw",
          "P/Job/03_Audio"},
         "P", "P/Job/Premiere Projects/v2/Job.prproj", "P/Job", "Shoot/Raw", "03_Audio", "", {"P/Job/Premiere Projects"}},
        {"dated versions in project files, numbered footage in material",
         {"P/Job/Project Files/2024-05-01/Job.prproj", "P/Job/Project Files/2024-04-20/Job.prproj",
          "P/Job/Material/01_Footage", "P/Job/Photos"},
         "P", "P/Job/Project Files/2024-05-01/Job.prproj", "P/Job", "Material/01_Footage", "03_Audio", "Photos",
         {"P/Job/Project Files"}},

        // Folders kept elsewhere (a RAID) and linked in.
        {"a linked footage folder",
         {"P/Job/Job.prproj", "RAID/Job Footage"}, "P", "P/Job/Job.prproj", "P/Job", "Footage", "03_Audio", "", {},
         {{"P/Job/Footage", "RAID/Job Footage"}}},
        {"a linked sound folder beside raw footage",
         {"P/Job/Job.prproj", "P/Job/Raw", "RAID/Job Sound"}, "P", "P/Job/Job.prproj", "P/Job", "Raw", "Sound", "", {},
         {{"P/Job/Sound", "RAID/Job Sound"}}},
        {"linked footage and photo folders of the structure",
         {"P/Job/Job.prproj", "P/Job/04_Graphics", "RAID/Shoot A", "RAID/Stills"}, "P", "P/Job/Job.prproj", "P/Job",
         "02_Footage", "03_Audio", "06_Photos", {},
         {{"P/Job/02_Footage", "RAID/Shoot A"}, {"P/Job/06_Photos", "RAID/Stills"}}},

        // What the system or a network disk fills by itself.
        {"a network share's folders named after loose clips",
         {"P/Job/Job.prproj", "P/Job/Drone Footage.mp4", "P/Job/@eaDir/Drone Footage.mp4", "P/Job/Footage"}, "P",
         "P/Job/Job.prproj", "P/Job", "Footage", "03_Audio", "", {"P/Job/Drone Footage.mp4", "P/Job/@eaDir"}},
        {"a network share's metadata and recycle bin, no footage folder yet",
         {"P/Job/Job.prproj", "file:P/Job/Drone Footage.mp4", "P/Job/@eaDir/Drone Footage.mp4", "P/Job/#recycle/Audio",
          "P/Job/#snapshot/Raw", "P/Job/Stills/@eaDir/Logo Graphics.png"},
         "P", "P/Job/Job.prproj", "P/Job", "Footage", "03_Audio", "Stills",
         {"P/Job/@eaDir", "P/Job/#recycle", "P/Job/#snapshot", "P/Job/Stills/@eaDir"}},
        {"a project at a disk's top folder",
         {"Disk/Film.prproj", "Disk/System Volume Information", "Disk/$RECYCLE.BIN/Footage", "Disk/lost+found/Raw",
          "Disk/.Trash-1000/Footage", "Disk/Audio"},
         "Disk", "Disk/Film.prproj", "Disk", "Footage", "Audio", "",
         {"Disk/System Volume Information", "Disk/$RECYCLE.BIN", "Disk/lost+found", "Disk/.Trash-1000"}},

        // A sibling laid out with the user's own structure that lost one of its folders.
        {"the user's structure, a sibling without its design folder",
         {"P/Acme/Summer/Summer.prproj", "P/Acme/Winter/Camera", "P/Acme/Winter/Sound", "P/Acme/Graphics"}, "P",
         "P/Acme/Summer/Summer.prproj", "P/Acme/Summer", "Camera", "Sound", "", {"P/Acme/Winter"}, {}, true},
        {"the user's structure, a sibling without its camera folder",
         {"P/Acme/Summer/Summer.prproj", "P/Acme/Winter/Sound", "P/Acme/Winter/Design", "P/Acme/Graphics"}, "P",
         "P/Acme/Summer/Summer.prproj", "P/Acme/Summer", "Camera", "Sound", "", {"P/Acme/Winter"}, {}, true},
        {"the user's structure kept by the project, a sibling without its sound folder",
         {"P/Acme/Summer/Summer.prproj", "P/Acme/Summer/Camera", "P/Acme/Summer/Sound", "P/Acme/Winter/Camera",
          "P/Acme/Winter/Design", "P/Acme/Graphics"},
         "P", "P/Acme/Summer/Summer.prproj", "P/Acme/Summer", "Camera", "Sound", "", {"P/Acme/Winter"}, {}, true},
    };
}

bool below(const QString& path, const QString& folder) { return path == folder || path.startsWith(folder + "/"); }

// Where the download placement files a type, whether or not that folder is there yet.
std::optional<QString> landing(const PathResolver& resolver, const ProjectInfo& project, AssetType type) {
    PlacementRequest request;
    request.project = project;
    request.assetType = type;
    const auto decision = resolver.decideDestination(request, PlacementMode::plan);
    if (!decision) return std::nullopt;
    return decision->folder;
}

}  // namespace

// Through real folders, the card offload's planner and the download placement read one project
// alike: the card's footage lands where footage downloads go and its audio where music goes (an
// audio folder), whether those folders are there or one of the writers will make them; no second
// folder of a kind the project has is planned; and nothing is planned in another project, an
// editor's folder or a system's, by either.
TEST(CardkeepProjectFolders, TheCardLandsInTheFoldersTheDownloadPlacementReads) {
    const test::ScopedTimeZone zone("UTC");
    const QList<CardkeepSourceFile> files{test::cardFile("C0001.MP4"), test::cardFile("ZOOM0001.WAV"),
                                          test::cardFile("IMG_0001.JPG")};
    CardkeepProjectConfig projectConfig;
    projectConfig.projectName = "Job";
    CardkeepCardConfig cardConfig;
    cardConfig.shootDays = {{newUuid(), 1, std::nullopt, std::nullopt}};
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(layout.label);
        test::LayoutTree tree;
        for (const QString& entry : layout.entries) tree.add(entry);
        for (const auto& [link, target] : layout.links) ASSERT_TRUE(QFile::link(tree / target, tree / link));
        const DeployConfig settings = settingsOf(layout);
        const QString card = tree / layout.cardFolder;

        const auto plan = CardkeepStructureBuilder::shared().buildStructure(
            card, test::scanOf(files), projectConfig, cardConfig, settings.folderStructurePreset,
            settings.customFolderTemplate);
        const auto& paths = plan.basePaths;
        EXPECT_EQ(paths.footagePath, layout.footage);
        EXPECT_EQ(paths.audioPath, layout.audio);
        EXPECT_EQ(paths.photoPath, layout.photos.isEmpty() ? layout.footage : layout.photos);
        EXPECT_EQ(paths.photosInFootage, layout.photos.isEmpty());

        const QStringList roots{tree / layout.root};
        const PathResolver resolver([settings] { return settings; }, [roots] { return roots; });
        const ProjectInfo project{newUuid(), QFileInfo(layout.project).completeBaseName(), tree / layout.root,
                                  tree / layout.project, 0};
        EXPECT_EQ(landing(resolver, project, AssetType::footage), card + "/" + paths.footagePath);
        // Music without a mood goes straight into the audio folder; a music folder takes no recordings.
        if (const auto audio = landing(resolver, project, AssetType::music);
            audio && !layout.custom && !QFileInfo(*audio).fileName().contains("Music"))
            EXPECT_EQ(*audio, card + "/" + paths.audioPath);

        for (const CardkeepFileMapping& mapping : plan.mappings) {
            ASSERT_FALSE(mapping.planError.has_value()) << mapping.source.fileName.toStdString();
            EXPECT_TRUE(below(mapping.destinationPath, card)) << mapping.destinationPath.toStdString();
        }
        for (AssetType type : kAllAssetTypes) {
            if (type == AssetType::unknown) continue;
            PlacementRequest request;
            request.project = project;
            request.assetType = type;
            const auto landing = resolver.decideDestination(request, PlacementMode::plan);
            ASSERT_TRUE(landing.ok()) << landing.error().message().toStdString();
            for (const QString& forbidden : layout.untouchable) {
                EXPECT_FALSE(below(landing->folder, tree / forbidden)) << rawValue(type).toStdString() << " "
                                                                       << landing->folder.toStdString();
                for (const CardkeepFileMapping& mapping : plan.mappings)
                    EXPECT_FALSE(below(mapping.destinationPath, tree / forbidden)) << mapping.destinationPath.toStdString();
            }
        }
    }
}
