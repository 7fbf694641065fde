/*
 * Checks which folder a PathResolver picks for an asset of a given type, and which folders it
 * makes on the way, against real folder trees on disk. Most tests build a small tree, fill in
 * project details pointing into it, set a folder preset, ask for a destination and then compare
 * both the returned path and the folders that now exist. The resolver reads its settings through a
 * callback or a settings object, so a test can change the preset between calls. Where a call must
 * fail or only plan, the folder list is taken beforehand or written out, so that a stray folder
 * shows up as a difference.
 */
#include "FolderTreeFixture.h"
#include "core/ConfigManager.h"
#include "core/ConfigManagerSettingsSource.h"
#include "core/SystemErrorText.h"
#include "projects/PathResolver.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

using Kind = PathResolverError::Kind;

// A project file "Projects/Job/Edit.prproj" under the configured root "Projects", with the given
// folders inside Job. The main folder is Job throughout.
struct Project {
    // Job is made even when no folders are given, so the default project is a main folder holding
    // nothing but Edit.prproj. The project details are filled in last because their paths come
    // from the tree.
    explicit Project(const QStringList& jobFolders = {}) {
        tree.mkdirs({"Projects/Job"});
        for (const QString& folder : jobFolders) tree.mkdirs({"Projects/Job/" + folder});
        tree.touch("Projects/Job/Edit.prproj");
        info = {QUuid::createUuid(), "Edit", tree / "Projects", tree / "Projects/Job/Edit.prproj", 0};
    }
    // An empty argument gives the path of Job with a slash at its end, which is why tests that
    // expect the main folder itself write job("").chopped(1).
    QString job(const QString& relative) const { return tree / ("Projects/Job/" + relative); }

    FolderTree tree;
    ProjectInfo info;
};

// A resolver whose folder-template settings the test sets.
struct Resolver {
    DeployConfig settings;
    // The callback captures this and hands out settings as they are at the moment of the call, so
    // a test may change them after construction. For the same reason a Resolver has to stay where
    // it was built: the callback in a copy would still read the settings of the first object.
    PathResolver resolver{[this] { return settings; }};

    // The defaults describe a request without a label, in mood mode and with no known source, so
    // tests name only the arguments that matter to them.
    Result<TargetFolder, PathResolverError> resolve(const Project& project, AssetType type,
                                                    const QString& subfolder = {},
                                                    MusicMode mode = MusicMode::mood,
                                                    std::optional<DetectedSource> source = {}) {
        return resolver.resolveTarget(project.info, type, subfolder, mode, source);
    }
};

// The tables fill this by position, so a field added or moved here shifts the meaning of each row
// in them.
struct ResolveCase {
    const char* label;
    QStringList jobFolders;
    AssetType type;
    QString subfolder;
    MusicMode mode;
    std::optional<DetectedSource> source;
    QString expected;  // relative to the main folder Job
};

// Each case gets a fresh project, so folders made for one row cannot satisfy the next, while the
// resolver and its settings are shared. The ASSERT leaves only this helper when it fails, so the
// caller's loop still runs the remaining rows, and the trace label tells which row failed.
void expectResolves(Resolver& r, const ResolveCase& c) {
    SCOPED_TRACE(c.label);
    Project project(c.jobFolders);
    const auto result = r.resolve(project, c.type, c.subfolder, c.mode, c.source);
    ASSERT_TRUE(result.ok()) << result.error().message().toStdString();
    // Whatever its name suggests, relativePath is compared with the full path below the test tree,
    // not with a path relative to Job.
    EXPECT_EQ(result->relativePath, project.job(c.expected));
    EXPECT_EQ(result->url, QUrl::fromLocalFile(project.job(c.expected)));
    // A right path is not enough: after a successful call the folder has to exist, whether it was
    // found or made.
    EXPECT_TRUE(QFileInfo(result->relativePath).isDir());
}

// Short names keep the table rows readable. Tests that declare a local variable called genre hide
// the constant and must write MusicMode::genre.
const auto mood = MusicMode::mood;
const auto genre = MusicMode::genre;
const std::optional<DetectedSource> none;

}  // namespace

