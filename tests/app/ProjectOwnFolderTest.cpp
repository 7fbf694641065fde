#include "AppStateFixture.h"
#include "OwnFolderFixture.h"

#include "cardkeep/CardkeepStructureBuilder.h"
#include "core/Localization.h"
#include "projects/PathResolver.h"
#include "projects/ProjectFolders.h"
#include "platform/Paths.h"
#include "support/ImageMount.h"
#include "support/LayoutTree.h"
#include "support/NoLinkMount.h"
#include "support/PlacementRequests.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <cerrno>

// Named, so that the folder's batched compile keeps these apart from its other files' helpers.
namespace kestrune::test::own_folder {

namespace {

// Where a project file lies among folders whose names say nothing of what they hold, relative to
// a folder of its own below the home folder; "Projects" is the projects folder and holds another
// project. `own` is the project's own folder, which everything that names the project names.
struct Location {
    const char* label;
    QStringList entries;  // folders, and files as LayoutTree reads them
    QString projectFile;
    QString own;
    QStringList unreadable = {};  // folders that cannot be listed
};

QList<Location> locations() {
    return {
        // Edit folders under names the vocabulary does not know, the material beside them.
        {"German: an edit folder above the editor's",
         {"Projects/Werbespot/01_Rohmaterial", "Projects/Werbespot/02_Ton/Musik", "Projects/Werbespot/03_Grafiken"},
         "Projects/Werbespot/Schnitt/Premiere/Werbespot.prproj", "Projects/Werbespot"},
        {"English: the material in folders of the client's names",
         {"Projects/Promo/Shoot Day 1", "Projects/Promo/Client Assets"}, "Projects/Promo/Edit/Premiere/Promo.prproj",
         "Projects/Promo"},
        {"Dutch: the editor's folder in a montage folder",
         {"Projects/Reclame/Opnames", "Projects/Reclame/Klant"}, "Projects/Reclame/Montage/Premiere Pro/Reclame.prproj",
         "Projects/Reclame"},
        {"French: a montage folder, the file named otherwise",
         {"Projects/Pub Été/Tournage", "Projects/Pub Été/Habillage"}, "Projects/Pub Été/Montage/Pub_v2.prproj",
         "Projects/Pub Été"},
        {"Spanish: an edit folder with versions",
         {"Projects/Anuncio/Rodaje", "Projects/Anuncio/Edición/Versiones/Anuncio_v1.prproj"},
         "Projects/Anuncio/Edición/Anuncio_v2.prproj", "Projects/Anuncio"},

        // The material one level down, the project file in version trees.
        {"the material one level down", {"Projects/Spot9/Media/Footage"}, "Projects/Spot9/Edit/Spot9.prproj",
         "Projects/Spot9"},
        {"dated versions below an edit and a post folder",
         {"Projects/Reel4/Assets/Footage", "Projects/Reel4/Post/01_Edit/Premiere/2024-04-20/Reel4.prproj"},
         "Projects/Reel4/Post/01_Edit/Premiere/2024-05-01/Reel4.prproj", "Projects/Reel4"},
        {"a post folder's project files", {"Projects/Seven/Media/Footage"}, "Projects/Seven/Post/Projects/Seven v3.prproj",
         "Projects/Seven"},

        // A new project: nothing yet but its edit folder.
        {"a new project with only its edit folder", {}, "Projects/Neu/Schnitt/Neu.prproj", "Projects/Neu"},
        {"a new project whose file is named otherwise", {}, "Projects/Film/Edit/Reel.prproj", "Projects/Film"},

        // A client's folder, with the client's other projects and alone.
        {"a client's folder beside another project and the client's music",
         {"Projects/Acme/Teaser/Teaser.prproj", "Projects/Acme/Music"}, "Projects/Acme/Spot/Spot.prproj",
         "Projects/Acme/Spot"},
        {"alone in a client's folder", {}, "Projects/Acme/Spot/Premiere/Spot.prproj", "Projects/Acme/Spot"},

        // Folders that cannot be read, which may be another project's.
        {"a colleague's unreadable project beside the client's music",
         {"Projects/Acme/Teaser", "Projects/Acme/Music/Mood/Happy"}, "Projects/Acme/Spot/Spot.prproj",
         "Projects/Acme/Spot", {"Projects/Acme/Teaser"}},
        {"an unreadable folder beside the editor folder inside the project",
         {"Projects/Job/Locked", "Projects/Job/Music"}, "Projects/Job/Premiere/Job.prproj", "Projects/Job",
         {"Projects/Job/Locked"}},
        {"an unreadable level above the project",
         {}, "Projects/Acme/Spot/Premiere/Spot.prproj", "Projects/Acme/Spot", {"Projects/Acme"}},
    };
}

// A project file among folders that hold no other project, unless the row is about one: relative to
// a base folder (a folder of the home, or the top of a disk), with the folder a user may have made
// the projects folder ("" is the base itself).
struct Surroundings {
    QString label;
    QStringList entries;
    QString projectFile;
    QString own;
    QString projectsFolder;
    QStringList unreadable = {};
};

// Where editors put a project's edit folder, in the five languages, the editors' names and the
// versions kept in it.
const char* const kEditFolders[] = {
    "Edit", "Edits", "Editing", "Editorial", "Cut", "Cuts", "Offline", "Online", "Post", "Post Production",
    "Postproduction", "Post-Production", "Postprod", "Schnitt", "Schnitte", "Montage", "Postproduktion",
    "Nachbearbeitung", "Montages", "Montaje", "Montajes", "Edici\u00f3n", "Ediciones", "Postproducci\u00f3n",
    "Bewerking", "Bewerkingen", "Nabewerking", "Postproductie", "Avid", "Media Composer", "Final Cut",
    "Final Cut Pro", "FCP", "FCPX", "Prproj", "Edit v2", "Schnitt_02",
};

QList<Surroundings> newProjects() {
    QList<Surroundings> rows = {
        // New projects, only the file or only an edit folder, in a client's folder beside the
        // client's own things, in the five languages.
        {"English: beside the client's invoices", {"Work/Acme/Invoices"}, "Work/Acme/Crawford Wedding/Crawford.prproj",
         "Work/Acme/Crawford Wedding", "Work"},
        {"English: an edit folder beside the band's contracts", {"Work/Band/Contracts"},
         "Work/Band/Music Video/Edit/MV.prproj", "Work/Band/Music Video", "Work"},
        {"English: beside the client's logos, fonts and guide",
         {"Work/Acme/Logos", "Work/Acme/Brand Fonts", "file:Work/Acme/Brand Guide.pdf"}, "Work/Acme/Spot/Spot.prproj",
         "Work/Acme/Spot", "Work"},
        {"German: a Schnitt folder beside invoices and contracts",
         {"Arbeit/Kunde/Rechnungen", "Arbeit/Kunde/Vertr\u00e4ge"}, "Arbeit/Kunde/Imagefilm/Schnitt/Film_v2.prproj",
         "Arbeit/Kunde/Imagefilm", "Arbeit"},
        {"French: a montage folder beside the client's shared music",
         {"Travail/Client/Factures", "file:Travail/Client/Musique/G\u00e9n\u00e9rique.wav"},
         "Travail/Client/Pub TV/Montage/Pub.prproj", "Travail/Client/Pub TV", "Travail"},
        {"Spanish: beside contracts and logos", {"Trabajo/Cliente/Contratos", "Trabajo/Cliente/Logos"},
         "Trabajo/Cliente/Anuncio/Anuncio_v1.prproj", "Trabajo/Cliente/Anuncio", "Trabajo"},
        {"Dutch: a bewerking folder beside invoices and shared music", {"Werk/Klant/Facturen", "Werk/Klant/Muziek"},
         "Werk/Klant/Bedrijfsfilm/Bewerking/Film.prproj", "Werk/Klant/Bedrijfsfilm", "Werk"},

        // In a year's folder, and a year's folder directly in the projects folder.
        {"in a client's year folder", {"Work/Acme/Invoices"}, "Work/Acme/2024/Brand Video/Brand.prproj",
         "Work/Acme/2024/Brand Video", "Work"},
        {"an edit folder in a year folder", {}, "Work/2025/Client Spot/Edit/Spot_v3.prproj", "Work/2025/Client Spot",
         "Work"},
        {"a year folder holding only an editor's folder", {}, "Projects/2025/Premiere/Reel.prproj", "Projects/2025",
         "Projects"},

        // Alone in a client's folder.
        {"an editor's folder alone in a client's folder", {},
         "Work/Northwind/Spring Campaign/Premiere/Campaign_Edit.prproj", "Work/Northwind/Spring Campaign", "Work"},
        {"only the file, alone in a client's folder", {}, "Clients/Solo/Teaser/Teaser.prproj", "Clients/Solo/Teaser",
         "Clients"},

        // On a disk of its own, beside other things.
        {"on a disk beside backups and photos", {"Backups", "file:Photos 2023/IMG_0001.jpg"}, "Brand Video/Brand.prproj",
         "Brand Video", ""},
        {"an edit folder on a disk beside an archive", {"Camera Archive"}, "Launch/Edit/Launch_v1.prproj", "Launch", ""},

        // Inside another project's footage folder.
        {"inside another project's footage folder", {"Projects/Big/Edit/Big.prproj", "file:Projects/Big/Footage/A001.mov"},
         "Projects/Big/Footage/BTS/BTS.prproj", "Projects/Big/Footage/BTS", "Projects"},
        {"German: inside another project's Rohmaterial", {"Projects/Doku/Premiere/Doku.prproj", "Projects/Doku/Rohmaterial/Interviews"},
         "Projects/Doku/Rohmaterial/Making-of/Schnitt/MO.prproj", "Projects/Doku/Rohmaterial/Making-of", "Projects"},

        // Named after the client, beside another job of the client's.
        {"named after the client beside another job",
         {"Work/Contoso/Winter/Edit/Winter.prproj", "Work/Contoso/Winter/Footage", "Work/Contoso/Winter/Music"},
         "Work/Contoso/Spring/Edit/Contoso_v3.prproj", "Work/Contoso/Spring", "Work"},

        // The evidence: a folder named like the project file above, or its name. A job kept twice
        // over files into the inner one, deliberately lower: the outer may be a show's.
        {"a folder named like the file in one so named", {}, "Shows/Job/Job/Job.prproj", "Shows/Job/Job", "Shows"},
        {"an edit word that is the project's name", {}, "Shows/W3/Cut/Premiere/Cut.prproj", "Shows/W3/Cut", "Shows"},

        // Material one level down, folders that cannot be read inside the project and beside it.
        {"material one level down, an unreadable camera folder in it", {"Job/Media/Footage/Cam B"}, "Job/Edit/Reel.prproj",
         "Job", "", {"Job/Media/Footage/Cam B"}},
        {"an unreadable folder inside the project", {"Job/Footage", "Job/Colleague"}, "Job/Premiere/Spot_v2.prproj", "Job",
         "", {"Job/Colleague"}},
        {"an unreadable folder beside the project", {"Work/Acme/Locked", "Work/Acme/Invoices"},
         "Work/Acme/Teaser/Premiere/Cut.prproj", "Work/Acme/Teaser", "Work", {"Work/Acme/Locked"}},
    };
    // An edit folder of each name, the project's material beside it and a colleague's folder it
    // cannot read: the folder holding it is the project's.
    for (const char* name : kEditFolders) {
        const QString edit = QString::fromUtf8(name);
        rows.append({"an edit folder named " + edit, {"Spot/Footage", "Spot/Colleague"}, "Spot/" + edit + "/Reel_v2.prproj",
                     "Spot", "", {"Spot/Colleague"}});
    }
    // Versions kept without a number: only in the job named like the file are they the job's, as
    // "Old" is; elsewhere they may be a job's own folder.
    for (const char* name : {"Revisions", "Iterations", "Versionen", "Old", "Archive"}) {
        const QString versions = QString::fromUtf8(name);
        rows.append({"older versions named " + versions + " in the job named like the file", {"Reel/Footage"},
                     "Reel/" + versions + "/Reel_v2.prproj", "Reel", ""});
        rows.append({"older versions named " + versions + " in a job named otherwise", {"Spot/Footage"},
                     "Spot/" + versions + "/Reel_v2.prproj", "Spot/" + versions, "Spot"});
    }
    return rows;
}

// Layouts where the climb once passed folders on evidence that does not hold: another job whose
// file differs only by a number, dated jobs in a folder of projects, a project kept in a dated
// folder, a file named after its client, edit folders named with the editors' own words.
QList<Surroundings> jobsBesideJobs() {
    return {
        {"English: this year's gala beside last year's",
         {"Events/Gala/2025/Edit/Gala 2025.prproj", "Events/Gala/2025/Footage", "Events/Gala/2025/Music"},
         "Events/Gala/2026/Edit/Gala 2026.prproj", "Events/Gala/2026", "Events"},
        {"English: job numbers", {"Clients/Acme/Job 0141/Acme 0141.prproj", "Clients/Acme/Job 0141/Footage"},
         "Clients/Acme/Job 0142/Acme 0142.prproj", "Clients/Acme/Job 0142", "Clients"},
        {"English: episodes", {"Shows/Harbour Life/Ep 01/Harbour Life 01.prproj", "Shows/Harbour Life/Ep 01/Footage"},
         "Shows/Harbour Life/Ep 02/Harbour Life 02.prproj", "Shows/Harbour Life/Ep 02", "Shows"},
        {"French: episodes",
         {"S\u00e9ries/Le Quartier/\u00c9pisode 11/Montage/Le Quartier 11.prproj",
          "S\u00e9ries/Le Quartier/\u00c9pisode 11/Rushes"},
         "S\u00e9ries/Le Quartier/\u00c9pisode 12/Montage/Le Quartier 12.prproj", "S\u00e9ries/Le Quartier/\u00c9pisode 12",
         "S\u00e9ries"},
        {"Spanish: a yearly fair", {"Trabajo/Feria/2025/Montaje/Feria 2025.prproj", "Trabajo/Feria/2025/Brutos"},
         "Trabajo/Feria/2026/Montaje/Feria 2026.prproj", "Trabajo/Feria/2026", "Trabajo"},
        {"German: an agency's campaigns for one client",
         {"Agentur/Lichtblick/Winterkampagne/Schnitt/Lichtblick_v3.prproj", "Agentur/Lichtblick/Winterkampagne/Rohmaterial"},
         "Agentur/Lichtblick/Sommerkampagne/Schnitt/Lichtblick_v4.prproj", "Agentur/Lichtblick/Sommerkampagne", "Agentur"},
        {"Dutch: a client's jobs", {"Werk/Bakker/Winter/Bewerking/Bakker_v2.prproj", "Werk/Bakker/Winter/Beeld"},
         "Werk/Bakker/Zomer/Bewerking/Bakker_v3.prproj", "Werk/Bakker/Zomer", "Werk"},

        {"English: a dated job in Projects beside another",
         {"Work/Invoices", "Work/Projects/2026-03-07/Edit/Birthday.prproj", "Work/Projects/2026-03-07/Footage"},
         "Work/Projects/2026-03-14/Edit/Wedding.prproj", "Work/Projects/2026-03-14", "Work/Projects"},
        {"German: the first dated job in Projekte", {"Arbeit/Rechnungen"},
         "Arbeit/Projekte/2026-03-14/Schnitt/Hochzeit.prproj", "Arbeit/Projekte/2026-03-14", "Arbeit/Projekte"},
        {"Spanish: dated jobs in Proyectos", {"Trabajo/Proyectos/2026-03-07/Boda.prproj"},
         "Trabajo/Proyectos/2026-03-14/Montaje/Bautizo.prproj", "Trabajo/Proyectos/2026-03-14", "Trabajo/Proyectos"},
        {"Dutch: a dated job in Projecten, European dates", {"Werk/Projecten/07.03.2026/Bewerking/Verjaardag.prproj"},
         "Werk/Projecten/14.03.2026/Bewerking/Bruiloft.prproj", "Werk/Projecten/14.03.2026", "Werk/Projecten"},

        {"English: a weekly show",
         {"Shows/Morning Show/2026-12-04/Morning Show 2026-12-04.prproj", "Shows/Morning Show/2026-12-04/Footage"},
         "Shows/Morning Show/2026-12-11/Morning Show 2026-12-11.prproj", "Shows/Morning Show/2026-12-11", "Shows"},
        {"German: a magazine's issues named otherwise",
         {"Sendungen/Magazin/2026-12-04/Ausgabe 48.prproj", "Sendungen/Magazin/2026-12-04/Rohmaterial"},
         "Sendungen/Magazin/2026-12-11/Ausgabe 49.prproj", "Sendungen/Magazin/2026-12-11", "Sendungen"},
        {"French: the first week of a show", {}, "\u00c9missions/Le Direct/2026-12-11/Le Direct 2026-12-11.prproj",
         "\u00c9missions/Le Direct/2026-12-11", "\u00c9missions"},
        {"English: a month in a year", {"Work/2026/2026-02/Teaser.prproj"}, "Work/2026/2026-01/Kickoff.prproj",
         "Work/2026/2026-01", "Work"},
        {"Dutch: a month alone in a year", {}, "Werk/2026/2026-01/Kickoff.prproj", "Werk/2026/2026-01", "Werk"},
        {"English: named after its client, beside the client's archive", {"Clients/Orion/Archive", "Clients/Orion/Invoices"},
         "Clients/Orion/Spot 2026/Edit/Orion.prproj", "Clients/Orion/Spot 2026", "Clients"},

        {"English: a timeline folder", {"Projects/Job/Footage", "Projects/Job/Music"}, "Projects/Job/Timeline/Reel_v2.prproj",
         "Projects/Job", "Projects"},
        {"English: sequences", {"Projects/Job/Footage"}, "Projects/Job/Sequences/Reel.prproj", "Projects/Job", "Projects"},
        {"English: an assembly", {"Projects/Job/Music"}, "Projects/Job/Assembly/Reel.prproj", "Projects/Job", "Projects"},
        {"English: an edit folder with a version", {"Projects/Job/Footage"}, "Projects/Job/Edit v2/Reel.prproj",
         "Projects/Job", "Projects"},
        // The name and an edit word can be the job: deliberately lower, shown on the line.
        {"English: an edit folder joined to the name", {"Projects/Spot/Footage"}, "Projects/Spot/Spot_Edit/Spot.prproj",
         "Projects/Spot/Spot_Edit", "Projects"},
        {"German: Sequenzen and Schnitt_02", {"Projekte/Messe/Rohmaterial"}, "Projekte/Messe/Schnitt_02/Sequenzen/Messe.prproj",
         "Projekte/Messe", "Projekte"},
        {"French: s\u00e9quences", {"Projets/Clip/Rushes"}, "Projets/Clip/S\u00e9quences/Clip_v2.prproj", "Projets/Clip",
         "Projets"},
        {"Spanish: secuencias", {"Proyectos/Anuncio/Brutos"}, "Proyectos/Anuncio/Secuencias/Anuncio.prproj",
         "Proyectos/Anuncio", "Proyectos"},
        {"Dutch: tijdlijnen", {"Projecten/Film/Beeld"}, "Projecten/Film/Tijdlijnen/Film.prproj", "Projecten/Film",
         "Projecten"},
    };
}

// The disk, with some folders that cannot be listed: as root, no folder is unreadable otherwise.
class WithUnreadable : public FolderSource {
public:
    explicit WithUnreadable(QSet<QString> unreadable) : m_unreadable(std::move(unreadable)) {}
    std::optional<FolderListing> list(const QString& folder) const override {
        if (m_unreadable.contains(folder)) return FolderListing{{}, {}, {}, false, EACCES};
        return m_disk.list(folder);
    }
    QString realPath(const QString& path) const override { return m_disk.realPath(path); }
    FileSystemKind fileSystem(const QString& folder) const override { return m_disk.fileSystem(folder); }
    bool isMountPoint(const QString& folder) const override { return m_disk.isMountPoint(folder); }

private:
    DiskFolderSource m_disk;
    QSet<QString> m_unreadable;
};

QString parentOf(const QString& path) { return QFileInfo(path).path(); }

const auto& kEveryType = kEveryDownloadType;

// Laid out below `base`, then read as every reader reads it: the projects folder the program adds
// for the editor's report, the open project the card wizard marks, the queue's lines and the card's
// plan name the project's own folder; filed for real, every folder made lies inside it.
void expectTheOwnFolder(const QString& base, const Surroundings& row, bool withProjectsFolder, const QString& home) {
    SCOPED_TRACE(row.label.toStdString() + (withProjectsFolder ? ", a projects folder" : ", no projects folder"));
    for (const QString& entry : row.entries + QStringList{row.projectFile}) {
        const QString path = base + "/" + entryPath(entry);
        if (isFileEntry(entry)) writeFile(path, "x");
        else ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
    }
    QSet<QString> unreadable;
    for (const QString& folder : row.unreadable) unreadable.insert(base + "/" + folder);
    const auto source = std::make_shared<WithUnreadable>(unreadable);
    const QStringList roots =
        withProjectsFolder ? QStringList{QDir::cleanPath(base + "/" + row.projectsFolder)} : QStringList{};
    const PathResolver resolver([] { return DeployConfig{}; }, [roots] { return roots; },
                                PathResolver::FolderReading{source, home});
    const QString file = base + "/" + row.projectFile;
    const QString own = QDir::cleanPath(base + "/" + row.own);

    const QString added = ProjectFolders::rootForProjectFile(file, home, source);
    EXPECT_EQ(added, parentOf(own));
    const ProjectInfo project{newUuid(), QFileInfo(file).completeBaseName(), roots.value(0, added), file, 0};
    const auto marked = resolver.mainFolder(project);
    ASSERT_TRUE(marked.ok()) << marked.error().message().toStdString();
    EXPECT_EQ(*marked, own);
    expectLinesInside(resolver, project, own);

    const auto plan = cardPlan(own);
    const auto footage = resolver.decideDestination(placementRequest(project, AssetType::footage), PlacementMode::plan);
    ASSERT_TRUE(footage.ok());
    EXPECT_EQ(plan.basePaths.footagePath, QDir(own).relativeFilePath(footage->folder));
    for (const CardkeepFileMapping& mapping : plan.mappings)
        EXPECT_TRUE(mapping.destinationPath.startsWith(own + "/")) << mapping.destinationPath.toStdString();

    const QSet<QString> before = foldersBelow(base);
    for (AssetType type : kEveryType) {
        const auto filed = resolver.decideDestination(placementRequest(project, type), PlacementMode::create);
        EXPECT_TRUE(filed.ok()) << rawValue(type).toStdString();
    }
    for (const QString& made : foldersBelow(base) - before)
        EXPECT_TRUE(made.startsWith(own + "/")) << made.toStdString() << " made outside " << own.toStdString();
}

class ProjectOwnFolder : public AppStateFixture {
protected:
    QString base(int row) const { return m_home.path() + QString("/r%1").arg(row); }

