#include "QueueFixture.h"

#include "ui/common/ElidedLabel.h"
#include "ui/queue/QueueItemRow.h"
#include "ui/queue/QueueView.h"
#include "ui/queue/UnknownRootDialog.h"

#include "support/ImageMount.h"
#include "support/PlacementRequests.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// A project the editor reports whose folder above may hold no projects: the disk it fills, the
// user's Documents or Desktop, Downloads, a custom Downloads folder outside the home folder. Names
// as a user of that language gives them.
struct Row {
    QString label;
    QString projectFile;
    QString own;  // empty: loose, no folder of its own
};

struct Names {
    const char* language;
    const char* disk;     // a documentary filling a disk
    const char* job;      // a job in Documents
    const char* desktop;  // one on the Desktop
    const char* client;   // a client's job unzipped from a download
    const char* loose;    // a colleague's file dropped loose
};

const Names kNames[] = {
    {"en", "Doc", "Crawford Wedding", "Launch Teaser", "ClientJob", "Promo"},
    {"nl", "Reportage", "Bruiloft Jansen", "Reclame Bakker", "Opdracht Klant", "Promo Zomer"},
    {"de", "Doku", "Hochzeit M\u00fcller", "Imagefilm", "Kundenauftrag", "Werbespot"},
    {"fr", "Documentaire", "Mariage Dupont", "Pub \u00c9t\u00e9", "Commande Client", "Bande-annonce"},
    {"es", "Documental", "Boda Garc\u00eda", "Anuncio", "Encargo Cliente", "Promo Verano"},
};

class QueueNothingToAddTest : public QueueFixture, public ::testing::WithParamInterface<Names> {
protected:
    const char* language() const override { return GetParam().language; }

    // The editor reports the project as open, as its panel does.
    void report(const QString& file) {
        ASSERT_EQ(premiereHeartbeat(file), 200);
        ASSERT_TRUE(waitFor([&] { return m_state->activeProject() && m_state->activeProject()->projectPath == file; }));
    }

    // The row's line as the queue shows it: the destination, or the reason in its place.
    QString shownLine(const QUuid& id) const {
        auto* queue = m_controller->menuBarView().findChild<QueueView*>();
        QueueItemRow* row = queue ? queue->rowFor(id) : nullptr;
        if (!row) return {};
        if (row->destinationLabel()->isVisibleTo(row)) return row->destinationLabel()->fullText();
        if (row->noticeLabel()->isVisibleTo(row)) return row->noticeLabel()->fullText().remove(QChar(0x200B));
        return {};
    }

    void fileEveryRow(bool withProjectsFolder);
};

std::string languageName(const ::testing::TestParamInfo<Names>& info) { return info.param.language; }
void PrintTo(const Names& names, std::ostream* out) { *out << names.language; }

