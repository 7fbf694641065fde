#include "OwnFolderLayoutFixture.h"

#include "support/ImageMount.h"
#include "support/TempHome.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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
    QStringList versions;     // a kept version, with its number
    QStringList older;        // where older versions are kept
    QStringList material;     // a job's footage, music, graphics
    QStringList clients;
    QStringList agencies;
    QStringList jobs;         // a folder of jobs
    QStringList projects;     // a folder of projects: "Projects"
    QStringList shared;       // what a client's or a show's folder holds beside its jobs: invoices, libraries
    QStringList jobNames;     // a job's folder named otherwise than its file
    QStringList fileNames;    // a project file named otherwise than its job
    QStringList marked;       // names with "&", apostrophes, emoji
    QStringList events;       // a yearly event, a show: "Gala", "Harbour Life"
    QStringList episode;      // "Ep"
    QStringList jobNumber;    // "Job"
    QStringList anyEdit;      // another job's edit folder, named with words the vocabulary lacks too
    QStringList editWords;    // joined to a name: "Wedding Edit", "Spot_Edit"
    QStringList colleague;    // a colleague's folder and the team's above it
    QStringList months;       // November, December
    QStringList monthsShort;
    QStringList days;         // a day in words: "{d} {b} {Y}", a weekday with its date: "{a} {dd}.{m}."
    QStringList periods;      // a month (first), a month alone, a week, a quarter, a period, a weekday in words
    QStringList weekdays;     // Monday first
    QStringList weekdaysShort;
};

