#include "OwnFolderFixture.h"

#include "core/JsonValues.h"
#include "projects/PathResolver.h"
#include "projects/ProjectFolders.h"
#include "support/ImageMount.h"
#include "support/LayoutTree.h"
#include "support/PlacementRequests.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <random>

// Named, so that the folder's batched compile keeps these apart from its other files' helpers.
namespace kestrune::test::own_folder_layouts {

namespace {

// The words users name their folders with, in one language.
struct Language {
    const char* code;
    QStringList edit;         // where the cut is made
    QStringList editor;       // where an editor keeps its project files
    QStringList versions;     // kept versions
    QStringList material;     // a job's footage, music, graphics
    QStringList clients;
    QStringList agencies;
    QStringList jobs;         // a folder of jobs
    QStringList projects;     // a folder of projects: "Projects"
    QStringList shared;       // what a client's folder holds beside its jobs
    QStringList jobNames;     // a job's folder named otherwise than its file
    QStringList fileNames;    // a project file named otherwise than its job
    QStringList events;       // a yearly event, a show: "Gala 2026", "Harbour Life 02"
    QStringList episode;      // "Ep 02"
    QStringList jobNumber;    // "Job 0142"
    QStringList anyEdit;      // another job's edit folder, named with words the vocabulary lacks too
};

const Language& language(int index) {
    static const Language languages[] = {
        {"en",
         {"Edit", "01_Edit", "Editing", "Post Production", "Timeline", "Timelines", "Sequences", "Assembly", "Offline", "Cuts"},
         {"Premiere", "Premiere Pro Projects", "01_Adobe", "Resolve", "Avid", "Final Cut Pro", "Project Files"},
         {"v2", "V03", "Version 3", "Revisions", "Iterations", "Old Versions"},
         {"Footage", "Music", "Graphics", "Stock Footage", "Sound Effects", "Drone Shots"},
         {"Acme", "Contoso", "Northwind", "Orion"},
         {"Agency", "Studio Blue"},
         {"Jobs"},
         {"Projects"},
         {"Invoices", "Logos", "Music", "Archive"},
         {"Brand Video", "Wedding", "Spring Campaign", "Launch"},
         {"Reel", "Wedding_v2", "Launch Film", "Brand"},
         {"Gala", "Harbour Life", "Morning Show"},
         {"Ep"},
         {"Job"},
         {"Rough Cut", "Timeline Files", "Edit"}},
        {"nl",
         {"Bewerking", "Montage", "Postproductie", "Tijdlijnen", "Nabewerking"},
         {"Premiere", "Projectbestanden", "DaVinci Resolve"},
         {"Versie 2", "Versies", "Oude versies", "v3"},
         {"Beeld", "Muziek", "Vormgeving", "Geluidseffecten"},
         {"Bakker", "Van Dijk", "Gemeente Utrecht"},
         {"Bureau"},
         {"Opdrachten"},
         {"Projecten"},
         {"Facturen", "Logo's", "Muziek"},
         {"Bedrijfsfilm", "Zomer", "Winter", "Jubileum"},
         {"Bakker_v3", "Bedrijfsfilm", "Jubileum"},
         {"Open Dag", "Bakkerij Journaal"},
         {"Aflevering"},
         {"Opdracht"},
         {"Ruwe montage", "Bewerking"}},
        {"de",
         {"Schnitt", "02_Schnitt", "Schnitt_02", "Postproduktion", "Sequenzen", "Nachbearbeitung"},
         {"Premiere", "Projektdateien", "Premiere Pro Projekte"},
         {"Fassung 2", "Versionen", "Alte Versionen", "V2"},
         {"Rohmaterial", "Musik", "Grafiken", "Drohnenaufnahmen"},
         {"Lichtblick", "Kunde Meyer", "Stadtwerke"},
         {"Agentur"},
         {"Auftr\u00e4ge"},
         {"Projekte"},
         {"Rechnungen", "Vertr\u00e4ge", "Musik"},
         {"Sommerkampagne", "Winterkampagne", "Imagefilm", "Messe"},
         {"Lichtblick_v4", "Imagefilm", "Hochzeit"},
         {"Sommerfest", "Magazin"},
         {"Folge"},
         {"Auftrag"},
         {"Rohschnitt", "Feinschnitt", "Schnitt"}},
        {"fr",
         {"Montage", "Postprod", "Postproduction", "S\u00e9quences", "Montage v2"},
         {"Premiere", "Fichiers de projet", "Resolve"},
         {"Versions", "Anciennes versions", "v2", "Version 2"},
         {"Rushes", "Musique", "Habillage", "Musique libre"},
         {"Maison Lune", "Mairie", "Atelier Vert"},
         {"Agence"},
         {"Travaux"},
         {"Projets"},
         {"Factures", "Logos", "Musique"},
         {"Pub \u00c9t\u00e9", "Teaser", "Le Mariage"},
         {"Pub", "Mariage_v2", "Lancement"},
         {"Le Quartier", "F\u00eate du Village"},
         {"\u00c9pisode"},
         {"Dossier"},
         {"Montage Final", "Montage"}},
        {"es",
         {"Montaje", "Edici\u00f3n", "Postproducci\u00f3n", "Secuencias", "Montajes"},
         {"Premiere", "Archivos de proyecto", "DaVinci Resolve"},
         {"Versi\u00f3n 2", "Versiones", "Versiones anteriores", "v2"},
         {"Brutos", "M\u00fasica", "Grafismo", "R\u00f3tulos", "Banda sonora"},
         {"Cliente Sol", "Ayuntamiento", "Bodega Sur"},
         {"Agencia"},
         {"Trabajos"},
         {"Proyectos"},
         {"Facturas", "Contratos", "M\u00fasica"},
         {"Anuncio", "Boda", "Campa\u00f1a"},
         {"Anuncio_v1", "Boda", "Campa\u00f1a Final"},
         {"Feria", "Vendimia"},
         {"Episodio"},
         {"Trabajo"},
         {"Corte final", "Montaje"}},
    };
    return languages[index];
}

// How a job's folder is named.
enum class JobKind { likeFile, year, date, number, episode, otherwise, afterClient };
// The link of an editor, edit or version chain between the job's folder and the project file.
enum class Link { edit, editor, version, joined, date, projects };

// A project file's surroundings, made of parts, with its own folder known by construction.
struct Layout {
    QString label;           // the parts it was made of, for a failure's message
    QStringList entries;     // relative to the base, folders and files as LayoutTree reads them
    QString projectFile;     // relative
    QString own;             // relative; empty: the base itself
    std::optional<QString> projectsFolder;  // relative; none: no projects folder is set
    std::optional<QString> added;           // the projects folder a report adds; none: nothing
    QStringList others;      // other projects' folders, relative
    QString watched;         // a folder the program watches, relative; empty: none
    bool homeIsBase = false;  // the base is the user's home folder
};

class Generator {
public:
    explicit Generator(unsigned seed) : m_random(seed) {}