// An existing folder that fits is used under its own name, and only the missing part is created.
// Music labelled Happy with 03_Audio present gives 03_Audio/Mood/Happy, and sound effects with
// 02_SFX present stay in 02_SFX, although a new folder would have been called 04_SFX.
TEST(PathResolver, StandardPresetPlacesEachType) {
    // Two groups of rows mark boundaries. The search reaches four levels below Job, so
    // Shoot/Day/Card/05_Footage is found, while one more level, Clip, hides it and a new Footage
    // is made. The video downloader's folder goes beside a StockFootage folder inside 04_Visuals,
    // but inside a stock folder of another name such as B-Roll, and an existing downloader folder
    // elsewhere wins over both.
    const ResolveCase cases[] = {
        {"music by mood in the numbered audio folder", {"03_Audio", "04_Visuals"}, AssetType::music, "Happy",
         mood, none, "03_Audio/Mood/Happy"},
        {"music by genre", {"03_Audio"}, AssetType::music, "Rock", genre, none, "03_Audio/Genre/Rock"},
        {"music in a Dutch audio folder", {"Muziek"}, AssetType::music, "Calm", mood, none, "Muziek/Mood/Calm"},
        {"music without a label stays in the audio folder", {}, AssetType::music, "", mood, none, "03_Audio"},
        {"a label of spaces is no label", {"03_Audio"}, AssetType::music, "  ", mood, none, "03_Audio"},
        {"a label is trimmed", {"03_Audio"}, AssetType::music, " Calm ", mood, none, "03_Audio/Mood/Calm"},
        {"the editor's audio previews are no audio folder", {"Audio Previews"}, AssetType::music, "", mood, none,
         "03_Audio"},
        {"sound effect with a category", {}, AssetType::sfx, "Whoosh", mood, none, "04_SFX/Whoosh"},
        {"sound effect without a category", {"02_SFX"}, AssetType::sfx, "", mood, none, "02_SFX"},
        {"sound effects sit beside audio", {"03_Audio"}, AssetType::sfx, "Hits", mood, none, "04_SFX/Hits"},
        {"voice-over created in audio", {"03_Audio"}, AssetType::vo, "ignored", mood, none, "03_Audio/03_VO"},
        {"voice-over matched by containment", {"03_Audio/VoiceOver Takes"}, AssetType::vo, "", mood, none,
         "03_Audio/VoiceOver Takes"},
        {"two-letter name only exactly", {"03_Audio/Voodoo"}, AssetType::vo, "", mood, none, "03_Audio/03_VO"},
        {"footage created", {}, AssetType::footage, "", mood, none, "Footage"},
        {"footage in a numbered raw folder", {"02_Raw"}, AssetType::footage, "", mood, none, "02_Raw"},
        {"graphic into the graphics folder there is", {"02_Footage", "03_Audio", "04_Graphics"}, AssetType::graphic,
         "", mood, none, "04_Graphics"},
        {"motion graphic lands with graphics", {"04_Visuals/01_Graphics"}, AssetType::motionGraphic, "", mood,
         none, "04_Visuals/01_Graphics"},
        {"stock footage", {"04_Visuals"}, AssetType::stockFootage, "", mood, none, "04_Visuals/StockFootage"},
        {"stock footage of another source", {}, AssetType::stockFootage, "", mood, DetectedSource::artlist,
         "04_Visuals/StockFootage"},
        {"video downloader", {"04_Visuals"}, AssetType::stockFootage, "", mood, DetectedSource::youtube4K,
         "04_Visuals/4KYoutube downloader"},
        {"video downloader beside the program's stock folder", {"04_Visuals/StockFootage"}, AssetType::stockFootage,
         "", mood, DetectedSource::youtube4K, "04_Visuals/4KYoutube downloader"},
        {"video downloader inside the project's own stock folder", {"B-Roll"}, AssetType::stockFootage, "", mood,
         DetectedSource::youtube4K, "B-Roll/4KYoutube downloader"},
        {"video downloader's folder wherever it lies", {"Media/4KYoutube downloader", "Stock"}, AssetType::stockFootage,
         "", mood, DetectedSource::youtube4K, "Media/4KYoutube downloader"},
        {"numbered folder four levels below is found", {"Shoot/Day/Card/05_Footage"}, AssetType::footage, "",
         mood, none, "Shoot/Day/Card/05_Footage"},
        {"five levels below is not", {"Shoot/Day/Card/Clip/05_Footage"}, AssetType::footage, "", mood, none,
         "Footage"},
        {"editor folders are not searched inside", {"01_Adobe/Footage", "Auto-Save/Footage"}, AssetType::footage,
         "", mood, none, "Footage"},
    };
    // No preset is set, so the expected paths rely on the default settings meaning the standard
    // preset.
    Resolver r;
    for (const auto& c : cases) expectResolves(r, c);
}

// With a template, the mapped path replaces the search by type name, and a type without a path
// falls back to its list of names. The mood or genre level is still added below a mapped music
// path, but a sound effect that falls back loses its category: Whoosh ends in 04_SFX, not in
// 04_SFX/Whoosh.
TEST(PathResolver, CustomPresetFollowsTheMapping) {
    Resolver r;
    r.settings.folderStructurePreset = FolderStructurePreset::custom;
    CustomFolderTemplate folderTemplate;
    folderTemplate.mapping.musicPath = "Audio/Music";
    // The extra slashes are there on purpose. Split at each slash, the path leaves the pieces
    // Sound and Voice once the empty ones are dropped, so the leading slash does not turn it into
    // an absolute path.
    folderTemplate.mapping.voPath = "/Sound//Voice/";
    folderTemplate.mapping.rawFootagePath = "";  // present but empty: the footage list, not stock
    // The mapping gets no path for sound effects, graphics or motion graphics, which is what sends
    // those rows to the fallback names.
    folderTemplate.mapping.stockFootagePath = "Stock";
    r.settings.customFolderTemplate = folderTemplate;

    const ResolveCase cases[] = {
        {"music path with mood", {}, AssetType::music, "Calm", mood, none, "Audio/Music/Mood/Calm"},
        {"music path finds existing pieces", {"Audio/Music"}, AssetType::music, "", mood, none, "Audio/Music"},
        {"empty pieces dropped", {}, AssetType::vo, "", mood, none, "Sound/Voice"},
        {"no sfx path: the SFX list, no category", {}, AssetType::sfx, "Whoosh", mood, none, "04_SFX"},
        {"empty raw path falls back to the footage list", {}, AssetType::footage, "", mood, none, "Footage"},
        {"stock footage path, source unused", {}, AssetType::stockFootage, "", mood, DetectedSource::youtube4K,
         "Stock"},
        {"no graphics path", {}, AssetType::graphic, "", mood, none, "01_Graphics"},
        {"no motion graphics path", {}, AssetType::motionGraphic, "", mood, none, "02_MotionGraphics"},
    };
    for (const auto& c : cases) expectResolves(r, c);

    // The rows above only look at the returned folder. Comparing the whole tree after one call
    // also shows that no standard folder, such as 03_Audio, was made next to the mapped ones. The
    // comparison depends on order, with each parent listed before its children.
    Project project;
    ASSERT_TRUE(r.resolve(project, AssetType::music, "Calm").ok());
    EXPECT_EQ(project.tree.allFolders(),
              QStringList({"Projects", "Projects/Job", "Projects/Job/Audio", "Projects/Job/Audio/Music",
                           "Projects/Job/Audio/Music/Mood", "Projects/Job/Audio/Music/Mood/Calm"}));
}

