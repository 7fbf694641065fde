#include "intake/FileProcessor.h"
#include "projects/PathResolver.h"
#include "support/MemorySettings.h"
#include "support/TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrune;

namespace {

// Folders and project files in a temporary folder.
class FolderTree {
public:
    QString operator/(const QString& relative) const { return m_dir.path() + u'/' + relative; }
    QString path() const { return m_dir.path(); }
    void add(const QString& entry) const {
        if (!entry.endsWith(".prproj")) {
            QDir().mkpath(*this / entry);
            return;
        }
        QDir().mkpath(QFileInfo(*this / entry).path());
        QFile file(*this / entry);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList allFolders() const {
        QStringList folders;
        QDirIterator it(path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) folders << QDir(path()).relativeFilePath(it.next());
        folders.sort();
        return folders;
    }

private:
    QTemporaryDir m_dir;
};

using Landings = QMap<AssetType, QString>;  // below the main folder

// Where each type lands in a project without folders of its own yet (mood "Happy", category "Whoosh").
const Landings kNewProject{
    {AssetType::music, "03_Audio/Mood/Happy"},   {AssetType::vo, "03_Audio/03_VO"},
    {AssetType::sfx, "04_SFX/Whoosh"},           {AssetType::footage, "Footage"},
    {AssetType::graphic, "04_Visuals/01_Graphics"}, {AssetType::motionGraphic, "04_Visuals/01_Graphics"},
    {AssetType::stockFootage, "04_Visuals/StockFootage"},
};

// The program's own structure keeps its folders: one folder numbered 04, graphics in one place.
const Landings kStandardStructure{
    {AssetType::music, "03_Audio/Mood/Happy"},         {AssetType::vo, "03_Audio/03_VO"},
    {AssetType::sfx, "03_Audio/02_SFX/Whoosh"},        {AssetType::footage, "02_Footage"},
    {AssetType::graphic, "04_Graphics"},               {AssetType::motionGraphic, "04_Graphics"},
    {AssetType::stockFootage, "02_Footage/StockFootage"},
};

Landings with(Landings landings, const Landings& changes) {
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) landings[it.key()] = it.value();
    return landings;
}

struct Layout {
    const char* label;
    QStringList entries;  // folders, and project files by their extension
    QList<QPair<QString, QString>> links;  // link, target
    QString root;
    QString project;  // below the temporary folder, or a Resolve pseudo path
    QString main;
    Landings landings;
};

const QStringList kTemplateFolders{"01_Adobe", "02_Footage", "03_Audio", "04_Graphics", "05_Subs", "98_Documents",
                                   "99_Exports"};

QStringList inJob(const QStringList& folders) {
    QStringList out;
    for (const QString& folder : folders) out.append("Projects/Job/" + folder);
    return out;
}

// Folders that were not there before and lie outside the main folder (links resolved).
QStringList madeOutside(const FolderTree& tree, const QStringList& before, const QString& main) {
    const QSet<QString> had(before.cbegin(), before.cend());
    const QString base = QFileInfo(tree.path()).canonicalFilePath();
    const QString realMain = QDir(base).relativeFilePath(QFileInfo(tree / main).canonicalFilePath());
    QStringList outside;
    for (const QString& folder : tree.allFolders())
        if (!had.contains(folder) && folder != realMain && !folder.startsWith(realMain + "/")) outside.append(folder);
    return outside;
}

}  // namespace