    // `diskTop`: the base is a disk's top, and a project may take it whole.
    Layout next(bool diskTop) {
        for (;;)
            if (auto layout = attempt(diskTop)) return *layout;
    }

private:
    // None where the job's folder would be passed by the rule: a job named like its file, or by a
    // date, in a folder named like the file ("Lichtblick/Lichtblick_v4.prproj"), which the
    // generator does not make.
    std::optional<Layout> attempt(bool diskTop) {
        Layout layout;
        const Language& lang = language(pick(5));
        QStringList parts{lang.code};
        const auto note = [&](const QString& part) { parts.append(part); };

        // Where the job lies: its parents, outermost first.
        QStringList parents;
        const int baseKind = pick(10);
        if (!diskTop && baseKind == 0) {
            layout.homeIsBase = true;
            note("home");
        } else if (!diskTop && baseKind == 1) {
            parents.append("Incoming");
            layout.watched = "Incoming";
            note("watched");
        } else if (diskTop) {
            note("disk");
        }
        QString client;
        if (chance(2)) parents.append(pickFrom(lang.projects)), note("projects");
        if (chance(4)) parents.append(pickFrom(lang.agencies)), note("agency");
        if (chance(2)) client = pickFrom(lang.clients), parents.append(client), note("client");
        if (chance(4)) parents.append(pickFrom(lang.jobs)), note("jobs");

        // The job and its file.
        const JobKind kind = static_cast<JobKind>(pick(client.isEmpty() ? 6 : 7));
        QString job, file, sibling, siblingFile;
        const QString event = pickFrom(lang.events);
        switch (kind) {
        case JobKind::likeFile:
            file = pickFrom(lang.fileNames);
            job = withoutMark(file);
            sibling = otherThan(lang.jobNames, job);
            siblingFile = chance(2) ? file : sibling;
            note("job named like its file");
            break;
        case JobKind::year:
            if (chance(2)) parents.append(event), note("event");
            if (chance(3)) parents.append("2026"), job = "2026-03", sibling = "2026-02", note("month");
            else job = "2026", sibling = "2025", note("year");
            file = event + " " + job;
            siblingFile = event + " " + sibling;
            break;
        case JobKind::date: {
            const bool weekly = chance(2);
            if (weekly) parents.append(event), note("show");
            if (chance(3)) parents.append("2026"), note("year");
            job = chance(2) ? "2026-12-11" : "11.12.2026";
            sibling = job.startsWith("2026") ? "2026-12-04" : "04.12.2026";
            file = weekly ? event + " " + job : pickFrom(lang.fileNames);
            siblingFile = weekly ? event + " " + sibling : otherThan(lang.fileNames, file);
            note("dated job");
            break;
        }
        case JobKind::number:
            job = pickFrom(lang.jobNumber) + " 0142";
            sibling = pickFrom(lang.jobNumber) + " 0141";
            file = (client.isEmpty() ? event : client) + " 0142";
            siblingFile = (client.isEmpty() ? event : client) + " 0141";
            note("job number");
            break;
        case JobKind::episode:
            if (chance(2)) parents.append(event), note("show");
            job = pickFrom(lang.episode) + " 12";
            sibling = pickFrom(lang.episode) + " 11";
            file = event + " 12";
            siblingFile = event + " 11";
            note("episode");
            break;
        case JobKind::otherwise:
            job = pickFrom(lang.jobNames);
            sibling = otherThan(lang.jobNames, job);
            file = pickFrom(lang.fileNames);
            siblingFile = chance(2) ? file : otherThan(lang.fileNames, file);
            note("job named otherwise");
            break;
        case JobKind::afterClient:
            job = pickFrom(lang.jobNames);
            sibling = otherThan(lang.jobNames, job);
            file = client + (chance(2) ? "_v4" : "");
            siblingFile = client + "_v3";
            note("file named after the client");
            break;
        }
        if (file == withoutMark(file) && chance(4)) file += "_v3";
        const bool jobMayPass = kind == JobKind::likeFile || kind == JobKind::year || kind == JobKind::date;
        if (jobMayPass && !parents.isEmpty() && sameName(parents.last(), file)) return std::nullopt;

        // The chain from the job's folder down to the file; a dated one only in a job named like it.
        QList<Link> chain;
        const int links = pick(4);
        for (int i = 0; i < links; ++i) {
            QList<Link> may{Link::edit, Link::editor, Link::version, Link::joined};
            const bool keepsDated = i > 0 ? chain.last() != Link::date && chain.last() != Link::projects
                                          : kind == JobKind::likeFile;
            if (keepsDated) may.append(Link::date);
            if (i > 0 && (chain.last() == Link::edit || chain.last() == Link::editor || chain.last() == Link::joined))
                may.append(Link::projects);
            chain.append(may[pick(int(may.size()))]);
        }
        // A disk's top that is the job itself: the editor's folder directly on it.
        const bool jobIsDiskTop = diskTop && parents.isEmpty() && !chain.isEmpty() &&
                                  (chain.first() == Link::edit || chain.first() == Link::editor) && chance(4);

        QString jobPath = parents.join('/');
        if (!jobIsDiskTop) jobPath = joined(jobPath, job);
        QString way = jobPath;
        for (Link link : chain) {
            way = joined(way, linkName(link, lang, file));
            note(linkLabel(link) + ":" + QFileInfo(way).fileName());
        }
        layout.projectFile = joined(way, file + ".prproj");
        layout.own = jobPath;
        if (jobIsDiskTop) note("the job is the disk");

        // Beside the way: the editor's other things, this project's other files.
        if (!chain.isEmpty() && chance(2)) {
            const QString holder = nthOnTheWay(jobPath, way, pick(int(chain.size())) + 1);
            switch (pick(4)) {
            case 0: layout.entries.append(holder + "/Adobe Premiere Pro Auto-Save/" + file + "--0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0-2026-03-14_10-00-00.prproj"); break;
            case 1: layout.entries.append(holder + "/Old/" + withoutMark(file) + "_v1.prproj"); break;
            case 2: layout.entries.append(holder + "/Resolve/" + withoutMark(file) + ".drp"); break;
            default: layout.entries.append(holder + "/" + withoutMark(file) + "_v1.prproj"); break;
            }
            note("beside the way");
        }

        // The job's material, or none yet.
        const int material = pick(4);
        for (int i = 0; i < material; ++i) layout.entries.append(joined(jobPath, lang.material[i % lang.material.size()]));
        if (material > 0 && chance(2)) layout.entries.append("file:" + joined(jobPath, lang.material[0] + "/A001_C002.mov"));

        // Another project inside the job, where the way comes from an editor or edit folder.
        const bool fromEditor = chain.isEmpty() || chain.first() == Link::edit || chain.first() == Link::editor ||
                                chain.first() == Link::joined;
        if (fromEditor && !jobIsDiskTop && chance(4)) {
            const QString inner = joined(jobPath, "Teaser 15s");
            layout.entries.append(inner + "/" + pickFrom(lang.anyEdit) + "/Teaser.prproj");
            layout.entries.append(inner + "/" + lang.material[1]);
            layout.others.append(inner);
            note("an inner project");
        }

        // Other jobs beside it, their files named alike, with another number, or otherwise.
        if (!jobIsDiskTop) {
            const int siblings = pick(3);
            const QString parent = parents.join('/');
            for (int i = 0; i < siblings; ++i) {
                const QString name = i == 0 ? sibling : sibling + " B";
                const QString other = joined(parent, name);
                const QString edit = chance(3) ? QString() : "/" + pickFrom(lang.anyEdit);
                layout.entries.append(other + edit + "/" + siblingFile + ".prproj");
                if (chance(2)) {
                    layout.entries.append(other + "/" + lang.material[0]);
                    layout.entries.append(other + "/" + lang.material[1]);
                }
                layout.others.append(other);
            }
            if (siblings) note(QString("%1 other jobs (%2)").arg(siblings).arg(siblingFile));
            if (!client.isEmpty() && chance(2)) {
                for (const QString& shared : lang.shared)
                    if (chance(2)) layout.entries.append(joined(parent, shared));
                note("the client's own folders");
            }
        }

        // A projects folder set at any level, or none.
        QStringList levels{""};
        for (int i = 1; i <= parents.size(); ++i) levels.append(parents.mid(0, i).join('/'));
        if (!jobIsDiskTop && fromEditor) levels.append(jobPath);
        if (layout.homeIsBase) levels.removeFirst();
        levels.removeAll(layout.watched);
        if (chance(3) && !levels.isEmpty()) {
            layout.projectsFolder = levels[pick(int(levels.size()))];
            note("projects folder at '" + *layout.projectsFolder + "'");
        }

        // The folder a report adds: the one above the own folder, unless that may hold no projects.
        const QString above = QFileInfo("/" + layout.own).path().mid(1);
        const bool noneAbove = jobIsDiskTop || (layout.homeIsBase && above.isEmpty()) ||
                               (!layout.watched.isEmpty() && above == layout.watched);
        if (!noneAbove) layout.added = above;
        layout.label = parts.join(", ");
        return layout;
    }

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }
    bool chance(int oneIn) { return pick(oneIn) == 0; }
    QString pickFrom(const QStringList& list) { return list[pick(int(list.size()))]; }
    QString otherThan(const QStringList& list, const QString& taken) {
        QStringList rest = list;
        rest.removeAll(taken);
        return rest.isEmpty() ? taken + " 2" : pickFrom(rest);
    }

