#include "QueueFixture.h"

#include "ui/common/ElidedLabel.h"
#include "ui/common/FloatingDialogWindow.h"
#include "ui/queue/QueueItemRow.h"
#include "ui/queue/UnknownRootDialog.h"

#include "support/WaitFor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

// Named, so that the folder's batched compile keeps these apart from its other files' helpers.
namespace kestrune::test::queue_own_folder_rows {

namespace {

const QString kArrow = QStringLiteral(" \u2192 ");

// A job the user made in a client's, a show's or an event's folder, named as the job itself can be
// named: a year or a job number in brackets, a date or a number in a folder named like the file,
// the file's name joined to an edit word, the client's or show's own name; or kept in its editor's
// dated or "Projects" folder. At its first download it holds nothing but its file, beside the shared
// folders and the other jobs that must never receive its material.
struct Row {
    const char* language;
    QStringList entries;  // folders, and "file:" files, relative to the row's own folder
    QString projectFile;
    QString own;
    QString projectsFolder;
    QString shown;  // the own folder's name on the line after the project's, where not named like the file
};

const Row kRows[] = {
    {"de", {"Events/Sommerfest/Footage", "Events/Sommerfest/Sommerfest (2025)/Montage/Sommerfest (2025).prproj"},
     "Events/Sommerfest/Sommerfest (2026)/Montage/Sommerfest (2026).prproj", "Events/Sommerfest/Sommerfest (2026)",
     "Events", ""},
    {"de", {"Shows/Magazin/2026-12-04/Magazin.prproj", "Shows/Magazin/Bibliothek/Musik", "Shows/Magazin/Footage"},
     "Shows/Magazin/2026-12-11/Magazin.prproj", "Shows/Magazin/2026-12-11", "Shows", "2026-12-11"},
    {"de", {"Kunden/Lichtblick/Logos", "Kunden/Lichtblick/04.12.2026/Schnitt/Lichtblick.prproj"},
     "Kunden/Lichtblick/11.12.2026/Schnitt/Lichtblick.prproj", "Kunden/Lichtblick/11.12.2026", "Kunden", "11.12.2026"},
    {"de", {"Work/Projekte/Messe/Messe.prproj", "Work/Projekte/Messe/Rohmaterial"},
     "Work/Projekte/Hochzeit Schnitt/Hochzeit_v2.prproj", "Work/Projekte/Hochzeit Schnitt", "Work/Projekte",
     "Hochzeit Schnitt"},
    // A client's or a show's first job, named after it, beside its invoices, logos and library.
    {"de",
     {"Kunden/Lichtblick/Rechnungen", "Kunden/Lichtblick/Logos", "Kunden/Lichtblick/03_Audio/Mood/Happy",
      "Kunden/Lichtblick/Footage"},
     "Kunden/Lichtblick/Lichtblick/Lichtblick.prproj", "Kunden/Lichtblick/Lichtblick", "Kunden", ""},
    {"de", {"Shows/Magazin/Bibliothek/Musik", "Shows/Magazin/Logos"}, "Shows/Magazin/Magazin/Magazin.prproj",
     "Shows/Magazin/Magazin", "Shows", ""},
    // Kept in its edit folder's month: the job is the folder named like the file above it.
    {"de", {"Auftraege/Messe/Messe.prproj", "Auftraege/Messe/Rohmaterial"},
     "Auftraege/Imagefilm/Schnitt/Dezember/Imagefilm.prproj", "Auftraege/Imagefilm", "Auftraege", ""},
    {"en", {"Clients/Acme/Logos", "Clients/Acme/Music"}, "Clients/Acme/Acme (0142)/Edit/Acme (0142).prproj",
     "Clients/Acme/Acme (0142)", "Clients", ""},
    {"en", {"Events/Gala/2025/Gala.prproj", "Events/Gala/2025/Footage"}, "Events/Gala/2026/Gala.prproj",
     "Events/Gala/2026", "Events", "2026"},
    {"en", {"Shows/Harbour Life/103/Edit/Harbour Life.prproj", "Shows/Harbour Life/Library/Music"},
     "Shows/Harbour Life/104/Edit/Harbour Life.prproj", "Shows/Harbour Life/104", "Shows", "104"},
    {"en", {"Jobs/Launch/Launch.prproj", "Jobs/Launch/Footage"}, "Jobs/Wedding Edit/Wedding.prproj", "Jobs/Wedding Edit",
     "Jobs", "Wedding Edit"},
    {"en", {"Clients/Acme/Logos", "Clients/Acme/Music", "Clients/Acme/Invoices"}, "Clients/Acme/Acme Edit/Acme.prproj",
     "Clients/Acme/Acme Edit", "Clients", "Acme Edit"},
    // Kept in a dated folder of its "Projects" folder.
    {"en", {"Jobs/Spot/Spot.prproj", "Jobs/Spot/Footage"}, "Jobs/Launch/Projects/2026-12-11/Launch.prproj", "Jobs/Launch",
     "Jobs", ""},
    {"nl", {"Klanten/Bakker/Logo's", "Klanten/Bakker/Muziek"}, "Klanten/Bakker/Bakker (0142)/Bewerking/Bakker (0142).prproj",
     "Klanten/Bakker/Bakker (0142)", "Klanten", ""},
    {"nl", {"Shows/Journaal/Week 49/Journaal.prproj", "Shows/Journaal/Beelden"}, "Shows/Journaal/Week 50/Journaal.prproj",
     "Shows/Journaal/Week 50", "Shows", "Week 50"},
    {"fr", {"Clients/Mairie/Logos", "Clients/Mairie/Musique"},
     "Clients/Mairie/F\u00eate (2026)/Montage/F\u00eate (2026).prproj", "Clients/Mairie/F\u00eate (2026)", "Clients", ""},
    {"fr", {"\u00c9missions/Le Quartier/Semaine 49/Le Quartier.prproj", "\u00c9missions/Le Quartier/Habillage"},
     "\u00c9missions/Le Quartier/Semaine 50/Le Quartier.prproj", "\u00c9missions/Le Quartier/Semaine 50",
     "\u00c9missions", "Semaine 50"},
    {"es", {"Clientes/Bodega Sur/0141/Bodega Sur.prproj", "Clientes/Bodega Sur/Logos"},
     "Clientes/Bodega Sur/0142/Bodega Sur.prproj", "Clientes/Bodega Sur/0142", "Clientes", "0142"},
    {"es", {"Clientes/Sol/Anuncio/Montaje/Anuncio.prproj", "Clientes/Sol/M\u00fasica"},
     "Clientes/Sol/Boda Montaje/Boda.prproj", "Clientes/Sol/Boda Montaje", "Clientes", "Boda Montaje"},
};

// How the project reaches the queue.
enum class Road {
    heartbeat,  // the editor reports it open: the folder above its own folder is added, nothing asked
    picked,     // chosen by hand while no projects folder holds it: the unknown-root question offers the
                // folder above its own folder
};

struct Case {
    const char* language;
    Road road;
    bool withProjectsFolder;
};

class QueueOwnFolderRowsTest : public QueueFixture, public ::testing::WithParamInterface<Case> {
protected:
    const char* language() const override { return GetParam().language; }
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.language) + (info.param.road == Road::heartbeat ? "_reported" : "_picked") +
           (info.param.withProjectsFolder ? "_inAProjectsFolder" : "_withoutOne");
}
void PrintTo(const Case& c, std::ostream* out) { *out << c.language; }

UnknownRootDialog* openQuestion() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* floating = qobject_cast<FloatingDialogWindow*>(window); floating && floating->isVisible())
            if (auto* dialog = floating->findChild<UnknownRootDialog*>()) return dialog;
    return nullptr;
}

}  // namespace