// Laid out before the program starts, so that nothing of it is a new download of a watched folder;
// then, row by row, the editor reports the project, a song waits for it, and approve-all is
// pressed: a project with its own folder is filed into it without the unknown-root question, and
// no projects folder is added; a loose file is filed nowhere, its reason on its row, asked nothing.
void QueueNothingToAddTest::fileEveryRow(bool withProjectsFolder) {
    ASSERT_EQ(Localization::shared().language(), GetParam().language) << "run this case in a process of its own";
    const Names& names = GetParam();
    const auto name = [](const char* text) { return QString::fromUtf8(text); };
    QTemporaryDir outside;  // a disk's folder outside the home folder, holding the custom Downloads folder
    ASSERT_TRUE(outside.isValid());
    const QString incoming = outside.path() + "/Incoming";
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    ASSERT_TRUE(desktop.startsWith(m_home.path() + "/")) << desktop.toStdString();

    QList<Row> rows{
        {"a job in Documents", m_home.documents() + "/" + name(names.job) + "/" + name(names.job) + ".prproj",
         m_home.documents() + "/" + name(names.job)},
        {"a job on the Desktop", desktop + "/" + name(names.desktop) + "/Premiere/" + name(names.desktop) + ".prproj",
         desktop + "/" + name(names.desktop)},
        {"a job unzipped in Downloads", m_home.downloads() + "/" + name(names.client) + "/" + name(names.client) + ".prproj",
         m_home.downloads() + "/" + name(names.client)},
        {"a job in the custom Downloads folder outside the home folder",
         incoming + "/" + name(names.client) + "/" + name(names.client) + ".prproj", incoming + "/" + name(names.client)},
        {"a file loose in the custom Downloads folder outside the home folder",
         incoming + "/" + name(names.loose) + ".prproj", {}},
    };
    ImageMount disk(ImageMount::Format::exfat);
    if (disk.path().isEmpty()) std::cout << "no disk of its own: " << disk.unavailable().toStdString() << "\n";
    else rows.prepend({"a disk of its own", disk.path() + "/Premiere/" + name(names.disk) + ".prproj", disk.path()});
    for (const Row& row : rows) writeFile(row.projectFile, "project");
    ASSERT_TRUE(QDir().mkpath(m_home.documents() + "/Invoices"));
    ASSERT_TRUE(QDir().mkpath(incoming + "/Invoices"));

    const QStringList roots = withProjectsFolder ? QStringList{work()} : QStringList{};
    if (withProjectsFolder) ASSERT_TRUE(QDir().mkpath(work() + "/Other/Footage"));
    startQueue(roots, false, [&](Config& config) { config.customDownloadsFolder = incoming; });
    QList<QUuid> asked;
    QObject::connect(m_processor.get(), &QueueProcessor::waitingForAnswerChanged, [&](const QUuid& id) {
        if (m_processor->isWaitingForAnswer(id)) asked.append(id);
    });

    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label.toStdString());
        EXPECT_EQ(suggestedRoot(row.projectFile, m_state->config().watchedFolders()), std::nullopt)
            << "nothing may be offered to add";
        report(row.projectFile);
        const ProjectInfo project = *m_state->activeProject();
        DownloadItem song = queuedFile(QString("song%1.wav").arg(++n), AssetType::music, project);
        m_state->updateQueuedItem(song.id, [](DownloadItem& i) { i.predictedMood = "Happy"; });
        QueueView* queue = showQueue();
        ASSERT_NE(queue, nullptr);

        if (row.own.isEmpty()) {
            const QString why =
                Localization::shared().format("path.error.no_folder_of_its_own %@", {QFileInfo(row.projectFile).path()});
            ASSERT_TRUE(waitFor([&] { return shownLine(song.id) == why; })) << shownLine(song.id).toStdString();
            EXPECT_FALSE(queue->rowFor(song.id)->processButton()->isEnabled());
            EXPECT_FALSE(queue->processAllButton()->isEnabled()) << "nothing to place";
            EXPECT_EQ(entry(song.id)->status, ItemStatus::queued);
            EXPECT_TRUE(QFileInfo::exists(song.path));
        } else {
            // A disk of its own is named by where it is mounted.
            const QString line = lineAsFound(project, row.own, row.own + "/03_Audio/Mood/Happy");
            ASSERT_TRUE(waitFor([&] { return shownLine(song.id) == line; })) << shownLine(song.id).toStdString();
            ASSERT_TRUE(queue->processAllButton()->isEnabled());
            queue->processAllButton()->click();
            ASSERT_TRUE(waitFor([&] { return entry(song.id)->status == ItemStatus::completed; }))
                << entry(song.id)->failureReason.value_or("").toStdString();
            ASSERT_TRUE(waitUntilIdle());
            const QString filed = row.own + "/03_Audio/Mood/Happy/" + QFileInfo(song.path).fileName();
            EXPECT_EQ(entry(song.id)->targetPath, filed);
            EXPECT_TRUE(QFileInfo(filed).isFile());
        }
        EXPECT_EQ(asked, QList<QUuid>()) << "the unknown-root question was asked";
        EXPECT_EQ(m_state->config().projectRoots, roots) << "no projects folder was added";
        m_controller->hidePopover();
        m_state->removeQueuedItems({song.id});
    }
}

}  // namespace

TEST_P(QueueNothingToAddTest, AProjectWithNoProjectsFolderToAddIsFiledWithoutAQuestionBesideOne) { fileEveryRow(true); }
TEST_P(QueueNothingToAddTest, AProjectWithNoProjectsFolderToAddIsFiledWithoutAQuestion) { fileEveryRow(false); }

INSTANTIATE_TEST_SUITE_P(Languages, QueueNothingToAddTest, ::testing::ValuesIn(kNames), languageName);