    // Alike as a user reads two names: case, separators and a version mark aside.
    static bool sameName(const QString& a, const QString& b) {
        const auto simple = [](const QString& name) {
            QString text = withoutMark(name).toLower();
            text.removeIf([](QChar c) { return !c.isLetterOrNumber(); });
            return text;
        };
        return simple(a) == simple(b);
    }
    static QString joined(const QString& a, const QString& b) { return a.isEmpty() ? b : a + "/" + b; }
    static QString withoutMark(const QString& file) {
        QString name = file;
        for (const char* mark : {"_v4", "_v3", "_v2", "_v1"}) name.remove(QString(mark));
        return name;
    }
    // The n-th folder below the job on the way to the file.
    static QString nthOnTheWay(const QString& job, const QString& way, int n) {
        const QStringList below = way.mid(job.size()).split('/', Qt::SkipEmptyParts);
        return joined(job, below.mid(0, n).join('/'));
    }

    QString linkName(Link link, const Language& lang, const QString& file) {
        switch (link) {
        case Link::edit: return pickFrom(lang.edit);
        case Link::editor: return pickFrom(lang.editor);
        case Link::version: return pickFrom(lang.versions);
        case Link::joined: return chance(2) ? withoutMark(file) + "_" + lang.edit[0] : lang.edit[0] + " v2";
        case Link::date: return chance(2) ? "2026-03-14" : "03";
        case Link::projects: return pickFrom(lang.projects);
        }
        return {};
    }
    static QString linkLabel(Link link) {
        switch (link) {
        case Link::edit: return "edit";
        case Link::editor: return "editor";
        case Link::version: return "version";
        case Link::joined: return "joined";
        case Link::date: return "date";
        case Link::projects: return "projects";
        }
        return {};
    }