// The language's rows laid out side by side, then, row by row, the project reaches the queue by its
// road, a song waits for it and approve-all is pressed: the song lands in the folder the user made
// for the job, never in the client's, the show's or the event's folder, their shared library or a
// sibling job; the only folder added or offered is the one holding the job.
TEST_P(QueueOwnFolderRowsTest, AJobsFirstDownloadLandsInTheJob) {
    const Case& c = GetParam();
    ASSERT_EQ(Localization::shared().language(), c.language) << "run this case in a process of its own";
    QList<Row> rows;
    for (const Row& row : kRows)
        if (QString::fromLatin1(row.language) == c.language) rows.append(row);
    const auto base = [&](int i) { return m_home.path() + QString("/rows/%1").arg(i); };
    QStringList roots;
    for (int i = 0; i < rows.size(); ++i) {
        for (const QString& entry : rows[i].entries + QStringList{rows[i].projectFile}) {
            const QString path = base(i) + "/" + entry;
            if (path.endsWith(".prproj")) writeFile(path, "project");
            else ASSERT_TRUE(QDir().mkpath(path));
        }
        if (c.withProjectsFolder) roots.append(base(i) + "/" + rows[i].projectsFolder);
    }
    startQueue(roots);
    QList<QString> offered;

    for (int i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.projectFile.toStdString());
        const QString file = base(i) + "/" + row.projectFile;
        const QString own = base(i) + "/" + row.own;
        const QString above = QFileInfo(own).path();
        const QStringList before = m_state->config().projectRoots;
        ProjectInfo project;
        if (c.road == Road::heartbeat) {
            ASSERT_EQ(premiereHeartbeat(file), 200);
            ASSERT_TRUE(waitFor([&] { return m_state->activeProject() && m_state->activeProject()->projectPath == file; }));
            project = *m_state->activeProject();
            const QStringList added = c.withProjectsFolder ? QStringList{} : QStringList{above};
            EXPECT_EQ(m_state->config().projectRoots.mid(before.size()), added);
        } else {
            project = m_state->findOrCreateNLEProject(file);
        }
        DownloadItem song = queuedFile(QString("song%1.wav").arg(i), AssetType::music, project);
        m_state->updateQueuedItem(song.id, [](DownloadItem& item) { item.predictedMood = "Happy"; });
        QueueView* queue = showQueue();
        ASSERT_NE(queue, nullptr);
        ASSERT_TRUE(waitFor([&] { return queue->processAllButton()->isEnabled(); }));
        // The line on screen before anything moves names the job, then its own folder where that
        // is not named like the file.
        QString line;
        ASSERT_TRUE(waitFor([&] {
            QueueItemRow* shown = queue->rowFor(song.id);
            line = shown && shown->destinationLabel()->isVisibleTo(shown) ? shown->destinationLabel()->fullText() : QString();
            return !line.isEmpty();
        }));
        // Picked once the folder above it is listed, the job is that list's folder project, named by itself.
        const bool listedFolder = project.projectPath != file;
        if (listedFolder) EXPECT_EQ(project.projectPath, own);
        const QString head = listedFolder || row.shown.isEmpty() ? project.name : project.name + kArrow + row.shown;
        EXPECT_TRUE(line.startsWith(head + kArrow)) << line.toStdString();
        queue->processAllButton()->click();

        const bool asks = c.road == Road::picked && !c.withProjectsFolder;
        if (asks) {
            ASSERT_TRUE(waitFor([] { return openQuestion() != nullptr; })) << "the unknown-root question";
            UnknownRootDialog* question = openQuestion();
            offered.append(question->suggestion());
            EXPECT_EQ(question->suggestion(), above);
            EXPECT_TRUE(question->addRootBox()->isChecked());
            question->proceedButton()->click();
        }
        ASSERT_TRUE(waitFor([&] { return entry(song.id)->status == ItemStatus::completed; }))
            << entry(song.id)->failureReason.value_or("").toStdString();
        ASSERT_TRUE(waitUntilIdle());
        const QString filed = entry(song.id)->targetPath.value_or("");
        EXPECT_TRUE(filed.startsWith(own + "/")) << filed.toStdString();
        EXPECT_TRUE(QFileInfo(filed).isFile());
        const QStringList below = QDir(own).relativeFilePath(QFileInfo(filed).path()).split('/', Qt::SkipEmptyParts);
        EXPECT_EQ(line, (QStringList{head} + below).join(kArrow)) << "the line shown before approval";
        if (!asks) EXPECT_EQ(openQuestion(), nullptr) << "nothing asked";
        if (asks) EXPECT_EQ(m_state->config().projectRoots.mid(before.size()), QStringList{above});
        m_controller->hidePopover();
        m_state->removeQueuedItems({song.id});
    }
    if (c.road == Road::picked && !c.withProjectsFolder) EXPECT_EQ(offered.size(), rows.size());
}

INSTANTIATE_TEST_SUITE_P(Rows, QueueOwnFolderRowsTest,
                         ::testing::Values(Case{"de", Road::heartbeat, false}, Case{"de", Road::picked, false},
                                           Case{"de", Road::heartbeat, true}, Case{"en", Road::heartbeat, false},
                                           Case{"en", Road::picked, false}, Case{"en", Road::picked, true},
                                           Case{"nl", Road::heartbeat, false}, Case{"nl", Road::picked, false},
                                           Case{"fr", Road::heartbeat, true}, Case{"fr", Road::picked, false},
                                           Case{"es", Road::heartbeat, false}, Case{"es", Road::picked, false},
                                           Case{"es", Road::heartbeat, true}),
                         caseName);

}  // namespace kestrune::test::queue_own_folder_rows