// Uses the configuration classes in place of the callback, to show that a resolver built once
// follows a later change of the preset.
TEST(PathResolver, ReadsThePresetAtEveryCall) {
    // Each object here is built on the one before it, so this order also makes the destructors run
    // from the resolver back to the temporary home.
    TempHome home;
    ConfigManager store(home.dataHome());
    Config config = Config::defaultValue();
    config.folderStructurePreset = FolderStructurePreset::flat;
    ConfigManagerSettingsSource settings(store, config);
    const PathResolver resolver(settings);
    Project project;

    auto result = resolver.resolveTarget(project.info, AssetType::footage, "", MusicMode::mood, {});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->relativePath, project.job("").chopped(1));

    // The resolver is not rebuilt after this change. The same footage request that gave Job itself
    // under the flat preset must now give Job/Footage.
    settings.update([](Config& c) { c.folderStructurePreset = FolderStructurePreset::standard; });
    result = resolver.resolveTarget(project.info, AssetType::footage, "", MusicMode::mood, {});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->relativePath, project.job("Footage"));
}

// A missing template and an empty one differ. Without a template the custom preset acts as the
// standard one and keeps the category, giving 04_SFX/Whoosh, whereas a template with no paths
// would use the fallback names and give 04_SFX alone.
TEST(PathResolver, CustomPresetWithoutTemplateIsStandard) {
    Resolver r;
    r.settings.folderStructurePreset = FolderStructurePreset::custom;
    expectResolves(r, {"sfx", {}, AssetType::sfx, "Whoosh", mood, none, "04_SFX/Whoosh"});
}

TEST(PathResolver, FlatPresetReturnsTheMainFolderAndCreatesNothing) {
    Resolver r;
    r.settings.folderStructurePreset = FolderStructurePreset::flat;
    // An audio folder is present and a label is passed below, so a resolver that still searched or
    // added a label under the flat preset would return something other than Job.
    Project project({"03_Audio"});
    const QStringList before = project.tree.allFolders();
    for (AssetType type : kAllAssetTypes) {
        const auto result = r.resolve(project, type, "Happy");
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result->relativePath, project.job("").chopped(1));
    }
    // One comparison after the loop is enough, since a folder made for one type would still be
    // there at the end.
    EXPECT_EQ(project.tree.allFolders(), before);
}

// A name that could lead out of its parent, or that is more than one component, has to be turned
// down before the first folder is made. Otherwise a request such as music with ../../x could fail
// and still leave a new 03_Audio behind.
TEST(PathResolver, RefusesOutsideNamesBeforeCreatingAnything) {
    struct RefusedCase {
        const char* label;
        FolderStructurePreset preset;
        AssetType type;
        QString subfolder;
        // Empty means that the case sets no template at all, which the loop below relies on.
        QString musicPath;
    };
    // The mapping rows show that a path is judged piece by piece. Audio/../../x is refused for its
    // parent pieces even though it starts with a normal name, and the piece made of one space in
    // Audio/ /Music is refused too, unlike the empty pieces of a doubled slash, which are dropped.
    // A subfolder label of spaces is different again: it counts as no label.
    const RefusedCase cases[] = {
        {"climbing subfolder", FolderStructurePreset::standard, AssetType::music, "../../x", ""},
        {"two components", FolderStructurePreset::standard, AssetType::sfx, "a/b", ""},
        {"parent", FolderStructurePreset::standard, AssetType::sfx, "..", ""},
        {"dot", FolderStructurePreset::standard, AssetType::music, ".", ""},
        {"custom subfolder", FolderStructurePreset::custom, AssetType::music, "..", "Audio"},
        {"custom mapping climbing", FolderStructurePreset::custom, AssetType::music, "", "Audio/../../x"},
        {"custom mapping parent", FolderStructurePreset::custom, AssetType::music, "Calm", ".."},
        {"custom mapping spaces piece", FolderStructurePreset::custom, AssetType::music, "", "Audio/ /Music"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Resolver r;
        r.settings.folderStructurePreset = c.preset;
        if (!c.musicPath.isEmpty()) {
            CustomFolderTemplate folderTemplate;
            folderTemplate.mapping.musicPath = c.musicPath;
            r.settings.customFolderTemplate = folderTemplate;
        }
        Project project;
        // Taken after the project is built, so the list already holds Projects and Job and any
        // difference comes from the call.
        const QStringList before = project.tree.allFolders();
        const auto result = r.resolve(project, c.type, c.subfolder);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, Kind::refusedName);
        // The text itself is left open; the user must only be told something.
        EXPECT_FALSE(result.error().message().isEmpty());
        EXPECT_EQ(project.tree.allFolders(), before);
    }
}