    std::mt19937 m_random;
};

QString under(const QString& base, const QString& relative) {
    return relative.isEmpty() ? base : base + "/" + relative;
}

// Made below `base`, then read as every reader reads it: the folder the program marks as the
// project's, the projects folder a report adds, where every kind of download goes and its queue
// line, and the card's plan all name the project's own folder and stay out of every other
// project. Filed for real with `create`. False, with the failure told, when any does not.
bool holds(const Layout& layout, const QString& base, const QString& homeOfOthers, bool create) {
    for (const QString& entry : layout.entries + QStringList{layout.projectFile}) {
        const QString path = under(base, entryPath(entry));
        if (isFileEntry(entry)) writeFile(path, "x");
        else QDir().mkpath(path);
    }
    const QString home = layout.homeIsBase ? base : homeOfOthers;
    const QStringList watched = layout.watched.isEmpty() ? QStringList{} : QStringList{under(base, layout.watched)};
    const auto disk = std::make_shared<DiskFolderSource>();
    const QStringList roots = layout.projectsFolder ? QStringList{under(base, *layout.projectsFolder)} : QStringList{};
    const PathResolver resolver([] { return DeployConfig{}; }, [roots] { return roots; },
                                PathResolver::FolderReading{disk, home, watched});
    const QString file = under(base, layout.projectFile);
    const QString own = under(base, layout.own);
    QStringList faults;
    const auto expect = [&](bool ok, const QString& fault) {
        if (!ok) faults.append(fault);
    };

    const QString added = ProjectFolders::rootForProjectFile(file, home, disk, watched);
    expect(added == (layout.added ? under(base, *layout.added) : QString()), "projects folder added: '" + added + "'");
    const ProjectInfo project{newUuid(), QFileInfo(file).completeBaseName(), roots.value(0, added), file, 0};
    const auto marked = resolver.mainFolder(project);
    expect(marked.ok() && *marked == own, "own folder: " + (marked.ok() ? *marked : marked.error().message()));
    if (faults.isEmpty()) {
        const auto outside = [&](const QString& path) {
            if (!path.startsWith(own + "/")) return true;
            for (const QString& other : layout.others)
                if (path.startsWith(under(base, other) + "/")) return true;
            return false;
        };
        for (AssetType type : kEveryDownloadType) {
            const auto decision = resolver.decideDestination(placementRequest(project, type),
                                                             create ? PlacementMode::create : PlacementMode::plan);
            if (!decision.ok()) {
                faults.append(rawValue(type) + " not placed: " + decision.error().message());
                continue;
            }
            expect(!outside(decision->folder), rawValue(type) + " into " + decision->folder);
            expect(decision->line == lineBelow(project, own, decision->folder), "line " + decision->line);
        }
        for (const CardkeepFileMapping& mapping : cardPlan(own).mappings)
            expect(!outside(mapping.destinationPath), "card file into " + mapping.destinationPath);
    }
    if (faults.isEmpty()) return true;
    ADD_FAILURE() << layout.label.toStdString() << "\n  file: " << layout.projectFile.toStdString()
                  << "\n  own: " << layout.own.toStdString() << "\n  entries: " << layout.entries.join(" | ").toStdString()
                  << "\n  " << faults.join("\n  ").toStdString();
    return false;
}

constexpr unsigned kSeed = 20261217;
constexpr int kLayouts = 3200;
constexpr int kShards = 4;  // run side by side
constexpr int kDiskLayouts = 60;
constexpr int kFailuresTold = 10;

}  // namespace