// Which folder is a project's own decides where every download goes: each layout below, every
// type planned and then made in turn (stock footage before footage), the decision's line, the
// editor's bin path, and that nothing is made outside the main folder.
TEST(ProjectPlacement, ADownloadLandsInsideItsOwnProjectWhateverTheLayout) {
    const QString arrow = PathResolver::kPreviewSeparator;
    const Layout layouts[] = {
        {"numbered project folders in a root",
         {"Projects/01_Alpha/Alpha.prproj", "Projects/02_Beta/Beta.prproj", "Projects/03_Gamma/Gamma.prproj"},
         {}, "Projects", "Projects/02_Beta/Beta.prproj", "Projects/02_Beta", kNewProject},
        {"a plain project beside numbered ones",
         {"Projects/01_Alpha/Alpha.prproj", "Projects/02_Beta/Beta.prproj", "Projects/02_Beta/03_Audio",
          "Projects/Delta/Delta.prproj"}, {},
         "Projects", "Projects/Delta/Delta.prproj", "Projects/Delta", kNewProject},
        {"a project named 01_Intro", {"Projects/01_Intro/Intro.prproj", "Projects/02_Outro/Outro.prproj"}, {},
         "Projects", "Projects/01_Intro/Intro.prproj", "Projects/01_Intro", kNewProject},
        {"a root that is one project", {"Work/Premiere/Film.prproj", "Work/02_Footage", "Work/03_Audio"}, {}, "Work",
         "Work/Premiere/Film.prproj", "Work", with(kNewProject, {{AssetType::footage, "02_Footage"}})},
        {"a root that is one project, with renders beside",
         {"Work/Premiere/Film.prproj", "Work/02_Footage", "Work/03_Audio", "Work/Renders"}, {}, "Work",
         "Work/Premiere/Film.prproj", "Work", with(kNewProject, {{AssetType::footage, "02_Footage"}})},
        {"the standard structure", inJob(kTemplateFolders) + QStringList{"Projects/Job/01_Adobe/Job.prproj"}, {},
         "Projects", "Projects/Job/01_Adobe/Job.prproj", "Projects/Job", kStandardStructure},
        {"a Resolve project", {"Media/Film"}, {}, "Media/Film", "/resolve-project/Film", "Media/Film", kNewProject},
        {"client and year folders",
         {"Projects/Acme/2024/Brand Video/Brand Video.prproj", "Projects/Acme/2023/Spot/Spot.prproj"}, {},
         "Projects", "Projects/Acme/2024/Brand Video/Brand Video.prproj", "Projects/Acme/2024/Brand Video",
         kNewProject},
        {"the project file in an editor folder", {"Projects/Job/Premiere/Job.prproj", "Projects/Job/03_Audio"}, {},
         "Projects", "Projects/Job/Premiere/Job.prproj", "Projects/Job", kNewProject},
        {"versions in folders of the editor folder",
         {"Projects/Job/Premiere Projects/v1/Job.prproj", "Projects/Job/Premiere Projects/v2/Job.prproj",
          "Projects/Job/03_Audio"},
         {}, "Projects", "Projects/Job/Premiere Projects/v2/Job.prproj", "Projects/Job", kNewProject},
        {"a project name holding raw", {"Projects/Acme/Crawford Wedding/Crawford.prproj"}, {}, "Projects",
         "Projects/Acme/Crawford Wedding/Crawford.prproj", "Projects/Acme/Crawford Wedding", kNewProject},
        {"a project name holding music and video", {"Projects/Band/Music Video/Music Video.prproj"}, {},
         "Projects", "Projects/Band/Music Video/Music Video.prproj", "Projects/Band/Music Video", kNewProject},
        {"a shared music folder beside a project whose file lies deeper",
         {"Projects/Acme/Summer/Summer.prproj", "Projects/Acme/Winter/Premiere/v2/Winter.prproj",
          "Projects/Acme/Music/Mood/Happy"},
         {}, "Projects", "Projects/Acme/Summer/Summer.prproj", "Projects/Acme/Summer", kNewProject},
        {"the deeper project beside the shared music folder",
         {"Projects/Acme/Summer/Summer.prproj", "Projects/Acme/Winter/Premiere/v2/Winter.prproj",
          "Projects/Acme/Music/Mood/Happy"},
         {}, "Projects", "Projects/Acme/Winter/Premiere/v2/Winter.prproj", "Projects/Acme/Winter", kNewProject},
        {"a root through a link, the project by its real path",
         {"Share/Projects/Job/Premiere/Job.prproj", "Share/Projects/Job/03_Audio", "Home"},
         {{"Home/Projects", "Share/Projects"}}, "Home/Projects", "Share/Projects/Job/Premiere/Job.prproj",
         "Share/Projects/Job", kNewProject},
        {"the root by its real path, the project through a link",
         {"Share/Projects/Job/Premiere/Job.prproj", "Share/Projects/Job/03_Audio", "Home"},
         {{"Home/Projects", "Share/Projects"}}, "Share/Projects", "Home/Projects/Job/Premiere/Job.prproj",
         "Home/Projects/Job", kNewProject},
        {"names with spaces and other scripts",
         {"Projects/Клиент Ωmega/Фильм 映画/Фильм 映画.prproj", "Projects/Клиент Ωmega/Другой/Другой.prproj"}, {},
         "Projects", "Projects/Клиент Ωmega/Фильм 映画/Фильм 映画.prproj", "Projects/Клиент Ωmega/Фильм 映画",
         kNewProject},
    };

    const PathResolver resolver([] { return DeployConfig{}; });
    test::TempHome home;
    Logger log(home.appSupport() + "/actions.log");
    ProcessingHistoryManager history(home.appSupport(), [] { return TimeStamp(0); });
    FileProcessor::Dependencies dependencies;
    dependencies.settings = std::make_shared<test::MemorySettings>();
    dependencies.moveLog = &log;
    dependencies.history = &history;
    const FileProcessor processor(std::move(dependencies));
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.label);
        FolderTree tree;
        for (const QString& entry : layout.entries) tree.add(entry);
        for (const auto& [link, target] : layout.links) ASSERT_TRUE(QFile::link(tree / target, tree / link));
        const bool pseudo = layout.project.startsWith(PathResolver::kResolveProjectPrefix);
        ProjectInfo project{QUuid::createUuid(), QFileInfo(layout.project).completeBaseName(), tree / layout.root,
                            pseudo ? layout.project : tree / layout.project, 0};
        EXPECT_EQ(PathResolver::findProjectMainFolder(project.projectPath, project.rootPath), tree / layout.main);

        const QStringList before = tree.allFolders();
        for (auto type = kAllAssetTypes.rbegin(); type != kAllAssetTypes.rend(); ++type) {
            if (*type == AssetType::unknown) continue;
            SCOPED_TRACE(rawValue(*type).toStdString());
            PlacementRequest request;
            request.project = project;
            request.assetType = *type;
            request.mood = "Happy";
            request.sfxCategory = "Whoosh";
            const QString landing = layout.landings.value(*type);
            const QStringList state = tree.allFolders();
            const auto plan = resolver.decideDestination(request, PlacementMode::plan);
            ASSERT_TRUE(plan.ok()) << plan.error().message().toStdString();
            EXPECT_EQ(tree.allFolders(), state) << "the plan makes nothing";
            const auto made = resolver.decideDestination(request, PlacementMode::create);
            ASSERT_TRUE(made.ok()) << made.error().message().toStdString();
            EXPECT_EQ(plan->folder, tree / (layout.main + "/" + landing));
            EXPECT_EQ(made->folder, plan->folder);
            EXPECT_TRUE(QFileInfo(made->folder).isDir());
            EXPECT_EQ(made->line, (QStringList{project.name} + landing.split('/')).join(arrow));
            EXPECT_EQ(processor.binPath(made->folder, project, *type), landing);
        }
        EXPECT_EQ(madeOutside(tree, before, layout.main), QStringList());
    }
}