TEST(PathResolver, NamesOfIgnoredSubfoldersAreNotChecked) {
    // Only music and sound effects use the subfolder; other types never see it.
    Resolver r;
    Project project;
    const auto result = r.resolve(project, AssetType::footage, "../x");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->relativePath, project.job("Footage"));
}

TEST(PathResolver, UnknownTypeFailsWithoutCreating) {
    for (auto preset : {FolderStructurePreset::standard, FolderStructurePreset::custom}) {
        Resolver r;
        r.settings.folderStructurePreset = preset;
        // Needed for the custom round: without a template that preset behaves as the standard one,
        // and the second round would repeat the first.
        r.settings.customFolderTemplate = CustomFolderTemplate{};
        Project project;
        const QStringList before = project.tree.allFolders();
        const auto result = r.resolve(project, AssetType::unknown, "Happy");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, Kind::unknownAssetType);
        EXPECT_EQ(project.tree.allFolders(), before);
    }
}

// A link inside the project may point outside it and still count as the project's audio folder.
// The other disk is played by a folder elsewhere in the same tree.
TEST(PathResolver, LinkedAudioFolderOnAnotherDiskStaysValid) {
    Resolver r;
    Project project;
    project.tree.mkdirs({"OtherDisk/AudioStore"});
    // QFile::link takes the existing target first and the name of the link second.
    ASSERT_TRUE(QFile::link(project.tree / "OtherDisk/AudioStore", project.job("03_Audio")));
    const auto result = r.resolve(project, AssetType::music, "Happy");
    ASSERT_TRUE(result.ok()) << result.error().message().toStdString();
    // The answer keeps the path through the link, inside Job, rather than the place the link
    // points to. The next check looks from the other side and finds the new folders in the store
    // itself.
    EXPECT_EQ(result->relativePath, project.job("03_Audio/Mood/Happy"));
    EXPECT_TRUE(project.tree.isDir("OtherDisk/AudioStore/Mood/Happy"));
}

// A plain file that has the name of a wanted folder blocks that name only. The next name of the
// type's list is tried, and the call fails once no name is left.
TEST(PathResolver, FilesInTheWay) {
    Resolver r;
    {
        Project project;
        // Footage is taken by a file, so the second name, Raw, becomes the folder.
        project.tree.touch("Projects/Job/Footage");
        const auto result = r.resolve(project, AssetType::footage);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result->relativePath, project.job("Raw"));
    }
    {
        Project project;
        // These have to be all the names tried for footage. If the list gains a name, the resolver
        // would create that folder and this case must block it as well.
        for (const char* name : {"Footage", "Raw", "Materiaal"}) project.tree.touch(QString("Projects/Job/") + name);
        const auto result = r.resolve(project, AssetType::footage);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, Kind::cannotCreateFolder);
        // The error names the first choice, not the last one tried, so the user is told about the
        // folder that would normally be made.
        EXPECT_EQ(result.error().subject, project.job("Footage"));
        // In the program's language, not the C library's.
        EXPECT_EQ(result.error().reason, systemErrorText(EEXIST));
    }
}

TEST(PathResolver, FolderCreatedByOneCallIsFoundByTheNext) {
    // Both calls use one project, unlike the table tests, so the second one meets the 04_SFX
    // folder left by the first and adds Hits beside Whoosh.
    Resolver r;
    Project project;
    ASSERT_TRUE(r.resolve(project, AssetType::sfx, "Whoosh").ok());
    const auto again = r.resolve(project, AssetType::sfx, "Hits");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->relativePath, project.job("04_SFX/Hits"));
}