// Thousands of project files' surroundings made of the parts users give them: a home, a projects
// folder, a client, an agency, a year, a month, a date, a show or an event above the job; a job
// named like its file, by a year, a date, a number, an episode or otherwise; editor, edit, version
// and date chains in five languages; the editor's other things beside the way; other jobs whose
// files are named alike, with another number or otherwise, in edit folders of any name; the
// client's own folders; a projects folder at any level. Each lands in its own folder.
class OwnFolderLayouts : public ::testing::TestWithParam<int> {};

TEST_P(OwnFolderLayouts, EveryGeneratedLayoutLandsInItsOwnFolder) {
    TempHome home;
    Generator generator(kSeed + GetParam());
    int failures = 0;
    for (int i = 0; i < kLayouts / kShards && failures < kFailuresTold; ++i) {
        const QString base = home.path() + QString("/layouts/%1").arg(i);
        if (!holds(generator.next(false), base, home.path(), false)) ++failures;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, OwnFolderLayouts, ::testing::Range(0, kShards));

// A sample of them on a disk as a camera bag carries it, the disk's top as their base, filed for
// real: a project may take the whole disk, and the folder holding the disk is never added.
TEST(OwnFolderLayoutsOnADisk, AGeneratedSampleLandsInItsOwnFolderOnAnExFatDisk) {
    TempHome home;
    ImageMount disk(ImageMount::Format::exfat);
    if (disk.path().isEmpty()) GTEST_SKIP() << disk.unavailable().toStdString();
    Generator generator(kSeed + kShards);
    int failures = 0;
    for (int i = 0; i < kDiskLayouts && failures < kFailuresTold; ++i) {
        QDir top(disk.path());
        for (const QFileInfo& entry : top.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            ASSERT_TRUE(entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath()));
        if (!holds(generator.next(true), disk.path(), home.path(), true)) ++failures;
    }
}

}  // namespace kestrune::test::own_folder_layouts
