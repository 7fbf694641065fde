#include "AppStateFixture.h"
#include "OwnFolderLayoutFixture.h"

#include "core/JsonValues.h"
#include "projects/PathResolver.h"
#include "projects/ProjectFolders.h"
#include "support/ImageMount.h"
#include "support/LayoutTree.h"
#include "support/PlacementRequests.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Named, so that the folder's batched compile keeps these apart from its other files' helpers.
namespace kestrune::test::own_folder_rows {

namespace {

// Where a row is laid out.
enum class Base {
    folder,        // a folder of its own below the home folder
    home,          // the user's home folder: its Documents, Desktop and Downloads
    outsideHome,   // a folder outside the home folder, as a second disk's
};

// A project file among the folders users keep it in, with the folder the user made for the job.
struct Row {
    QString label;
    QStringList entries;
    QString projectFile;
    std::optional<QString> own;  // none: loose, no folder of its own
    QString projectsFolder;      // where the user sets it, in the rows that set one
    bool nothingToAdd = false;   // the folder above the own folder may hold no projects
    Base base = Base::folder;
    QString watched = {};
};

// A job whose own folder is reached through an edit chain, in a language.
Row chainRow(const QString& label, const QString& chain, const QString& file = "Launch") {
    return {label, {"Jobs/Launch/Footage", "Jobs/Teaser/Teaser.prproj"}, "Jobs/Launch/" + chain + "/" + file + ".prproj",
            "Jobs/Launch", "Jobs"};
}

QList<Row> rows() {
    QList<Row> table = {
        // A year or a job number in brackets is a part of the name, not a copy mark.
        {"de: the event's first year in brackets", {}, "Events/Sommerfest/Sommerfest (2026)/Montage/Sommerfest (2026).prproj",
         "Events/Sommerfest/Sommerfest (2026)", "Events"},
        {"en: a job number in brackets", {"Clients/Acme/Invoices"}, "Clients/Acme/Acme (0142)/Edit/Acme (0142).prproj",
         "Clients/Acme/Acme (0142)", "Clients"},
        {"nl: a job number in brackets", {"Klanten/Bakker/Facturen"},
         "Klanten/Bakker/Bakker (0142)/Bewerking/Bakker (0142).prproj", "Klanten/Bakker/Bakker (0142)", "Klanten"},
        {"fr: a year in brackets beside last year's",
         {"\u00c9v\u00e9nements/F\u00eate/F\u00eate (2025)/Montage/F\u00eate (2025).prproj"},
         "\u00c9v\u00e9nements/F\u00eate/F\u00eate (2026)/Montage/F\u00eate (2026).prproj",
         "\u00c9v\u00e9nements/F\u00eate/F\u00eate (2026)", "\u00c9v\u00e9nements"},
        {"es: a year in brackets, the file with a copy mark", {},
         "Eventos/Vendimia/Vendimia (2026)/Montaje/Vendimia (2026) (2).prproj", "Eventos/Vendimia/Vendimia (2026)", "Eventos"},

        // A dated or numbered job in a folder named like its file is the job.
        {"de: a weekly show beside last week's and the show's library",
         {"Shows/Magazin/2026-12-04/Magazin.prproj", "Shows/Magazin/Bibliothek/Musik"},
         "Shows/Magazin/2026-12-11/Magazin.prproj", "Shows/Magazin/2026-12-11", "Shows"},
        {"de: a dated job below the client's logos", {"Kunden/Lichtblick/Logos"},
         "Kunden/Lichtblick/11.12.2026/Schnitt/Lichtblick.prproj", "Kunden/Lichtblick/11.12.2026", "Kunden"},
        {"es: a numbered job", {}, "Clientes/Bodega Sur/0142/Bodega Sur.prproj", "Clientes/Bodega Sur/0142", "Clientes"},
        {"en: a yearly event", {}, "Events/Gala/2026/Gala.prproj", "Events/Gala/2026", "Events"},
        {"en: an episode", {}, "Shows/Harbour Life/104/Edit/Harbour Life.prproj", "Shows/Harbour Life/104", "Shows"},
        {"nl: a week of a show beside last week's",
         {"Programma's/Journaal/Week 49/Journaal.prproj", "Programma's/Journaal/Bibliotheek/Muziek"},
         "Programma's/Journaal/Week 50/Journaal.prproj", "Programma's/Journaal/Week 50", "Programma's"},
        {"fr: a week of a show beside last week's", {"\u00c9missions/Le Direct/Semaine 49/Le Direct.prproj"},
         "\u00c9missions/Le Direct/Semaine 50/Montage/Le Direct.prproj", "\u00c9missions/Le Direct/Semaine 50",
         "\u00c9missions"},
        {"es: a month of a show", {"Programas/Feria/Noviembre 2026/Feria.prproj", "Programas/Feria/Logotipos"},
         "Programas/Feria/Diciembre 2026/Feria.prproj", "Programas/Feria/Diciembre 2026", "Programas"},

        // A job named after its file and an edit word is the job.
        {"de: beside another job in the projects folder", {"Work/Projekte/Taufe/Taufe.prproj"},
         "Work/Projekte/Hochzeit Schnitt/Hochzeit_v2.prproj", "Work/Projekte/Hochzeit Schnitt", "Work/Projekte"},
        {"en: in a folder of jobs", {}, "Jobs/Wedding Edit/Wedding.prproj", "Jobs/Wedding Edit", "Jobs"},
        {"es: in a client's folder", {}, "Clientes/Sol/Boda Montaje/Boda.prproj", "Clientes/Sol/Boda Montaje", "Clientes"},
        {"en: in a colleague's folder beside their own things",
         {"Team/Sam/Showreel/Showreel.prproj", "Team/Sam/Personal"}, "Team/Sam/Reel Cut/Reel.prproj", "Team/Sam/Reel Cut",
         "Team"},
        {"nl: beside another job", {"Werk/Zomer/Zomer.prproj"}, "Werk/Jubileum Montage/Jubileum.prproj",
         "Werk/Jubileum Montage", "Werk"},
        {"fr: alone in its projects folder", {}, "Travail/Mariage Montage/Mariage_v2.prproj", "Travail/Mariage Montage",
         "Travail"},

        // Older versions opened from the job's older-versions folder, in the five languages.
        {"en: an older version", {"Work/Job/Footage"}, "Work/Job/Old/Job.prproj", "Work/Job", "Work"},
        {"en: an older version below the editor's folder", {}, "Work/Olden/01_Adobe/Old/Olden.prproj", "Work/Olden", "Work"},
        {"en: an archive in the edit folder", {"Work/Spot/Music"}, "Work/Spot/Edit/Archive/Spot_v2.prproj", "Work/Spot",
         "Work"},
        {"nl: an older version", {"Werk/Film/Beeld"}, "Werk/Film/Oud/Film.prproj", "Werk/Film", "Werk"},
        {"de: an older version", {"Arbeit/Film/Rohmaterial"}, "Arbeit/Film/Alt/Film.prproj", "Arbeit/Film", "Arbeit"},
        {"fr: an older version", {"Travail/Film/Rushes"}, "Travail/Film/Ancien/Film.prproj", "Travail/Film", "Travail"},
        {"es: an older version", {"Trabajo/Pel\u00edcula/Brutos"}, "Trabajo/Pel\u00edcula/Anterior/Pel\u00edcula.prproj",
         "Trabajo/Pel\u00edcula", "Trabajo"},

        // Where the climb stops lower on purpose.
        {"en: deliberately lower, dated versions kept directly in the job",
         {"Work/Spot/Footage", "Work/Spot/2024-04-20/Spot.prproj"}, "Work/Spot/2024-05-01/Spot.prproj",
         "Work/Spot/2024-05-01", "Work"},
        {"en: deliberately lower, a Projects folder in a job whose file is named otherwise", {"Work/Spot 30s/Footage"},
         "Work/Spot 30s/Projects/Acme TV.prproj", "Work/Spot 30s/Projects", "Work"},

        // Nothing may be added above: a job in a user folder, unzipped in Downloads, on the desktop.
        {"en: a job in Documents", {"Documents/Invoices", "Work"}, "Documents/Promo/Promo.prproj", "Documents/Promo", "Work",
         true, Base::home},
        {"en: a job on the desktop", {"Desktop/Notes", "Work"}, "Desktop/Reel/Edit/Reel.prproj", "Desktop/Reel", "Work",
         true, Base::home},
        {"en: a job unzipped in Downloads", {"file:Downloads/song.mp3", "Work"}, "Downloads/ClientJob/ClientJob.prproj",
         "Downloads/ClientJob", "Work", true, Base::home},
        {"en: a job in a custom Downloads folder outside the home folder", {"Incoming/Invoices", "Work"},
         "Incoming/ClientJob/ClientJob.prproj", "Incoming/ClientJob", "Work", true, Base::outsideHome, "Incoming"},
        {"en: loose in a custom Downloads folder outside the home folder", {"Incoming/Invoices", "Work"},
         "Incoming/Spot.prproj", std::nullopt, "Work", true, Base::outsideHome, "Incoming"},
    };
    // The chain inside the job that cannot be the job: editor folders, per-version folders, dates and
    // periods below an edit folder, as each language writes them.
    table += {
        chainRow("en: a Prproj folder", "Prproj"),
        chainRow("en: a folder per version in the edit folder", "Edit/Launch_v07", "Launch_v07"),
        chainRow("de: a folder per version in the edit folder", "Schnitt/Launch v07", "Launch v07"),
        chainRow("en: a day in words below the edit folder", "Edit/11 Dec 2026"),
        chainRow("en: a week below the edit folder", "Edit/Week 50"),
        chainRow("en: a short week below the edit folder", "Edit/Wk 50"),
        chainRow("en: a quarter below the edit folder", "Edit/Q4 2026"),
        chainRow("nl: a week below the edit folder", "Montage/Week 50"),
        chainRow("nl: a day in words below the edit folder", "Bewerking/11 december 2026"),
        chainRow("de: a month below the edit folder", "Schnitt/Dezember 2026"),
        chainRow("de: a calendar week below the edit folder", "Schnitt/KW 50"),
        chainRow("de: a day in numbers below the edit folder", "Schnitt/11.12.2026"),
        chainRow("fr: a week below the edit folder", "Montage/Semaine 50"),
        chainRow("fr: a day in words below the edit folder", "Montage/11 d\u00e9cembre 2026"),
        chainRow("es: a week below the edit folder", "Montaje/Semana 50"),
        chainRow("es: a month below the edit folder", "Montaje/Diciembre 2026"),
        // Every date and period form, in the five languages, directly below an edit folder or a
        // passed "Projects" folder; older versions and per-version folders in "Projects".
        chainRow("de: a month alone below the edit folder", "Schnitt/Dezember"),
        chainRow("en: a month alone below the edit folder", "Edit/December"),
        chainRow("en: an ISO week below the edit folder", "Edit/2026-W50"),
        chainRow("en: a half year below the edit folder", "Edit/H2 2026"),
        chainRow("de: a day and month without the year", "Schnitt/14.12."),
        chainRow("en: a day and month without the year", "Edit/14-12"),
        chainRow("de: a weekday with a date", "Schnitt/Mo 14.12."),
        chainRow("en: a weekday alone", "Edit/Monday"),
        chainRow("fr: a weekday alone", "Montage/lundi"),
        chainRow("es: a weekday with a date", "Montaje/Lun 14.12."),
        chainRow("nl: a weekday alone", "Bewerking/maandag"),
        chainRow("de: a range of days", "Schnitt/11-13.12.2026"),
        chainRow("en: a fiscal year", "Edit/FY27"),
        chainRow("en: a fiscal period", "Edit/P12"),
        chainRow("nl: a period in words", "Bewerking/Periode 12"),
        chainRow("en: a date inside the job's Projects folder", "Projects/2026-12-11"),
        chainRow("de: older versions inside the job's Projekte folder", "Projekte/Alt"),
        chainRow("es: a folder per version inside the job's Proyectos folder", "Proyectos/Launch_v07", "Launch_v07"),
        chainRow("fr: a week inside Projets in the edit folder", "Montage/Projets/Semaine 50"),
    };
    // A job named like the folder it lies in, alone or with an edit word, is the job: a client's
    // or a show's first job, named after it, beside the client's invoices, logos and library.
    table += {
        {"de: a client's first job named after the client",
         {"Kunden/Lichtblick/Rechnungen", "Kunden/Lichtblick/Logos", "Kunden/Lichtblick/03_Audio/Mood/Happy",
          "Kunden/Lichtblick/Footage"},
         "Kunden/Lichtblick/Lichtblick/Lichtblick.prproj", "Kunden/Lichtblick/Lichtblick", "Kunden"},
        {"de: a show's first job named after the show", {"Shows/Magazin/Bibliothek/Musik"},
         "Shows/Magazin/Magazin/Magazin.prproj", "Shows/Magazin/Magazin", "Shows"},
        {"en: a client's first job named after the client and an edit word", {"Clients/Acme/Logos", "Clients/Acme/Music"},
         "Clients/Acme/Acme Edit/Acme.prproj", "Clients/Acme/Acme Edit", "Clients"},
        {"de: a month below the edit folder of a job in a folder of jobs",
         {"Auftraege/Messe/Messe.prproj", "Auftraege/Imagefilm/Rohmaterial"},
         "Auftraege/Imagefilm/Schnitt/Dezember/Imagefilm.prproj", "Auftraege/Imagefilm", "Auftraege"},
        {"en: deliberately lower, a job kept twice over", {"Work/Job/Music"}, "Work/Job/Job/Job.prproj", "Work/Job/Job",
         "Work"},
        {"en: deliberately lower, a job kept again with its edit word", {"Work/Spot/Footage"},
         "Work/Spot/Spot_Edit/Spot.prproj", "Work/Spot/Spot_Edit", "Work"},
        {"en: deliberately lower, a day inside a month below the edit folder", {"Jobs/Launch/Footage"},
         "Jobs/Launch/Edit/2026-12/2026-12-11/Launch.prproj", "Jobs/Launch/Edit/2026-12/2026-12-11", "Jobs"},
        {"de: an edition number in brackets is no copy mark", {"Events/Messe/Logos"},
         "Events/Messe/Messe (12)/Messe (12).prproj", "Events/Messe/Messe (12)", "Events"},
    };
    return table;
}

// The row as the layouts read it, with or without its projects folder set.
OwnFolderLayout layoutOf(const Row& row, bool withProjectsFolder) {
    OwnFolderLayout layout;
    layout.label = row.label + (withProjectsFolder ? ", a projects folder" : ", no projects folder");
    layout.entries = row.entries;
    layout.projectFile = row.projectFile;
    layout.own = row.own;
    if (withProjectsFolder) layout.projectsFolder = row.projectsFolder;
    if (!row.nothingToAdd && row.own) layout.added = QFileInfo("/" + *row.own).path().mid(1);
    layout.watched = row.watched;
    layout.homeIsBase = row.base == Base::home;
    return layout;
}

// Lays out every row, each in a folder of its own, and gives the folder for each.
class RowBases {
public:
    explicit RowBases(const TempHome& home) : m_home(home) {}
    QString operator()(const Row& row, int index) const {
        switch (row.base) {
        case Base::home: return m_home.path();
        case Base::outsideHome: return m_outside.path() + QString("/%1").arg(index);
        case Base::folder: break;
        }
        return m_home.path() + QString("/rows/%1").arg(index);
    }

private:
    const TempHome& m_home;
    QTemporaryDir m_outside;
};

}  // namespace

// The rows users named, in the five languages, with and without a projects folder: the folder the
// card wizard marks, the projects folder a report adds (none where nothing may be added), where every
// kind of download goes and its queue line, and the card's plan all name the folder the user made
// for the job.
TEST(OwnFolderRows, EveryRowLandsInTheFolderTheUserMadeForTheJob) {
    TempHome home;
    const RowBases bases(home);
    const QList<Row> table = rows();
    int index = 0;
    for (bool withProjectsFolder : {false, true}) {
        for (const Row& row : table) {
            const OwnFolderLayout layout = layoutOf(row, withProjectsFolder);
            const QString base = bases(row, index++);
            landsInItsOwnFolder(layout, base, home.path(), false);
            if (layout.homeIsBase) clearLayout(layout, base);
        }
    }
}

// A project taking a whole disk of its own: the disk's top is its folder, filed into for real, and
// there is no projects folder to add.
TEST(OwnFolderRows, AProjectTakingAWholeDiskIsFiledIntoTheDisk) {
    TempHome home;
    ImageMount disk(ImageMount::Format::exfat);
    if (disk.path().isEmpty()) GTEST_SKIP() << disk.unavailable().toStdString();
    OwnFolderLayout layout;
    layout.label = "a disk of its own";
    layout.entries = {"Footage", "Premiere/Adobe Premiere Pro Auto-Save"};
    layout.projectFile = "Premiere/Doc.prproj";
    layout.own = "";
    landsInItsOwnFolder(layout, disk.path(), home.path(), true);
}

// The words the rows' folders are named with take the downloads of their kind, where a second
// folder of that kind would otherwise grow beside them.
TEST(OwnFolderRows, TheRowsWordsTakeTheirKindOfDownload) {
    TempHome home;
    const struct {
        const char* folder;
        AssetType type;
    } words[] = {
        {"Beelden", AssetType::footage},           {"01_Beelden", AssetType::footage},
        {"Ruwe beelden", AssetType::footage},      {"Camerabeelden", AssetType::footage},
        {"Dronebeelden", AssetType::footage},      {"Stem", AssetType::vo},
        {"Inspreekstem", AssetType::vo},           {"Sjablonen", AssetType::motionGraphic},
        {"Plantillas", AssetType::motionGraphic},  {"Musique libre de droits", AssetType::music},
    };
    const auto disk = std::make_shared<DiskFolderSource>();
    const PathResolver resolver([] { return DeployConfig{}; }, {}, PathResolver::FolderReading{disk, home.path()});
    int index = 0;
    for (const auto& [name, type] : words) {
        const QString job = home.path() + QString("/words/%1/Reclame").arg(index++);
        const QString folder = job + "/" + QString::fromUtf8(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = writeFile(job + "/Montage/Reclame.prproj", "project");
        const ProjectInfo project{newUuid(), "Reclame", QFileInfo(job).path(), file, 0};
        const auto decision = resolver.decideDestination(placementRequest(project, type), PlacementMode::plan);
        ASSERT_TRUE(decision.ok()) << name << ": " << decision.error().message().toStdString();
        EXPECT_TRUE(decision->folder == folder || decision->folder.startsWith(folder + "/"))
            << name << ": " << decision->folder.toStdString();
    }
}

// The running program, told by the editor's heartbeat that a row's project is open: the projects
// folder it adds is the one above the folder the user made for the job (none where nothing may be
// added, none where a projects folder holds it), and the open project's folder is that folder.
class OwnFolderRowsRunning : public AppStateFixture {
protected:
    void followTheReports(bool withProjectsFolder) {
        const RowBases bases(m_home);
        const QList<Row> table = rows();
        Config config = Config::defaultValue();
        for (int i = 0; i < table.size(); ++i) {
            const Row& row = table[i];
            if (row.base == Base::home) continue;  // laid out one after the other in the same home
            const OwnFolderLayout layout = layoutOf(row, withProjectsFolder);
            for (const QString& entry : layout.entries + QStringList{layout.projectFile}) {
                const QString path = bases(row, i) + "/" + entryPath(entry);
                if (isFileEntry(entry)) writeFile(path, "project");
                else ASSERT_TRUE(QDir().mkpath(path));
            }
            if (withProjectsFolder) config.projectRoots.append(bases(row, i) + "/" + row.projectsFolder);
            // Both of the program's own watched folders, one row each.
            if (!row.watched.isEmpty())
                (config.customDownloadsFolder ? config.youtube4KDownloaderFolder : config.customDownloadsFolder) =
                    bases(row, i) + "/" + row.watched;
        }
        storeConfig(config);
        startState();
        for (int i = 0; i < table.size(); ++i) {
            const Row& row = table[i];
            if (row.base == Base::home) continue;
            SCOPED_TRACE(row.label.toStdString());
            const QString base = bases(row, i);
            const QString file = base + "/" + row.projectFile;
            const qsizetype before = m_state->config().projectRoots.size();
            const QString added =
                withProjectsFolder || row.nothingToAdd ? QString() : QFileInfo(base + "/" + *row.own).path();
            ASSERT_EQ(premiereHeartbeat(file), 200);
            ASSERT_TRUE(waitFor([&] { return m_state->activeProject() && m_state->activeProject()->projectPath == file; }));
            EXPECT_EQ(m_state->config().projectRoots.mid(before).join(" | ").toStdString(), added.toStdString());
            const auto marked = m_state->pathResolver().mainFolder(*m_state->activeProject());
            if (row.own) EXPECT_EQ((marked ? *marked : marked.error().message()).toStdString(), (base + "/" + *row.own).toStdString());
            else EXPECT_FALSE(marked.ok()) << marked->toStdString();
        }
    }
};

TEST_F(OwnFolderRowsRunning, TheHeartbeatAddsTheFolderAboveTheJobWithoutAProjectsFolder) { followTheReports(false); }
TEST_F(OwnFolderRowsRunning, TheHeartbeatAddsNothingInAProjectsFolder) { followTheReports(true); }

}  // namespace kestrune::test::own_folder_rows