// Finds the folder that holds a whole job, starting from the project file and climbing while
// bounded by the configured root. What the folders on the way are called and what they hold
// decides where it stops. For Projects/Job/Cut/Edit.prproj with 02_Footage in Job, Cut holds
// nothing telling, so the result is Job.
TEST(PathResolver, MainFolder) {
    struct MainCase {
        const char* label;
        QStringList folders;  // and other projects' files, relative to the temporary folder; the root is "Projects"
        // May also be a folder, as in the rows for ProjB and 02_Beta, where the project is a
        // directory and counts as its own main folder.
        QString projectFile;
        QString expected;
    };
    // The later rows guard against climbing too far. A parent that also holds another project is
    // normally not taken, so Clients/Premiere stays the answer for Film.prproj. When the parent
    // has the same name as the project file, as with Film/Premiere/Film.prproj, it is the job in
    // spite of the inner project Teaser.
    const MainCase cases[] = {
        {"editor folder 01_", {"Projects/Job/01_Adobe"}, "Projects/Job/01_Adobe/Edit.prproj", "Projects/Job"},
        {"editor folder by name", {"Projects/Job/Premiere Files"}, "Projects/Job/Premiere Files/Edit.prproj",
         "Projects/Job"},
        {"resolve folder in any case", {"Projects/Job/RESOLVE"}, "Projects/Job/RESOLVE/Edit.drp", "Projects/Job"},
        {"folder holding 03_Audio", {"Projects/Job/Edit/03_Audio"}, "Projects/Job/Edit/Edit.prproj",
         "Projects/Job/Edit"},
        {"numbered folder further up", {"Projects/Job/02_Footage", "Projects/Job/Cut"},
         "Projects/Job/Cut/Edit.prproj", "Projects/Job"},
        {"nothing but the edit folder: the folder holding it", {"Projects/Job/Cut"}, "Projects/Job/Cut/Edit.prproj",
         "Projects/Job"},
        {"outside the root: found by what its folders hold", {"Elsewhere/Job/01_Adobe", "Elsewhere/Job/Shoot"},
         "Elsewhere/Job/01_Adobe/Edit.prproj", "Elsewhere/Job"},
        {"a sibling whose name extends the root does not bound the climb",
         {"Projects2/Job/Edit", "Projects2/Job/Shoot", "Projects2/Other/Other.prproj"}, "Projects2/Job/Edit/Cut.prproj",
         "Projects2/Job"},
        {"a folder project is its own folder", {"Projects/ProjA/03_Audio", "Projects/ProjB"}, "Projects/ProjB",
         "Projects/ProjB"},
        {"numbered project folders are each their own", {"Projects/01_Alpha", "Projects/03_Gamma"},
         "Projects/02_Beta", "Projects/02_Beta"},
        {"a project named 01_ beside another project", {"Projects/02_Outro/Outro.prproj"},
         "Projects/01_Intro/Intro.prproj", "Projects/01_Intro"},
        {"an editor folder directly in the root: the root, named otherwise than the file, is not entered",
         {"Projects/02_Footage"}, "Projects/01_Premiere/Film.prproj", "Projects/01_Premiere"},
        {"an editor folder kept directly in a folder holding another project, named otherwise: the editor folder",
         {"Projects/Clients/Other/Premiere/Other.prproj"}, "Projects/Clients/Premiere/Film.prproj",
         "Projects/Clients/Premiere"},
        {"an editor folder kept directly in the job named like the file, beside an inner project: the job",
         {"Projects/Film/Teaser/Schnitt/Teaser.prproj"}, "Projects/Film/Premiere/Film.prproj", "Projects/Film"},
        {"a version folder in a folder holding another project: the version folder",
         {"Projects/Clients/Other/Premiere/Other.prproj"}, "Projects/Clients/v2/Film.prproj", "Projects/Clients/v2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case needs its own tree, because neighbouring folders influence the result.
        FolderTree tree;
        for (const QString& path : c.folders + QStringList{c.projectFile}) {
            // The ending decides what is made: .prproj and .drp become files, and everything else
            // becomes a folder. A case with another kind of project file needs its ending added
            // here.
            if (path.endsWith(".prproj") || path.endsWith(".drp")) tree.touch(path);
            else tree.mkdirs({path});
        }
        EXPECT_EQ(PathResolver::findProjectMainFolder(tree / c.projectFile, tree / "Projects"), tree / c.expected);
        // The same root with a slash at its end must give the same answer. Comparing paths by
        // their beginning is delicate here, since Projects2 also starts with Projects without
        // lying inside it.
        EXPECT_EQ(PathResolver::findProjectMainFolder(tree / c.projectFile, tree / "Projects/"), tree / c.expected);
    }
}

// Carries the folder-project rule of the MainFolder test through to a placement. Were Projects
// taken as the main folder, the search below it would find ProjA/03_Audio and the music would land
// in the wrong project.
TEST(PathResolver, FolderProjectIsNotFiledIntoItsNeighbour) {
    Resolver r;
    FolderTree tree({"Projects/ProjA/03_Audio", "Projects/ProjB"});
    const ProjectInfo project{QUuid::createUuid(), "ProjB", tree / "Projects", tree / "Projects/ProjB", 0};
    const auto result = r.resolver.resolveTarget(project, AssetType::music, "", MusicMode::mood, {});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->relativePath, tree / "Projects/ProjB/03_Audio");
}