    // Every location laid out in a folder of its own, each projects folder holding another project.
    void layOut() {
        const QList<Location> rows = locations();
        for (int i = 0; i < rows.size(); ++i) {
            for (const QString& entry : rows[i].entries + QStringList{rows[i].projectFile, "Projects/Other/Other.prproj"}) {
                const QString path = base(i) + "/" + entryPath(entry);
                if (isFileEntry(entry)) writeFile(path, "project");
                else ASSERT_TRUE(QDir().mkpath(path));
            }
        }
    }

    QStringList projectsFolders() const {
        QStringList folders;
        for (int i = 0; i < locations().size(); ++i) folders.append(base(i) + "/Projects");
        return folders;
    }

    void followTheReports(bool withProjectsFolder);
    void looseProjectFiles(bool withProjectsFolder);

    // The editor reports the project as open, as its panel does.
    void report(const QString& file) {
        ASSERT_EQ(premiereHeartbeat(file), 200);
        ASSERT_TRUE(waitFor([&] {
            return m_state->activeProject() && m_state->activeProject()->projectPath == file;
        }));
    }
};

// Through the reading, every location with and without a projects folder, unreadable folders
// included: the projects folder a report adds, the open project the card wizard marks, the queue's
// line and the card's folders all name the project's own folder.
TEST_F(ProjectOwnFolder, EveryReaderNamesTheProjectsOwnFolder) {
    layOut();
    const QList<Location> rows = locations();
    for (bool withProjectsFolder : {true, false}) {
        for (int i = 0; i < rows.size(); ++i) {
            const Location& row = rows[i];
            SCOPED_TRACE(std::string(row.label) + (withProjectsFolder ? ", a projects folder" : ", no projects folder"));
            QSet<QString> unreadable;
            for (const QString& folder : row.unreadable) unreadable.insert(base(i) + "/" + folder);
            const auto source = std::make_shared<WithUnreadable>(unreadable);
            const QStringList roots = withProjectsFolder ? QStringList{base(i) + "/Projects"} : QStringList{};
            const PathResolver resolver([] { return DeployConfig{}; }, [roots] { return roots; },
                                        PathResolver::FolderReading{source, m_home.path()});
            const QString file = base(i) + "/" + row.projectFile;
            const QString own = base(i) + "/" + row.own;

            // The projects folder the program adds for the report, and the project it records.
            const QString added = ProjectFolders::rootForProjectFile(file, m_home.path(), source);
            EXPECT_EQ(added, parentOf(own));
            const ProjectInfo project{newUuid(), QFileInfo(file).completeBaseName(), added, file, 0};
            // The open project the card wizard marks.
            const auto marked = resolver.mainFolder(project);
            ASSERT_TRUE(marked.ok()) << marked.error().message().toStdString();
            EXPECT_EQ(*marked, own);
            expectLinesInside(resolver, project, own);
            // The card offloaded into the marked folder finds its footage where the downloads put it.
            const auto card = resolver.materialFolders({newUuid(), QFileInfo(own).fileName(), own, own, 0});
            const auto footage = resolver.decideDestination(placementRequest(project, AssetType::footage), PlacementMode::plan);
            ASSERT_TRUE(card.ok() && footage.ok());
            EXPECT_EQ(card->footage ? *card->footage : card->newFootage.value_or("(none)"),
                      QDir(own).relativeFilePath(footage->folder));
        }
    }
}

// On the disk, as the program runs: the editor's report adds the folder above the project's own
// folder as a projects folder (none when one holds it), and the project it records is placed, shown
// on the queue's line and offloaded into its own folder.
void ProjectOwnFolder::followTheReports(bool withProjectsFolder) {
    layOut();
    Config config = Config::defaultValue();
    config.projectRoots = withProjectsFolder ? projectsFolders() : QStringList{};
    storeConfig(config);
    startState();
    const QList<Location> rows = locations();
    for (int i = 0; i < rows.size(); ++i) {
        const Location& row = rows[i];
        if (!row.unreadable.isEmpty()) continue;  // the disk reads every folder
        SCOPED_TRACE(row.label);
        const QString file = base(i) + "/" + row.projectFile;
        const QString own = base(i) + "/" + row.own;
        QStringList expectedRoots = m_state->config().projectRoots;
        if (!withProjectsFolder) expectedRoots.append(parentOf(own));
        report(file);
        EXPECT_EQ(m_state->config().projectRoots, expectedRoots);

        const ProjectInfo project = *m_state->activeProject();
        const PathResolver& resolver = m_state->pathResolver();
        const auto marked = resolver.mainFolder(project);
        ASSERT_TRUE(marked.ok()) << marked.error().message().toStdString();
        EXPECT_EQ(*marked, own);
        expectLinesInside(resolver, project, own);

        CardkeepSourceFile clip;
        clip.id = newUuid();
        clip.relativePath = "/card/DCIM/C0001.MP4";
        clip.fileName = "C0001.MP4";
        clip.fileExtension = "MP4";
        clip.category = CardkeepFileCategory::video;
        clip.fileSize = 10;
        CardkeepScanResult scan;
        scan.files = {clip};
        CardkeepProjectConfig projectConfig;
        projectConfig.projectName = project.name;
        CardkeepCardConfig cardConfig;
        cardConfig.shootDays = {{newUuid(), 1, std::nullopt, std::nullopt}};
        const auto plan = CardkeepStructureBuilder::shared().buildStructure(*marked, scan, projectConfig, cardConfig,
                                                                           FolderStructurePreset::standard, std::nullopt);
        const auto footage = resolver.decideDestination(placementRequest(project, AssetType::footage), PlacementMode::plan);
        ASSERT_TRUE(footage.ok());
        EXPECT_EQ(plan.basePaths.footagePath, QDir(own).relativeFilePath(footage->folder));
        for (const CardkeepFileMapping& mapping : plan.mappings)
            EXPECT_TRUE(mapping.destinationPath.startsWith(own + "/")) << mapping.destinationPath.toStdString();
    }
}

// The user's own folders hold far more than projects: a new project's file alone in its folder in
// them never makes the whole folder the project's.
TEST_F(ProjectOwnFolder, TheClimbStopsBelowTheUsersOwnFolders) {
    for (const QString& folder : {m_home.documents(), m_home.downloads()}) {
        const QString file = writeFile(folder + "/Launch Film/Edit.prproj", "project");
        ASSERT_TRUE(QDir().mkpath(folder + "/Invoices"));
        const auto disk = std::make_shared<DiskFolderSource>();
        EXPECT_EQ(ProjectFolders::ownFolderOfProjectFile(file, {}, m_home.path(), disk), folder + "/Launch Film");
        EXPECT_EQ(ProjectFolders::rootForProjectFile(file, m_home.path(), disk), QString())
            << "a user's folder is never added as a projects folder";
    }
}

// The folders the program watches are bounds as the user's folders are (Public and Templates among
// them): a project file loose in one has no folder of its own, a job in one owns its folder, and
// neither the watched folder nor a folder above it is ever added or offered as a projects folder.
TEST_F(ProjectOwnFolder, AWatchedFolderIsABoundAsTheUsersFoldersAre) {
    const QString incoming = m_home.path() + "/data/Incoming";
    const QString videos = m_home.path() + "/data/4K Downloads";
    const QStringList watched{incoming, videos};
    const auto disk = std::make_shared<DiskFolderSource>();
    const PathResolver resolver([] { return DeployConfig{}; }, [] { return QStringList{}; },
                                PathResolver::FolderReading{disk, m_home.path(), watched});
    for (const QString& folder : {incoming, videos, m_home.path() + "/Public", m_home.path() + "/Templates"}) {
        SCOPED_TRACE(folder.toStdString());
        const QString loose = writeFile(folder + "/Spot.prproj", "project");
        ASSERT_TRUE(QDir().mkpath(folder + "/Footage"));
        const ProjectInfo project{newUuid(), "Spot", {}, loose, 0};
        const auto main = resolver.mainFolder(project);
        ASSERT_FALSE(main.ok()) << main->toStdString();
        EXPECT_EQ(main.error().kind, PathResolverError::Kind::noFolderOfItsOwn);
        EXPECT_EQ(ProjectFolders::rootForProjectFile(loose, m_home.path(), disk, watched), QString());

        const QString job = writeFile(folder + "/Promo/Edit/Promo.prproj", "project");
        const ProjectInfo promo{newUuid(), "Promo", {}, job, 0};
        const auto promoMain = resolver.mainFolder(promo);
        EXPECT_EQ(promoMain ? *promoMain : promoMain.error().message(), folder + "/Promo");
        EXPECT_EQ(ProjectFolders::rootForProjectFile(job, m_home.path(), disk, watched), QString());
        EXPECT_FALSE(ProjectFolders::mayBeProjectsFolder(folder, m_home.path(), watched));
    }
    EXPECT_FALSE(ProjectFolders::mayBeProjectsFolder(m_home.path() + "/data", m_home.path(), watched)) << "above two";
    EXPECT_TRUE(ProjectFolders::mayBeProjectsFolder(incoming + "/Promo", m_home.path(), watched));
    EXPECT_TRUE(ProjectFolders::mayBeProjectsFolder(m_home.path() + "/data/Work", m_home.path(), watched));
}

// The folder a disk is mounted in holds every disk mounted there: a project taking a whole disk
// owns the disk's top, and nothing above the disk is added or offered as a projects folder.
TEST_F(ProjectOwnFolder, NoFolderHoldingMountedDisksBecomesAProjectsFolder) {
    ImageMount disk(ImageMount::Format::exfat);
    if (disk.path().isEmpty()) GTEST_SKIP() << disk.unavailable().toStdString();
    const QString file = writeFile(disk.path() + "/Premiere/Doc.prproj", "project");
    ASSERT_TRUE(QDir().mkpath(disk.path() + "/Footage"));
    const auto source = std::make_shared<DiskFolderSource>();
    EXPECT_EQ(ProjectFolders::ownFolderOfProjectFile(file, {}, m_home.path(), source), disk.path());
    EXPECT_EQ(ProjectFolders::rootForProjectFile(file, m_home.path(), source), QString());
    const QString holder = QFileInfo(disk.path()).path();
    EXPECT_FALSE(ProjectFolders::mayBeProjectsFolder(holder, m_home.path()));
    EXPECT_FALSE(ProjectFolders::mayBeProjectsFolder(QFileInfo(holder).path(), m_home.path())) << "above one";
    EXPECT_TRUE(ProjectFolders::mayBeProjectsFolder(disk.path(), m_home.path())) << "a disk may hold projects";
    for (const QString& mountRoot : Paths::mountRoots())
        EXPECT_FALSE(ProjectFolders::mayBeProjectsFolder(mountRoot, m_home.path())) << mountRoot.toStdString();
    // A job on the disk: the disk's top is the folder added.
    const QString job = writeFile(disk.path() + "/Launch/Edit/Launch.prproj", "project");
    EXPECT_EQ(ProjectFolders::rootForProjectFile(job, m_home.path(), source), disk.path());
}

// A disk mounted anywhere holds far more than one project: the climb never leaves it.
TEST_F(ProjectOwnFolder, TheClimbStopsAtTheTopOfADisk) {
    NoLinkMount disk;
    if (disk.path().isEmpty()) GTEST_SKIP() << disk.unavailable().toStdString();
    const QString file = writeFile(disk.path() + "/Shows/Promo/Promo.prproj", "project");
    const QString reel = writeFile(disk.path() + "/Reel/Edit/Reel Cut.prproj", "project");
    const auto source = std::make_shared<DiskFolderSource>();
    EXPECT_EQ(ProjectFolders::ownFolderOfProjectFile(file, {}, m_home.path(), source), disk.path() + "/Shows/Promo");
    // Alone on the disk, in a folder named otherwise than its file: that folder, never the disk's
    // top nor the folder it is mounted in.
    ASSERT_TRUE(QDir(disk.path() + "/Shows").removeRecursively());
    EXPECT_EQ(ProjectFolders::ownFolderOfProjectFile(reel, {}, m_home.path(), source), disk.path() + "/Reel");
}

// A project's own folder is found on evidence, wherever its file lies and whatever language its
// folders speak: a folder holding only the project file or the editor's things is passed only when
// its name says it is the editor's or a folder named like the file lies above it.
TEST_F(ProjectOwnFolder, ANewProjectsOwnFolderIsFoundOnEvidence) {
    int layout = 0;
    for (bool withProjectsFolder : {true, false})
        for (const Surroundings& row : newProjects())
            expectTheOwnFolder(m_home.path() + QString("/ext4-%1").arg(layout++), row, withProjectsFolder, m_home.path());
}

// Jobs beside other jobs of the same name but for a number, dated jobs, edit folders named with the
// editors' words: each keeps its material in its own folder, with and without a projects folder.
TEST_F(ProjectOwnFolder, EveryJobKeepsItsMaterialInItsOwnFolderBesideOtherJobs) {
    int layout = 0;
    for (bool withProjectsFolder : {true, false})
        for (const Surroundings& row : jobsBesideJobs())
            expectTheOwnFolder(m_home.path() + QString("/jobs-%1").arg(layout++), row, withProjectsFolder, m_home.path());
}

// The same on a disk as a camera bag carries it: the disk's top is the base of every row.
TEST_F(ProjectOwnFolder, ANewProjectsOwnFolderIsFoundOnEvidenceOnAnExFatDisk) {
    ImageMount disk(ImageMount::Format::exfat);
    if (disk.path().isEmpty()) GTEST_SKIP() << disk.unavailable().toStdString();
    for (bool withProjectsFolder : {true, false}) {
        for (const Surroundings& row : newProjects()) {
            QDir top(disk.path());
            for (const QFileInfo& entry : top.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                ASSERT_TRUE(entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath()));
            expectTheOwnFolder(disk.path(), row, withProjectsFolder, m_home.path());
        }
    }
}

// A project file loose in Downloads, Documents or the home folder has no folder of its own: the
// editor's report adds no projects folder, nothing is filed for it, and the queue's line says why
// and what to do instead of naming a place.
void ProjectOwnFolder::looseProjectFiles(bool withProjectsFolder) {
    // A colleague's file in the custom Downloads folder and in the video downloader's too.
    const QString incoming = m_home.path() + "/data/Incoming";
    const QString videos = m_home.path() + "/data/Videos 4K";
    const QList<std::pair<QString, QString>> loose = {{m_home.downloads(), "Promo.prproj"},
                                                      {m_home.documents(), "Reel v2.prproj"},
                                                      {m_home.path(), "Spot.prproj"},
                                                      {incoming, "Teaser.prproj"},
                                                      {videos, "Clip.prproj"}};
    for (const auto& [folder, name] : loose) {
        writeFile(folder + "/song.mp3", "music");
        ASSERT_TRUE(QDir().mkpath(folder + "/Invoices"));
    }
    Config config = Config::defaultValue();
    config.customDownloadsFolder = incoming;
    config.youtube4KDownloaderFolder = videos;
    if (withProjectsFolder) config.projectRoots = {m_home.documents(), m_home.path() + "/Work"};
    storeConfig(config);
    startState();
    for (const auto& [folder, name] : loose) {
        SCOPED_TRACE(name.toStdString());
        const QString file = writeFile(folder + "/" + name, "project");
        const QSet<QString> before = foldersBelow(m_home.path());
        report(file);
        EXPECT_EQ(m_state->config().projectRoots, config.projectRoots);
        const ProjectInfo project = *m_state->activeProject();
        const PathResolver& resolver = m_state->pathResolver();
        const auto marked = resolver.mainFolder(project);
        ASSERT_FALSE(marked.ok()) << marked->toStdString();
        const QString why = Localization::shared().format("path.error.no_folder_of_its_own %@", {folder});
        EXPECT_EQ(marked.error().message(), why);

        DownloadItem item;
        item.id = newUuid();
        item.path = m_home.downloads() + "/song.mp3";
        item.predictedType = AssetType::music;
        item.predictedMood = "Happy";
        item.targetProject = project;
        EXPECT_EQ(resolver.destinationPreview(item, m_state->config()), (DestinationLine{why, PreviewKind::refusal}));
        for (AssetType type : kEveryType)
            EXPECT_FALSE(resolver.decideDestination(placementRequest(project, type), PlacementMode::create).ok());
        EXPECT_EQ(foldersBelow(m_home.path()), before) << "nothing is made for it";
    }
}

TEST_F(ProjectOwnFolder, AProjectFileLooseInAUserFolderHasNoFolderOfItsOwnInAProjectsFolder) { looseProjectFiles(true); }
TEST_F(ProjectOwnFolder, AProjectFileLooseInAUserFolderHasNoFolderOfItsOwnWithoutAProjectsFolder) {
    looseProjectFiles(false);
}

// Projects inside a project and beside it whose file lies in an edit folder of any name, in
// English, German and French: another project, into which neither a download nor a card's file goes.
TEST_F(ProjectOwnFolder, NothingGoesIntoAProjectWhoseFileLiesInAnEditFolderOfAnyName) {
    struct Row {
        const char* label;
        QStringList entries;
        QString projectFile;
        QString own;
        QStringList others;  // the other projects' folders
        QString projectsFolder;
    };
    const Row rows[] = {
        {"English: cutdowns inside the campaign",
         {"Campaign/Cutdowns/15s/Edit/15s.prproj", "Campaign/Cutdowns/15s/Music", "Campaign/Cutdowns/15s/Voice Over",
          "Campaign/Cutdowns/15s/Graphics", "Campaign/Cutdowns/15s/Stills", "Campaign/Cutdowns/15s/Sound Effects",
          "Campaign/Cutdowns/30s/Timeline Files/30s.prproj", "Campaign/Cutdowns/30s/Footage",
          "Campaign/Cutdowns/30s/Stock Footage"},
         "Campaign/Edit/Campaign.prproj", "Campaign", {"Campaign/Cutdowns/15s", "Campaign/Cutdowns/30s"}, ""},
        {"German: a teaser and a trailer inside the film",
         {"Film/Teaser/Schnitt/Teaser.prproj", "Film/Teaser/Musik", "Film/Teaser/Sprecher", "Film/Teaser/Grafiken",
          "Film/Teaser/Fotos", "Film/Trailer/Rohschnitt/Trailer.prproj", "Film/Trailer/Ton", "Film/Trailer/Rohmaterial"},
         "Film/Premiere/Film.prproj", "Film", {"Film/Teaser", "Film/Trailer"}, ""},
        {"French: a making-of inside the clip",
         {"Clip/Making-of/Montage/MO.prproj", "Clip/Making-of/Musique", "Clip/Making-of/Voix off",
          "Clip/Making-of/Photos", "Clip/Making-of/Graphismes", "Clip/Bonus/Projet Bonus/Bonus.prproj", "Clip/Bonus/Son"},
         "Clip/Premiere/Clip.prproj", "Clip", {"Clip/Making-of", "Clip/Bonus"}, ""},
        {"English: a sibling job of the client's",
         {"Work/Acme/Teaser/Timeline Files/Teaser.prproj", "Work/Acme/Teaser/Music", "Work/Acme/Teaser/Graphics",
          "Work/Acme/Teaser/Footage", "Work/Acme/Teaser/Stills"},
         "Work/Acme/Spot/Premiere/Spot.prproj", "Work/Acme/Spot", {"Work/Acme/Teaser"}, "Work"},
        {"German: a sibling job of the client's",
         {"Arbeit/Kunde/Teaser/Rohschnitt/Teaser.prproj", "Arbeit/Kunde/Teaser/Musik", "Arbeit/Kunde/Teaser/Rohmaterial",
          "Arbeit/Kunde/Teaser/Fotos"},
         "Arbeit/Kunde/Imagefilm/Schnitt/Imagefilm.prproj", "Arbeit/Kunde/Imagefilm", {"Arbeit/Kunde/Teaser"}, "Arbeit"},
        {"French: a sibling job of the client's",
         {"Travail/Client/Teaser/Montage Final/Teaser.prproj", "Travail/Client/Teaser/Musique",
          "Travail/Client/Teaser/Rushes", "Travail/Client/Teaser/Photos"},
         "Travail/Client/Pub/Montage/Pub.prproj", "Travail/Client/Pub", {"Travail/Client/Teaser"}, "Travail"},
    };
    int layout = 0;
    for (bool withProjectsFolder : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.label) + (withProjectsFolder ? ", a projects folder" : ", no projects folder"));
            const QString base = m_home.path() + QString("/inner-%1").arg(layout++);
            for (const QString& entry : row.entries + QStringList{row.projectFile}) {
                if (isFileEntry(entry)) writeFile(base + "/" + entry, "project");
                else ASSERT_TRUE(QDir().mkpath(base + "/" + entry));
            }
            const QStringList roots =
                withProjectsFolder ? QStringList{QDir::cleanPath(base + "/" + row.projectsFolder)} : QStringList{};
            const PathResolver resolver([] { return DeployConfig{}; }, [roots] { return roots; },
                                        PathResolver::FolderReading{std::make_shared<DiskFolderSource>(), m_home.path()});
            const QString file = base + "/" + row.projectFile;
            const QString own = base + "/" + row.own;
            const ProjectInfo project{newUuid(), QFileInfo(file).completeBaseName(),
                                      roots.value(0, ProjectFolders::rootForProjectFile(file, m_home.path(), std::make_shared<DiskFolderSource>())),
                                      file, 0};
            const auto main = resolver.mainFolder(project);
            ASSERT_TRUE(main.ok()) << main.error().message().toStdString();
            EXPECT_EQ(main->toStdString(), own.toStdString());
            QStringList landed;
            for (AssetType type : kEveryType) {
                const auto decision = resolver.decideDestination(placementRequest(project, type), PlacementMode::plan);
                ASSERT_TRUE(decision.ok()) << rawValue(type).toStdString();
                landed.append(decision->folder);
            }
            for (const CardkeepFileMapping& mapping : cardPlan(own).mappings) landed.append(mapping.destinationPath);
            for (const QString& path : landed) {
                EXPECT_TRUE(path.startsWith(own + "/")) << path.toStdString();
                for (const QString& other : row.others)
                    EXPECT_FALSE(path.startsWith(base + "/" + other + "/")) << path.toStdString();
            }
        }
    }
}

TEST_F(ProjectOwnFolder, TheRunningProgramFollowsTheProjectsOwnFolderInAProjectsFolder) { followTheReports(true); }
TEST_F(ProjectOwnFolder, TheRunningProgramFollowsTheProjectsOwnFolderWithoutAProjectsFolder) { followTheReports(false); }

}  // namespace
}  // namespace kestrune::test::own_folder