const Language& language(int index) {
    static const Language languages[] = {
        {"en",
         {"Edit", "01_Edit", "Editing", "Post Production", "Timeline", "Timelines", "Sequences", "Assembly", "Offline", "Cuts"},
         {"Premiere", "Premiere Pro Projects", "01_Adobe", "Resolve", "Avid", "Final Cut Pro", "Project Files", "Prproj"},
         {"v2", "V03", "Version 3", "v1.2"},
         {"Old", "Archive", "Old Versions", "Revisions", "Iterations"},
         {"Footage", "Music", "Graphics", "Stock Footage", "Sound Effects", "Drone Shots"},
         {"Acme", "Contoso", "Northwind", "Orion"},
         {"Agency", "Studio Blue"},
         {"Jobs"},
         {"Projects"},
         {"Invoices", "Logos", "Music", "Archive", "Library/Music", "Brand Assets/Logos"},
         {"Brand Video", "Wedding", "Spring Campaign", "Launch"},
         {"Reel", "Wedding_v2", "Launch Film", "Brand"},
         {"Smith & Jones", "Mum's 60th", "Rock'n'Roll Night", "Launch \U0001F680", "\U0001F3AC Showreel"},
         {"Gala", "Harbour Life", "Morning Show"},
         {"Ep"},
         {"Job"},
         {"Rough Cut", "Timeline Files", "Edit"},
         {"Edit", "Cut"},
         {"Team", "Sam"},
         {"November", "December"},
         {"Nov", "Dec"},
         {"{d} {b} {Y}", "{d} {B} {Y}", "{B} {d} {Y}", "{a} {dd}.{m}.", "{a} {d} {b}"},
         {"{B} {Y}", "{b} {Y}", "Week {w}", "Wk {w}", "Wk{w}", "{B}", "{b}", "{A}", "Period {m}"},
         {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
         {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}},
        {"nl",
         {"Bewerking", "Montage", "Postproductie", "Tijdlijnen", "Nabewerking"},
         {"Premiere", "Projectbestanden", "DaVinci Resolve"},
         {"Versie 2", "v3"},
         {"Oud", "Archief", "Oude versies", "Versies"},
         {"Beeld", "Muziek", "Vormgeving", "Geluidseffecten"},
         {"Bakker", "Van Dijk", "Gemeente Utrecht"},
         {"Bureau"},
         {"Opdrachten"},
         {"Projecten"},
         {"Facturen", "Logo's", "Muziek", "Bibliotheek/Muziek"},
         {"Bedrijfsfilm", "Zomer", "Winter", "Jubileum"},
         {"Bakker_v3", "Bedrijfsfilm", "Jubileum"},
         {"Jansen & Zn", "Opa's Feest", "'t Hooft", "Zomer \u2600\ufe0f"},
         {"Open Dag", "Bakkerij Journaal"},
         {"Aflevering"},
         {"Opdracht"},
         {"Ruwe montage", "Bewerking"},
         {"Montage", "Bewerking"},
         {"Team", "Sanne"},
         {"november", "december"},
         {"nov", "dec"},
         {"{d} {b} {Y}", "{d} {B} {Y}", "{a} {dd}-{m}"},
         {"{B} {Y}", "Week {w}", "Wk {w}", "{B}", "{A}", "Periode {m}", "{q}e kwartaal {Y}"},
         {"maandag", "dinsdag", "woensdag", "donderdag", "vrijdag", "zaterdag", "zondag"},
         {"ma", "di", "wo", "do", "vr", "za", "zo"}},
        {"de",
         {"Schnitt", "02_Schnitt", "Schnitt_02", "Postproduktion", "Sequenzen", "Nachbearbeitung"},
         {"Premiere", "Projektdateien", "Premiere Pro Projekte"},
         {"Fassung 2", "V2", "Version 2"},
         {"Alt", "Archiv", "Alte Versionen", "Versionen"},
         {"Rohmaterial", "Musik", "Grafiken", "Drohnenaufnahmen"},
         {"Lichtblick", "Kunde Meyer", "Stadtwerke"},
         {"Agentur"},
         {"Auftr\u00e4ge"},
         {"Projekte"},
         {"Rechnungen", "Vertr\u00e4ge", "Musik", "Logos", "Bibliothek/Musik"},
         {"Sommerkampagne", "Winterkampagne", "Imagefilm", "Messe"},
         {"Lichtblick_v4", "Imagefilm", "Hochzeit"},
         {"M\u00fcller & S\u00f6hne", "Grimm's M\u00e4rchen", "Sommer \u2600\ufe0f Fest"},
         {"Sommerfest", "Magazin"},
         {"Folge"},
         {"Auftrag"},
         {"Rohschnitt", "Feinschnitt", "Schnitt"},
         {"Schnitt"},
         {"Team", "Jonas"},
         {"November", "Dezember"},
         {"Nov", "Dez"},
         {"{d}. {B} {Y}", "{d} {b} {Y}", "{a} {dd}.{m}.", "{A}, {dd}.{m}.{Y}"},
         {"{B} {Y}", "KW {w}", "KW{w}", "{B}", "{A}", "Periode {m}"},
         {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"},
         {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}},
        {"fr",
         {"Montage", "Postprod", "Postproduction", "S\u00e9quences", "Montage v2"},
         {"Premiere", "Fichiers de projet", "Resolve"},
         {"v2", "Version 2"},
         {"Ancien", "Archives", "Anciennes versions", "Versions"},
         {"Rushes", "Musique", "Habillage", "Musique libre"},
         {"Maison Lune", "Mairie", "Atelier Vert"},
         {"Agence"},
         {"Travaux"},
         {"Projets"},
         {"Factures", "Logos", "Musique", "Biblioth\u00e8que/Musique"},
         {"Pub \u00c9t\u00e9", "Teaser", "Le Mariage"},
         {"Pub", "Mariage_v2", "Lancement"},
         {"L'Atelier", "P\u00e8re & Fils", "F\u00eate \U0001F389"},
         {"Le Quartier", "F\u00eate du Village"},
         {"\u00c9pisode"},
         {"Dossier"},
         {"Montage Final", "Montage"},
         {"Montage"},
         {"\u00c9quipe", "Camille"},
         {"novembre", "d\u00e9cembre"},
         {"nov", "d\u00e9c"},
         {"{d} {B} {Y}", "{d} {b} {Y}", "{a} {d} {b}", "{a}. {dd}.{m}."},
         {"{B} {Y}", "Semaine {w}", "T{q} {Y}", "{B}", "{A}", "P\u00e9riode {m}", "T{q}"},
         {"lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi", "dimanche"},
         {"lun", "mar", "mer", "jeu", "ven", "sam", "dim"}},
        {"es",
         {"Montaje", "Edici\u00f3n", "Postproducci\u00f3n", "Secuencias", "Montajes"},
         {"Premiere", "Archivos de proyecto", "DaVinci Resolve"},
         {"Versi\u00f3n 2", "v2"},
         {"Anterior", "Archivo", "Versiones anteriores", "Versiones"},
         {"Brutos", "M\u00fasica", "Grafismo", "R\u00f3tulos", "Banda sonora"},
         {"Cliente Sol", "Ayuntamiento", "Bodega Sur"},
         {"Agencia"},
         {"Trabajos"},
         {"Proyectos"},
         {"Facturas", "Contratos", "M\u00fasica", "Biblioteca/M\u00fasica", "Logotipos"},
         {"Anuncio", "Boda", "Campa\u00f1a"},
         {"Anuncio_v1", "Boda", "Campa\u00f1a Final"},
         {"P\u00e9rez & Hijos", "D'\u00c1ngel", "Feria \U0001F483"},
         {"Feria", "Vendimia"},
         {"Episodio"},
         {"Trabajo"},
         {"Corte final", "Montaje"},
         {"Montaje"},
         {"Equipo", "Luc\u00eda"},
         {"noviembre", "diciembre"},
         {"nov", "dic"},
         {"{d} {b} {Y}", "{d} de {B} de {Y}", "{a} {dd}.{m}.", "{A} {d} de {B}"},
         {"{B} {Y}", "Semana {w}", "T{q} {Y}", "{B}", "{A}", "Periodo {m}"},
         {"lunes", "martes", "mi\u00e9rcoles", "jueves", "viernes", "s\u00e1bado", "domingo"},
         {"lun", "mar", "mi\u00e9", "jue", "vie", "s\u00e1b", "dom"}},
    };
    return languages[index];
}

// Dates in numbers, in any order and separator, with or without the year, a range of days, and
// periods every language writes alike.
const QStringList kNumericDays{"{Y}-{m}-{dd}", "{dd}.{m}.{Y}", "{Y}_{m}_{dd}", "{Y}{m}{dd}", "{dd}-{m}-{Y}",
                               "{Y}.{m}.{dd}", "{dd}-{m}-{y}", "{dd}.{m}.",    "{dd}-{m}",  "{d}-{e}.{m}.{Y}"};
const QStringList kNumericPeriods{"{Y}-{m}", "Q{q} {Y}", "{Y}-W{w}", "FY{Y} Q{q}", "P{m}", "Q{q}"};
// Periods that name the week a job was made and the one before alike: a dated folder below the
// job's edit folder only, never a job of its own beside another.
const QStringList kLinkPeriods{"H{h} {Y}", "FY27", "FY{y}", "{h}. Halbjahr {Y}"};
const QStringList kJobCodes{"ACM-0142", "J26-017", "P1234", "2026-017"};
// Version and copy marks, taken off a name before two names are compared.
const QStringList kMarks{"_v07", " v07", "_v4", "_v3", "_v2", "_v1", " v03", " (1)", " (2)"};
const QStringList kFileMarks{"_v2", "_v3", " v03", " (1)", " (2)"};
constexpr int kNameBytes = 255;  // the longest name a folder or file can have
constexpr int kExtensionBytes = 7;  // ".prproj"
// A long project file's name, leaving room for a version mark and its extension.
constexpr int kLongFileBytes = 240;

// A day, a week and a quarter: the week a job was made, and one before.
struct When {
    int day;
    int month;  // November or December
    int week;
    int quarter;
};
constexpr When kThisWeek{11, 12, 50, 4};
constexpr When kEarlier{4, 11, 49, 3};
constexpr When kEarlierThisMonth{4, 12, 49, 4};

QString written(const QString& pattern, const Language& lang, When when) {
    QString text = pattern;
    const QDate date(2026, when.month, when.day);
    text.replace("{Y}", "2026")
        .replace("{y}", "26")
        .replace("{A}", lang.weekdays[date.dayOfWeek() - 1])
        .replace("{a}", lang.weekdaysShort[date.dayOfWeek() - 1])
        .replace("{e}", QString::number(when.day + 2))
        .replace("{h}", QString::number((when.quarter + 1) / 2))
        .replace("{m}", QString::number(when.month).rightJustified(2, '0'))
        .replace("{dd}", QString::number(when.day).rightJustified(2, '0'))
        .replace("{d}", QString::number(when.day))
        .replace("{B}", lang.months[when.month - 11])
        .replace("{b}", lang.monthsShort[when.month - 11])
        .replace("{w}", QString::number(when.week))
        .replace("{q}", QString::number(when.quarter));
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

// How a job's folder is named. Every kind is the folder the user made for the job.
enum class JobKind {
    likeFile,     // "Wedding/Wedding_v2.prproj", with "&", emoji, a job code or a name of 240 bytes
    bracketed,    // "Sommerfest/Sommerfest (2026)/Sommerfest (2026).prproj"
    year,         // "Gala/2026/Gala 2026.prproj", "Gala/2026/Gala.prproj"
    date,         // a day or period: "Magazin/KW 50/Magazin.prproj", "2026-12/2026-12-11"
    number,       // "Bodega Sur/0142/Bodega Sur.prproj", "Acme/Job 0142/Acme 0142.prproj"
    episode,      // "Harbour Life/104/Harbour Life.prproj"
    otherwise,    // "Brand Video/Reel.prproj", names of 255 bytes too
    afterClient,  // "Acme/Spring/Acme_v4.prproj"
    namedEdit,    // the file's name and an edit word: "Jobs/Wedding Edit/Wedding.prproj"
    afterHolder,  // a client's, show's or event's first job named after it, alone or with an edit word:
                  // "Kunden/Lichtblick/Lichtblick/Lichtblick.prproj", "Clients/Acme/Acme Edit/Acme.prproj"
};

// The link of an editor, edit or version chain between the job's folder and the project file.
enum class Link { edit, editor, version, older, named, versionNamed, joinedName, projects, date, dayInMonth };

// What the folder the next link lies in is, for the links that may lie there.
enum class Within {
    namedJob,        // a folder named like the project file
    otherJob,        // the job's folder, named otherwise
    editor,          // an editor, edit or version folder
    passedProjects,  // "Projects" where it is passed: in one of those or in a folder named like the file
    other,           // anything else on the way: a date, an older-versions folder, a name and an edit word
};

Within withinAfter(Link link, Within before) {
    switch (link) {
    case Link::edit:
    case Link::editor:
    case Link::version: return Within::editor;
    case Link::named:
    case Link::versionNamed: return Within::namedJob;
    case Link::projects:
        return before == Within::editor || before == Within::namedJob ? Within::passedProjects : Within::other;
    default: return Within::other;
    }
}

// Where the climb stops at a link on purpose, lower than the job: why, or nothing where it passes.
QString whyStopsAt(Link link, Within within) {
    switch (link) {
    case Link::named: return "a job kept twice over";
    case Link::joinedName: return "a job kept again with its edit word";
    case Link::dayInMonth: return "a day inside a month";
    case Link::date: return within == Within::namedJob ? "a dated version kept in the job" : QString();
    case Link::projects: return within == Within::otherJob ? "Projects in a job whose file is named otherwise" : QString();
    default: return {};
    }
}

QString linkLabel(Link link) {
    static const char* const labels[] = {"edit",        "editor",      "version",  "older", "named", "version named",
                                         "joined name", "projects",    "date",     "day in month"};
    return labels[static_cast<int>(link)];
}

class Generator {
public:
    explicit Generator(unsigned seed) : m_random(seed) {}

    // `diskTop`: the base is a disk's top, and a project may take it whole.
    OwnFolderLayout next(bool diskTop) {
        for (;;)
            if (auto layout = attempt(diskTop)) return *layout;
    }

private:
    enum class Place { folder, home, userFolder, watched, disk };

    // A layout being made, and the parts it is made of.
    struct Draft {
        const Language& lang;
        OwnFolderLayout layout = {};
        QStringList parts = {};
        QStringList parents = {};           // the job's, outermost first
        QStringList noProjectsFolder = {};  // levels that may hold no projects
        QString client = {};                // the client's name
        QString holder = {};                // the client's, show's or event's folder, relative
        void note(const QString& part) { parts.append(part); }
    };

    // The job's folder and file, and another job's beside it.
    struct Job {
        QString name, file, sibling, siblingFile;
        bool namedLike = false;  // named like its file
        bool longFile = false;   // the file's name leaves no room for a version mark
        bool onlyItsFile = false;  // a new job: nothing but its file yet
    };

    // The links from the job's folder down to the file, and what each folder on the way is.
    struct Chain {
        QList<Link> links;
        QList<QStringList> folders;  // each link's folders, two for a day inside a month
        QList<Within> within;        // the job's, then each link's
        QStringList stops;           // each link's reason the climb stops there, or nothing
    };

    std::optional<OwnFolderLayout> attempt(bool diskTop) {
        Draft draft{language(pick(5))};
        draft.note(draft.lang.code);
        const Place place = placeTheJob(draft, diskTop);
        if (place != Place::folder && place != Place::disk && chance(8)) return loose(draft);
        const bool diskOfItsOwn = place == Place::disk && chance(3);
        if (!diskOfItsOwn && (place != Place::userFolder || chance(3))) addParents(draft);
        std::optional<Job> named = nameTheJob(draft);
        if (!named) return std::nullopt;
        Job& job = *named;
        OwnFolderLayout& layout = draft.layout;
        // A disk's top that is the job itself: the editor's folder directly on it.
        const bool jobIsDiskTop = diskOfItsOwn && draft.parents.isEmpty();
        if (jobIsDiskTop) job.namedLike = false;
        const Chain chain = job.onlyItsFile ? Chain{{}, {}, {job.namedLike ? Within::namedJob : Within::otherJob}, {}}
                                            : chainDown(draft, job, jobIsDiskTop);
        QString jobPath = draft.parents.join('/');
        if (!jobIsDiskTop) jobPath = joined(jobPath, job.name);
        QString way = jobPath;
        QStringList onTheWay;  // each link's folder
        for (int i = 0; i < chain.links.size(); ++i) {
            for (const QString& folder : chain.folders[i]) way = joined(way, folder);
            onTheWay.append(way);
            draft.note(linkLabel(chain.links[i]) + ":" + chain.folders[i].join('/'));
        }
        layout.projectFile = joined(way, job.file + ".prproj");
        if (jobIsDiskTop) draft.note("the job is the disk");

        addBesideTheWay(draft, job, chain, onTheWay);
        // The job's material, or none yet.
        const int material = job.onlyItsFile ? 0 : pick(4);
        const QStringList& kinds = draft.lang.material;
        for (int i = 0; i < material; ++i) layout.entries.append(joined(jobPath, kinds[i % kinds.size()]));
        if (material > 0 && chance(2)) layout.entries.append("file:" + joined(jobPath, kinds[0] + "/A001_C002.mov"));
        // Another project inside the job.
        const bool innerProject = !jobIsDiskTop && !job.onlyItsFile && chance(4);
        if (innerProject) {
            const QString inner = joined(jobPath, "Teaser 15s");
            layout.entries.append(inner + "/" + pickFrom(draft.lang.anyEdit) + "/Teaser.prproj");
            layout.entries.append(inner + "/" + kinds[1]);
            layout.others.append(inner);
            draft.note("an inner project");
        }
        if (!jobIsDiskTop) addJobsBeside(draft, job);

        // A projects folder set at any level where one may be, the job's own included, or none.
        QStringList levels;
        for (int i = 0; i <= draft.parents.size(); ++i) levels.append(draft.parents.mid(0, i).join('/'));
        if (!jobIsDiskTop) levels.append(jobPath);
        levels.removeIf([&](const QString& level) { return holdsOneOf(level, draft.noProjectsFolder); });
        if (chance(3) && !levels.isEmpty()) {
            layout.projectsFolder = levels[pick(int(levels.size()))];
            draft.note("projects folder at '" + *layout.projectsFolder + "'");
        }

        // The own folder: the job's, unless the climb stops below it. A bound it may not cross
        // (the job holding another project, the job set as the projects folder) is crossed only
        // from a bare editor or edit folder, and only into a folder named like the file.
        const QString first = chain.links.isEmpty() ? QString() : joined(jobPath, chain.folders[0].first());
        const bool entersFromEditor = !chain.links.isEmpty() && job.namedLike &&
                                      (chain.links.first() == Link::edit || chain.links.first() == Link::editor);
        // The deepest link the climb does not pass is the own folder, deliberately lower.
        QString own = jobPath;
        for (int i = int(chain.links.size()) - 1; i >= 0 && own == jobPath; --i)
            if (!chain.stops[i].isEmpty()) own = onTheWay[i], draft.note("deliberately lower: " + chain.stops[i]);
        if (own == jobPath && innerProject && !entersFromEditor && !chain.links.isEmpty())
            own = first, draft.note("stops below the job: it holds another project");
        // The report reads the folders without the projects folder set.
        const QString ownUnbound = own;
        if (layout.projectsFolder == jobPath && !chain.links.isEmpty() && !entersFromEditor && own == jobPath)
            own = first, draft.note("stops below the job: it is the projects folder");
        layout.own = own;

        // The folder a report adds: the one above the own folder, unless that may hold no projects.
        if (!(jobIsDiskTop && ownUnbound.isEmpty())) {
            const QString above = QFileInfo("/" + ownUnbound).path().mid(1);
            if (!draft.noProjectsFolder.contains(above)) layout.added = above;
        }
        layout.label = draft.parts.join(", ");
        return layout;
    }

    // Where the job lies: the home folder, a user folder, a watched folder, a disk or a folder.
    Place placeTheJob(Draft& draft, bool diskTop) {
        const Place place = diskTop ? Place::disk : placeFor(pick(10));
        switch (place) {
        case Place::home:
            draft.layout.homeIsBase = true;
            draft.noProjectsFolder = {""};
            draft.note("home");
            break;
        case Place::userFolder:
            draft.layout.homeIsBase = true;
            draft.parents.append(pickFrom({"Documents", "Desktop", "Downloads"}));
            draft.noProjectsFolder = {"", draft.parents.first()};
            draft.note("in " + draft.parents.first());
            break;
        case Place::watched:
            draft.parents.append("Incoming");
            draft.layout.watched = "Incoming";
            draft.noProjectsFolder = {"", "Incoming"};
            draft.note("watched");
            break;
        case Place::disk: draft.note("disk"); break;
        case Place::folder: break;
        }
        return place;
    }

    // A projects folder, an agency, a client, a folder of jobs above the job, each or none.
    void addParents(Draft& draft) {
        const Language& lang = draft.lang;
        if (chance(2)) draft.parents.append(pickFrom(lang.projects)), draft.note("projects");
        if (chance(4)) draft.parents.append(pickFrom(lang.agencies)), draft.note("agency");
        if (chance(2)) {
            draft.client = pickFrom(lang.clients);
            draft.parents.append(draft.client);
            draft.holder = draft.parents.join('/');
            draft.note("client");
            if (chance(6)) draft.parents.append(pickFrom(lang.projects)), draft.note("projects in the client's");
        }
        if (chance(4)) draft.parents.append(pickFrom(lang.jobs)), draft.note("jobs");
    }

    // A job named like its file, or after its file and an edit word, may lie directly in a folder
    // named like the file: it is the job all the same ("Lichtblick/Lichtblick/Lichtblick.prproj").
    std::optional<Job> nameTheJob(Draft& draft) {
        const Language& lang = draft.lang;
        QList<JobKind> kinds{JobKind::likeFile, JobKind::bracketed, JobKind::year,      JobKind::date,
                             JobKind::number,   JobKind::episode,   JobKind::otherwise, JobKind::namedEdit};
        if (!draft.client.isEmpty()) kinds.append(JobKind::afterClient);
        kinds.append(JobKind::afterHolder);
        const JobKind kind = kinds[pick(int(kinds.size()))];
        Job job;
        const QString event = pickFrom(lang.events);
        // The show or event above the job, whose name the file may carry alone.
        const auto underEvent = [&] {
            draft.parents.append(event);
            draft.holder = draft.parents.join('/');
            draft.note("event or show");
        };
        switch (kind) {
        case JobKind::likeFile: {
            const int style = pick(8);
            if (style == 0) job.name = pickFrom(lang.marked), draft.note("job with &, ' or emoji");
            else if (style == 1) job.name = pickFrom(kJobCodes) + " " + pickFrom(lang.jobNames), draft.note("job code");
            else if (style == 2) job.name = longText(lang, kLongFileBytes), draft.note("long name");
            job.file = job.name.isEmpty() ? pickFrom(lang.fileNames) : QString(job.name).replace(' ', '_');
            if (job.name.isEmpty()) job.name = withoutMark(job.file);
            job.sibling = otherThan(lang.jobNames, job.name);
            job.siblingFile = chance(2) ? job.file : job.sibling;
            job.namedLike = true;
            draft.note("job named like its file");
            break;
        }
        case JobKind::bracketed: {
            const bool byNumber = !draft.client.isEmpty() && chance(2);
            if (!byNumber) underEvent();
            const QString name = byNumber ? draft.client : event;
            job.name = name + (byNumber ? " (0142)" : " (2026)");
            job.sibling = name + (byNumber ? " (0141)" : " (2025)");
            job.file = job.name;
            job.siblingFile = job.sibling;
            job.namedLike = true;
            draft.note(byNumber ? "job number in brackets" : "year in brackets");
            break;
        }
        case JobKind::year: {
            const bool above = chance(2);
            if (above) underEvent();
            if (chance(3)) draft.parents.append("2026"), job.name = "2026-03", job.sibling = "2026-02", draft.note("month");
            else job.name = "2026", job.sibling = "2025", draft.note("year");
            const bool alone = above && chance(2);
            job.file = alone ? event : event + " " + job.name;
            job.siblingFile = alone ? event : event + " " + job.sibling;
            break;
        }
        case JobKind::date: {
            const bool weekly = chance(2);
            if (weekly) underEvent();
            if (chance(3)) draft.parents.append("2026"), draft.note("year");
            QString pattern;
            When earlier = kEarlier;
            switch (pick(4)) {
            case 0: pattern = pickFrom(kNumericDays); break;
            case 1: pattern = pickFrom(lang.days); break;
            case 2: pattern = pickFrom(lang.periods + kNumericPeriods); break;
            default:
                draft.parents.append(written(chance(2) ? "{Y}-{m}" : lang.periods[0], lang, kThisWeek));
                pattern = pickFrom(kNumericDays + lang.days);
                earlier = kEarlierThisMonth;
                draft.note("day in a month");
                break;
            }
            job.name = written(pattern, lang, kThisWeek);
            job.sibling = written(pattern, lang, earlier);
            const bool alone = weekly && chance(2);
            job.file = alone ? event : weekly ? event + " " + job.name : pickFrom(lang.fileNames);
            job.siblingFile = alone ? event : weekly ? event + " " + job.sibling : otherThan(lang.fileNames, job.file);
            draft.note("dated job");
            break;
        }
        case JobKind::number: {
            const bool byClient = !draft.client.isEmpty();
            if (!byClient && chance(2)) underEvent();
            const QString name = byClient ? draft.client : event;
            const int style = pick(3);
            const auto numbered = [&](const QString& number) {
                return style == 0 ? pickFrom(lang.jobNumber) + " " + number : style == 1 ? number : "ACM-" + number;
            };
            job.name = numbered("0142"), job.sibling = numbered("0141");
            const bool alone = !draft.holder.isEmpty() && draft.holder.endsWith(name) && chance(2);
            job.file = alone ? name : name + " 0142";
            job.siblingFile = alone ? name : name + " 0141";
            draft.note("job number");
            break;
        }
        case JobKind::episode: {
            const bool above = chance(2);
            if (above) underEvent();
            const int style = pick(3);
            const QString number = style == 0 ? "12" : style == 1 ? "104" : "S01E12";
            const QString before = style == 0 ? "11" : style == 1 ? "103" : "S01E11";
            job.name = style == 0 ? pickFrom(lang.episode) + " " + number : number;
            job.sibling = style == 0 ? pickFrom(lang.episode) + " " + before : before;
            const bool alone = above && chance(2);
            job.file = alone ? event : event + " " + number;
            job.siblingFile = alone ? event : event + " " + before;
            draft.note("episode");
            break;
        }
        case JobKind::otherwise: {
            const int style = pick(6);
            if (style == 0) job.name = pickFrom(lang.marked), draft.note("job with &, ' or emoji");
            else if (style == 1) job.name = pickFrom(kJobCodes) + "_" + pickFrom(lang.jobNames), draft.note("job code");
            else if (style == 2) job.name = longText(lang, kNameBytes), draft.note("name of 255 bytes");
            else job.name = pickFrom(lang.jobNames);
            const bool longFile = style == 3 && chance(2);
            job.file = longFile ? longText(lang, kNameBytes - kExtensionBytes) : pickFrom(lang.fileNames);
            job.longFile = longFile;
            if (sameName(job.name, job.file)) return std::nullopt;
            job.sibling = otherThan(lang.jobNames, job.name);
            job.siblingFile = chance(2) ? job.file : otherThan(lang.fileNames, job.file);
            draft.note("job named otherwise");
            break;
        }
        case JobKind::afterClient:
            job.name = pickFrom(lang.jobNames);
            job.sibling = otherThan(lang.jobNames, job.name);
            job.file = draft.client + (chance(2) ? "_v4" : "");
            job.siblingFile = draft.client + "_v3";
            draft.note("file named after the client");
            break;
        case JobKind::afterHolder: {
            const bool byClient = !draft.client.isEmpty() && draft.parents.last() == draft.client;
            if (!byClient) underEvent();
            const QString name = byClient ? draft.client : event;
            const bool withEdit = chance(3);
            job.name = withEdit ? name + pickFrom({" ", "_"}) + pickFrom(lang.editWords) : name;
            job.file = name;
            job.namedLike = !withEdit;
            job.onlyItsFile = chance(2);
            job.sibling = otherThan(lang.jobNames, name);
            job.siblingFile = job.sibling;
            draft.note(QString("first job named after its ") + (byClient ? "client" : "show or event") +
                       (withEdit ? " and an edit word" : "") + (job.onlyItsFile ? ", holding only its file" : ""));
            break;
        }
        case JobKind::namedEdit: {
            if (chance(4)) draft.parents.append(lang.colleague), draft.note("a colleague's folder");
            const QString name = withoutMark(pickFrom(lang.fileNames));
            job.name = name + " " + pickFrom(lang.editWords);
            job.file = name + (chance(2) ? "_v2" : "");
            job.sibling = otherThan(lang.jobNames, name);
            job.siblingFile = job.sibling;
            draft.note("job named after its file and an edit word");
            break;
        }
        }
        if (!job.longFile && job.file == withoutMark(job.file) && chance(4)) job.file += pickFrom(kFileMarks);
        if (!draft.parents.isEmpty() && sameName(draft.parents.last(), job.file)) draft.note("in a folder named like its file");
        return job;
    }

    // The chain from the job's folder down to the file, each link where the rule passes it; a
    // dated version kept directly in a job named like its file, and "Projects" directly in a job
    // named otherwise, stop the climb lower on purpose. `fromEditor`: it starts with an editor or
    // edit folder, as a job taking a whole disk does.
    Chain chainDown(const Draft& draft, const Job& job, bool fromEditor) {
        Chain chain;
        chain.within.append(job.namedLike ? Within::namedJob : Within::otherJob);
        const int links = fromEditor ? 1 + pick(3) : pick(4);
        for (int i = 0; i < links; ++i) {
            QList<Link> may{Link::edit, Link::editor};
            const bool editorFirst = fromEditor && i == 0;
            if (!editorFirst) may << Link::version;
            switch (editorFirst ? Within::other : chain.within.last()) {
            case Within::namedJob: may << Link::older << Link::named << Link::joinedName << Link::projects << Link::date; break;
            case Within::otherJob: may << Link::projects; break;
            case Within::editor:
                may << Link::older << Link::versionNamed << Link::projects << Link::date << Link::dayInMonth;
                break;
            case Within::passedProjects: may << Link::older << Link::versionNamed << Link::date << Link::dayInMonth; break;
            case Within::other: break;
            }
            const Link link = may[pick(int(may.size()))];
            const Within within = editorFirst ? Within::other : chain.within.last();
            chain.links.append(link);
            chain.folders.append(linkNames(link, draft.lang, job.file));
            chain.stops.append(whyStopsAt(link, within));
            chain.within.append(withinAfter(link, within));
        }
        return chain;
    }

    // Beside the way: the editor's other things, this project's other files.
    void addBesideTheWay(Draft& draft, const Job& job, const Chain& chain, const QStringList& onTheWay) {
        if (chain.links.isEmpty() || !chance(2)) return;
        const int at = pick(int(chain.links.size()));
        const QString folder = onTheWay[at];
        const QString name = withoutMark(job.file);
        QStringList& entries = draft.layout.entries;
        switch (pick(4)) {
        case 0: entries.append(folder + "/Adobe Premiere Pro Auto-Save/" + name + "--0b1c2d3e-2026-03-14_10-00-00.prproj"); break;
        case 1: entries.append(folder + "/Resolve/" + name + ".drp"); break;
        case 2:
            // Older versions only where the rule passes an older-versions folder.
            if (chain.within[at + 1] == Within::editor || chain.within[at + 1] == Within::namedJob ||
                chain.within[at + 1] == Within::passedProjects) {
                entries.append(folder + "/" + pickFrom(draft.lang.older) + "/" + name + "_v1.prproj");
                break;
            }
            [[fallthrough]];
        default: entries.append(folder + "/" + name + "_v1.prproj"); break;
        }
        draft.note("beside the way");
    }

    // Other jobs beside it, their files named alike, with another number or otherwise, some
    // holding nothing but their file; the client's or show's own folders and libraries.
    void addJobsBeside(Draft& draft, const Job& job) {
        OwnFolderLayout& layout = draft.layout;
        const QStringList& material = draft.lang.material;
        const int siblings = pick(3);
        const QString parent = draft.parents.join('/');
        for (int i = 0; i < siblings; ++i) {
            const QString other = joined(parent, i == 0 ? job.sibling : job.sibling + " B");
            const QString edit = chance(3) ? QString() : "/" + pickFrom(draft.lang.anyEdit);
            layout.entries.append(other + edit + "/" + job.siblingFile + ".prproj");
            if (chance(2)) layout.entries << other + "/" + material[0] << other + "/" + material[1];
            layout.others.append(other);
        }
        if (siblings) draft.note(QString("%1 other jobs (%2)").arg(siblings).arg(job.siblingFile));
        // Always beside a job named after its client or show: the folders its placements must not take.
        const bool namedAfterHolder = !draft.holder.isEmpty() && sameName(draft.holder.section('/', -1), job.file);
        if (!draft.holder.isEmpty() && (namedAfterHolder || chance(2))) {
            for (const QString& shared : draft.lang.shared)
                if (chance(2)) layout.entries.append(joined(draft.holder, shared));
            draft.note("the client's or show's own folders");
        }
    }

    // A project file loose in the home folder, a user folder or a watched folder, beside the
    // user's other things: no folder of its own.
    OwnFolderLayout loose(Draft& draft) {
        OwnFolderLayout& layout = draft.layout;
        const QString folder = draft.parents.join('/');
        layout.projectFile = joined(folder, pickFrom(draft.lang.fileNames) + ".prproj");
        layout.entries = {joined(folder, draft.lang.shared[0]), "file:" + joined(folder, "song.mp3")};
        layout.own = std::nullopt;
        draft.note("loose");
        layout.label = draft.parts.join(", ");
        return layout;
    }

    static Place placeFor(int roll) {
        switch (roll) {
        case 0: return Place::home;
        case 1: return Place::userFolder;
        case 2: return Place::watched;
        default: return Place::folder;
        }
    }

    QStringList linkNames(Link link, const Language& lang, const QString& file) {
        const QString name = withoutMark(file);
        switch (link) {
        case Link::edit: {
            const QString word = pickFrom(lang.edit);
            if (word.contains(QRegularExpression("\\d")) || !chance(3)) return {word};
            return {pickFrom({"01_" + word, word + " 2", word + " v2"})};
        }
        case Link::editor: return {pickFrom(lang.editor)};
        case Link::version: return {pickFrom(lang.versions)};
        case Link::older: return {pickFrom(lang.older)};
        case Link::named: return {chance(2) ? name : name + pickFrom(kFileMarks)};
        case Link::versionNamed: return {name + pickFrom({"_v07", " v07"})};
        case Link::joinedName: return {name + pickFrom({"_", " "}) + pickFrom(lang.editWords)};
        case Link::projects: return {pickFrom(lang.projects)};
        case Link::date:
            if (chance(8)) return {"03"};
            return {written(pickFrom(kNumericDays + lang.days + lang.periods + kNumericPeriods + kLinkPeriods), lang, kThisWeek)};
        case Link::dayInMonth:
            return {written(chance(2) ? "{Y}-{m}" : lang.periods[0], lang, kThisWeek),
                    written(pickFrom(kNumericDays + lang.days), lang, kThisWeek)};
        }
        return {};
    }

    // Words of the language, as long as `bytes` allows, filled up to the byte.
    QString longText(const Language& lang, int bytes) {
        const QStringList words = lang.jobNames + lang.material + lang.clients;
        QString text;
        for (int i = pick(int(words.size()));; ++i) {
            const QString next = text.isEmpty() ? words[i % words.size()] : text + " " + words[i % words.size()];
            if (next.toUtf8().size() > bytes) break;
            text = next;
        }
        while (text.toUtf8().size() < bytes) text += 'e';
        return text;
    }

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }
    bool chance(int oneIn) { return pick(oneIn) == 0; }
    QString pickFrom(const QStringList& list) { return list[pick(int(list.size()))]; }
    QString otherThan(const QStringList& list, const QString& taken) {
        QStringList rest = list;
        rest.removeIf([&](const QString& name) { return sameName(name, taken); });
        return rest.isEmpty() ? taken + " 2" : pickFrom(rest);
    }

    // Alike as a user reads two names: case, accents, separators and a version mark aside.
    static bool sameName(const QString& a, const QString& b) {
        const auto simple = [](const QString& name) {
            QString text = withoutMark(name).normalized(QString::NormalizationForm_D).toLower();
            text.removeIf([](QChar c) { return !c.isLetterOrNumber(); });
            return text;
        };
        return simple(a) == simple(b);
    }
    static QString joined(const QString& a, const QString& b) { return a.isEmpty() ? b : a + "/" + b; }
    static QString withoutMark(const QString& name) {
        for (const QString& mark : kMarks)
            if (name.endsWith(mark)) return name.chopped(mark.size());
        return name;
    }
    // The level is one of `folders` or holds one.
    static bool holdsOneOf(const QString& level, const QStringList& folders) {
        for (const QString& folder : folders)
            if (level == folder || level.isEmpty() || folder.startsWith(level + "/")) return true;
        return false;
    }

    std::mt19937 m_random;
};

constexpr unsigned kSeed = 20261217;
constexpr int kLayouts = 3200;
constexpr int kShards = 10;  // run side by side
constexpr int kDiskLayouts = 80;
constexpr int kFailuresTold = 10;

}  // namespace

// Thousands of project files' surroundings made of the parts users give them: the home folder, a
// user folder or a watched one, a projects folder, a client, an agency, a show or an event, a year
// or a month above the job; a job named like its file (with "&", apostrophes, emoji, a job code, a
// very long name), in brackets, by a year, a day or period written as people write them, a number,
// an episode, after its file and an edit word, or otherwise; editor, edit, version, older-versions,
// dated and per-version chains in five languages; the editor's other things beside the way; other
// jobs named alike or holding nothing but their file; the client's or show's libraries; a projects
// folder at any level; files loose where they have no folder of their own. Each lands in its own
// folder.
class OwnFolderLayouts : public ::testing::TestWithParam<int> {};

TEST_P(OwnFolderLayouts, EveryGeneratedLayoutLandsInItsOwnFolder) {
    TempHome home;
    Generator generator(kSeed + GetParam());
    int failures = 0;
    for (int i = 0; i < kLayouts / kShards && failures < kFailuresTold; ++i) {
        const OwnFolderLayout layout = generator.next(false);
        const QString base = layout.homeIsBase ? home.path() : home.path() + QString("/layouts/%1").arg(i);
        if (!landsInItsOwnFolder(layout, base, home.path(), false)) ++failures;
        if (layout.homeIsBase) clearLayout(layout, base);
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
        if (!landsInItsOwnFolder(generator.next(true), disk.path(), home.path(), true)) ++failures;
    }
}

}  // namespace kestrune::test::own_folder_layouts