TEST(PathResolver, ResolveProjectUsesItsRootWhichMustBeThere) {
    Resolver r;
    FolderTree tree;
    // The last path is not a file in the tree, so the root, here the film's own folder, is the
    // only usable place. Compare Project above, where the root is the folder that holds the jobs.
    const ProjectInfo film{QUuid::createUuid(), "Film", tree / "Media/Film", "/resolve-project/Film", 0};
    // A root that is not there is not made, nor named as a place: its disk may be unplugged.
    for (auto preset : {FolderStructurePreset::flat, FolderStructurePreset::standard}) {
        // The flat preset is included because it makes no folders and could otherwise return the
        // absent root as if it were usable.
        r.settings.folderStructurePreset = preset;
        const auto gone = r.resolver.resolveTarget(film, AssetType::vo, "", MusicMode::mood, {});
        ASSERT_FALSE(gone.ok());
        EXPECT_EQ(gone.error().kind, Kind::projectGone);
        EXPECT_EQ(tree.allFolders(), QStringList());
    }
    // The project details are unchanged; only the folder now exists. The calls below succeed, so
    // the earlier failure was not remembered.
    tree.mkdirs({"Media/Film"});
    r.settings.folderStructurePreset = FolderStructurePreset::flat;
    const auto flat = r.resolver.resolveTarget(film, AssetType::music, "", MusicMode::mood, {});
    ASSERT_TRUE(flat.ok());
    EXPECT_EQ(flat->relativePath, tree / "Media/Film");
    r.settings.folderStructurePreset = FolderStructurePreset::standard;
    const auto standard = r.resolver.resolveTarget(film, AssetType::vo, "", MusicMode::mood, {});
    ASSERT_TRUE(standard.ok());
    EXPECT_TRUE(tree.isDir("Media/Film/03_Audio/03_VO"));

    // Without a root there is no folder to place into (not the program's working folder).
    const ProjectInfo rootless{QUuid::createUuid(), "Film", "", "/resolve-project/Film", 0};
    const auto missing = r.resolver.resolveTarget(rootless, AssetType::vo, "", MusicMode::mood, {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, Kind::noProjectFolder);
    // A bare file name has no folder part and the root is empty, so it ends in the same error as
    // the project without a root.
    const ProjectInfo relative{QUuid::createUuid(), "Film", "", "Film.prproj", 0};
    const auto relativeResult = r.resolver.resolveTarget(relative, AssetType::vo, "", MusicMode::mood, {});
    ASSERT_FALSE(relativeResult.ok());
    EXPECT_EQ(relativeResult.error().kind, Kind::noProjectFolder);
}

// Planning and creating must agree. For the same request, plan mode reports the folder and the
// display line without touching the disk, and create mode then makes exactly that folder and
// reports the same line.
TEST(PathResolver, ThePlanNamesTheFoldersThePlacementMakes) {
    struct PlanCase {
        const char* label;
        PlacementRequest request;
        QString expected;  // relative to the project's folder
        // The names from the project down to the target folder, joined by arrows.
        QString line;
    };
    // Builds a request with only the type and perhaps a typed subfolder; the cases fill in labels
    // themselves, and the project follows once its tree exists.
    const auto request = [](AssetType type, std::optional<QString> subfolder = {}) {
        PlacementRequest r;
        r.assetType = type;
        r.subfolder = std::move(subfolder);
        return r;
    };
    // Both labels are given on purpose, so that the music mode has to choose. In genre mode the
    // result is 03_Audio/Genre/Rock, and Happy plays no part.
    PlacementRequest genre = request(AssetType::music);
    genre.mood = "Happy";
    genre.genre = "Rock";
    genre.musicMode = MusicMode::genre;
    // The category is present but switched off, so the file belongs in 04_SFX itself and not in
    // 04_SFX/Whooshes.
    PlacementRequest categoryOff = request(AssetType::sfx);
    categoryOff.sfxCategory = "Whooshes";
    categoryOff.useSfxSubfolders = false;
    PlacementRequest youtube = request(AssetType::stockFootage);
    youtube.source = DetectedSource::youtube4K;
    const QString arrow = QStringLiteral(" \u2192 ");
    const PlanCase cases[] = {
        {"music by genre", genre, "03_Audio/Genre/Rock", QStringList{"Empty", "03_Audio", "Genre", "Rock"}.join(arrow)},
        {"a sound effect with subfolders off", categoryOff, "04_SFX", "Empty" + arrow + "04_SFX"},
        {"voice-over", request(AssetType::vo), "03_Audio/03_VO", QStringList{"Empty", "03_Audio", "03_VO"}.join(arrow)},
        {"footage in a chosen subfolder", request(AssetType::footage, "Drone"), "Footage/Drone",
         QStringList{"Empty", "Footage", "Drone"}.join(arrow)},
        {"a graphic", request(AssetType::graphic), "04_Visuals/01_Graphics",
         QStringList{"Empty", "04_Visuals", "01_Graphics"}.join(arrow)},
        {"stock footage from the video downloader", youtube, "04_Visuals/4KYoutube downloader",
         QStringList{"Empty", "04_Visuals", "4KYoutube downloader"}.join(arrow)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Resolver r;
        FolderTree tree({"Projects/Empty"});
        // Copied because the case is constant and its project can only be filled in now that the
        // tree has a path.
        PlacementRequest request = c.request;
        request.project = {QUuid::createUuid(), "Empty", tree / "Projects", tree / "Projects/Empty", 0};
        // The plan has to come first. After a create call the folders would exist, and the check
        // below could no longer show that planning makes none.
        const auto plan = r.resolver.decideDestination(request, PlacementMode::plan);
        ASSERT_TRUE(plan.ok()) << plan.error().message().toStdString();
        EXPECT_EQ(tree.allFolders(), QStringList({"Projects", "Projects/Empty"}));  // the plan made nothing
        const auto made = r.resolver.decideDestination(request, PlacementMode::create);
        ASSERT_TRUE(made.ok()) << made.error().message().toStdString();
        EXPECT_EQ(plan->folder, tree / ("Projects/Empty/" + c.expected));
        // At planning time the folder was missing and now it is there, yet both answers must be
        // equal, so a plan shown to the user stays true when it is carried out.
        EXPECT_EQ(made->folder, plan->folder);
        EXPECT_EQ(plan->line, c.line);
        EXPECT_EQ(made->line, c.line);
    }

    // A project folder that is not there is planned into no more than it is made into.
    for (auto mode : {PlacementMode::plan, PlacementMode::create}) {
        Resolver r;
        FolderTree tree({"Projects"});
        PlacementRequest example = request(AssetType::vo);
        // Here the root does exist and only the project's own folder is missing. That is still
        // reported as a project that is gone, in both modes, and Example is not made.
        example.project = {QUuid::createUuid(), "Example", tree / "Projects", tree / "Projects/Example", 0};
        const auto decision = r.resolver.decideDestination(example, mode);
        ASSERT_FALSE(decision.ok());
        EXPECT_EQ(decision.error().kind, Kind::projectGone);
        EXPECT_EQ(tree.allFolders(), QStringList{"Projects"});
    }

    Resolver r;
    FolderTree tree({"Projects/Empty"});
    // A subfolder in a request counts for footage too, so this name is checked and refused,
    // although resolveTarget ignores the subfolder of a footage asset.
    PlacementRequest refused = request(AssetType::footage, "../Escape");
    refused.project = {QUuid::createUuid(), "Empty", tree / "Projects", tree / "Projects/Empty", 0};
    EXPECT_FALSE(r.resolver.decideDestination(refused, PlacementMode::plan).ok());
    PlacementRequest unknown = request(AssetType::unknown);
    unknown.project = refused.project;
    // Plan mode reports an unknown type as well, so the error appears before anything is carried
    // out.
    EXPECT_FALSE(r.resolver.decideDestination(unknown, PlacementMode::plan).ok());
}

TEST(PathResolver, DutchNamedFoldersGetTheFiles) {
    Resolver standard;
    // The voice-over rows separate finding from making. A VoiceOver folder that already lies below
    // Muziek is used, but a new one is not put into a folder meant for music: with only Muziek
    // there, 03_Audio/03_VO is made, and with Geluid there, the new folder goes into Geluid. Music
    // itself does accept Muziek as its audio folder.
    const ResolveCase standardCases[] = {
        {"sound effect into Geluidseffecten", {"Geluidseffecten"}, AssetType::sfx, "Whoosh", mood, none,
         "Geluidseffecten/Whoosh"},
        {"voice-over into VoiceOver below Muziek", {"Muziek/VoiceOver"}, AssetType::vo, "", mood, none,
         "Muziek/VoiceOver"},
        {"a new voice-over folder never below Muziek", {"Muziek"}, AssetType::vo, "", mood, none, "03_Audio/03_VO"},
        {"nor below Music, beside a folder for all sound", {"Music", "Geluid"}, AssetType::vo, "", mood, none,
         "Geluid/03_VO"},
    };
    for (const auto& c : standardCases) expectResolves(standard, c);

    Resolver custom;  // a template without paths: each type falls back to its names
    custom.settings.folderStructurePreset = FolderStructurePreset::custom;
    custom.settings.customFolderTemplate = CustomFolderTemplate{};
    // The label Calm is passed but not used, because the fallback names of the custom preset take
    // no label level. Under the standard preset the same folder would give Muziek/Mood/Calm.
    const ResolveCase customCases[] = {
        {"music into Muziek", {"Muziek"}, AssetType::music, "Calm", mood, none, "Muziek"},
        {"sound effect into Geluidseffecten", {"Geluidseffecten"}, AssetType::sfx, "", mood, none,
         "Geluidseffecten"},
    };
    for (const auto& c : customCases) expectResolves(custom, c);
}

// Guards the name matching against matches that are too wide. Case, separators and a number in
// front do not count, so 02_Stock-Footage is a stock-footage folder, but a word has to match
// whole: Drawings and Crawford contain the letters raw and are still no raw folder.
TEST(PathResolver, ExistingTypeFoldersAreFoundByWholeNamesOfTheirOwnType) {
    // Types whose names overlap must not take each other's folders. StockFootage contains the word
    // footage, yet footage gets a new Footage folder beside it. A number alone is weak evidence as
    // well: 03_Graphics is passed over for audio because its name belongs to another type, while
    // 03_Sound is accepted.
    const ResolveCase cases[] = {
        {"the exact name wins over an earlier wider match", {"Footage Day 2", "Footage"}, AssetType::footage, "",
         mood, none, "Footage"},
        {"a wider match of whole words", {"Footage Day 2"}, AssetType::footage, "", mood, none, "Footage Day 2"},
        {"separators and case aside", {"04_Visuals/02_Stock-Footage"}, AssetType::stockFootage, "", mood, none,
         "04_Visuals/02_Stock-Footage"},
        {"the stock-footage folder is no footage folder", {"04_Visuals/StockFootage"}, AssetType::footage, "", mood,
         none, "Footage"},
        {"nor the footage folder a stock-footage folder", {"Footage"}, AssetType::stockFootage, "", mood, none,
         "04_Visuals/StockFootage"},
        {"the motion-graphics folder is no graphics folder", {"04_Visuals/02_MotionGraphics"}, AssetType::graphic, "",
         mood, none, "04_Visuals/01_Graphics"},
        {"raw inside a word is no raw folder", {"Drawings", "Crawford"}, AssetType::footage, "", mood, none,
         "Footage"},
        {"a numbered folder of another type is no audio folder", {"03_Graphics"}, AssetType::music, "Calm", mood, none,
         "03_Audio/Mood/Calm"},
        {"a numbered folder of no type is", {"03_Sound"}, AssetType::music, "Calm", mood, none, "03_Sound/Mood/Calm"},
    };
    Resolver r;
    for (const auto& c : cases) expectResolves(r, c);
}

// Labels and typed names follow opposite rules. A mood, genre or category is turned into one
// usable folder name, so Hits/Impacts becomes Hits_Impacts, while a subfolder typed by the user is
// either taken as it is or refused, as a/b is.
TEST(PathResolver, LabelsBecomeOneFolderNameTypedNamesAreChecked) {
    struct LabelCase {
        const char* label;
        AssetType type;
        std::optional<QString> mood, genre, category, typed;
        QString expected;  // below the main folder; empty: refused
        // Folders made inside Job before the call; the default lets most rows leave it out.
        QStringList existing = {};
    };
    // The two spellings look the same on screen but differ as strings: one has é as a single
    // character, the other has e followed by a combining accent. QString comparison tells them
    // apart, so the rows below show which spelling was used.
    const QString nfcCafe = QString::fromUtf8("Caf\u00e9");
    const QString nfdCafe = QString::fromUtf8("Cafe\u0301");
    const QString longLabel = QString(100, QChar(0x00e9)) + QString(100, u'x');  // 300 bytes
    // The limit is counted in bytes, not characters. The 300 bytes lose 45 of the one-byte letters
    // at the end, which leaves 100 accented letters of two bytes and 55 letters x, exactly 255
    // bytes and no character cut in half.
    QString fitted = longLabel;
    while (fitted.toUtf8().size() > 255) fitted.chop(1);
    // Each unusable character becomes an underscore and its neighbours stay, so the spaces in Hip
    // Hop / Rap survive as Hip Hop _ Rap. The label with a NUL is joined from parts because a
    // plain string literal would end at that character. When a folder exists in the decomposed
    // spelling, a composed label uses it instead of making a twin that looks the same.
    const LabelCase cases[] = {
        {"a genre with a slash", AssetType::music, {}, "Hip Hop / Rap", {}, {}, "03_Audio/Genre/Hip Hop _ Rap"},
        {"a mood with a slash", AssetType::music, "R&B/Soul", {}, {}, {}, "03_Audio/Mood/R&B_Soul"},
        {"a category with a slash", AssetType::sfx, {}, {}, "Hits/Impacts", {}, "04_SFX/Hits_Impacts"},
        {"a label of dots", AssetType::sfx, {}, {}, "..", {}, "04_SFX/__"},
        {"a label with a NUL", AssetType::sfx, {}, {}, QString("Bo") + QChar(0) + "om", {}, "04_SFX/Bo_om"},
        {"a label with a leading dot stays visible", AssetType::sfx, {}, {}, ".Hidden", {}, "04_SFX/_Hidden"},
        {"line breaks and tabs", AssetType::music, "Calm\nNight\tTime", {}, {}, {}, "03_Audio/Mood/Calm_Night_Time"},
        {"another line separator", AssetType::music, QString("Calm") + QChar(0x2028) + "Night", {}, {}, {},
         "03_Audio/Mood/Calm_Night"},
        {"a decomposed label is made composed", AssetType::music, nfdCafe, {}, {}, {}, "03_Audio/Mood/" + nfcCafe},
        {"a composed label finds the decomposed folder", AssetType::music, nfcCafe, {}, {}, {},
         "03_Audio/Mood/" + nfdCafe, {"03_Audio/Mood/" + nfdCafe}},
        {"a long label is shortened to fit a name", AssetType::sfx, {}, {}, longLabel, {}, "04_SFX/" + fitted},
        {"a typed name with a slash is refused", AssetType::sfx, {}, {}, "Hits", "a/b", ""},
        {"a typed parent is refused", AssetType::music, "Happy", {}, {}, "..", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Resolver r;
        Project project(c.existing);
        PlacementRequest request;
        request.project = project.info;
        request.assetType = c.type;
        request.mood = c.mood;
        request.genre = c.genre;
        // The mode follows from the label the row gives; rows for sound effects get mood mode,
        // which has no bearing on them.
        request.musicMode = c.genre ? MusicMode::genre : MusicMode::mood;
        request.sfxCategory = c.category;
        // Where a row gives a typed name as well as a label, the typed name decides. A bad one is
        // an error and must not fall back to the label, so Hits with a/b is refused instead of
        // landing in 04_SFX/Hits.
        request.subfolder = c.typed;
        const QStringList before = project.tree.allFolders();
        const auto made = r.resolver.decideDestination(request, PlacementMode::create);
        // An empty expectation marks a refusal, so this table cannot describe a case that ends in
        // the main folder itself.
        if (c.expected.isEmpty()) {
            ASSERT_FALSE(made.ok());
            EXPECT_EQ(made.error().kind, Kind::refusedName);
            EXPECT_EQ(project.tree.allFolders(), before);
            continue;
        }
        ASSERT_TRUE(made.ok()) << made.error().message().toStdString();
        EXPECT_EQ(made->folder, project.job(c.expected));
        EXPECT_TRUE(QFileInfo(made->folder).isDir());
    }
}
