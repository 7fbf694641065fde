/*
 * Compares the texts that windows, menus and reports show with the exact words expected in a given
 * language. The cases that build widgets call useLanguage before any text is looked up, then
 * create the view directly from hand-made records, without a running application state. The case
 * on editor bins needs no language setting: it reads the string tables from disk and holds them
 * against each other.
 */
#include "app/Updater.h"
#include "cardkeep/CardkeepCopyEngine.h"
#include "core/Localization.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "ui/cardkeep/CardkeepReportView.h"
#include "ui/cardkeep/ReportStatRow.h"
#include "ui/common/FolderPanel.h"
#include "ui/queue/ConflictDialogWindowController.h"
#include "ui/queue/HistoryItemRow.h"
#include "ui/queue/HistoryView.h"

#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QListView>
#include <QCoreApplication>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// The language is settled by the first text a process looks up; ctest runs each case in a
// process of its own.
void useLanguage(const char* language) {
    // Has to be stored before the first call of Localization::shared(), because a language already
    // settled no longer follows the setting.
    UserDefaults::standard().set(Localization::kLanguagesKey, QStringList{QString::fromLatin1(language)});
    ASSERT_EQ(Localization::shared().language(), language) << "run this case in a process of its own";
}

// The title of the window that asks about a taken name.
QString conflictWindowTitle(const TempHome& home) {
    DownloadItem item;
    item.id = QUuid::createUuid();
    item.path = home.downloads() + "/clip.wav";
    item.targetPath = home.path() + "/Work/Film/03_Audio/clip.wav";
    // A guarded pointer, because closing may delete the controller; the title is read before that.
    QPointer<ConflictDialogWindowController> conflict = new ConflictDialogWindowController(item, [](ConflictResolution) {});
    const QString title = conflict->window()->windowTitle();
    conflict->close();
    // No event loop runs in this helper, so deletions put off until later are carried out here.
    // The null receiver covers all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return title;
}

QStringList typeMenuEntries(HistoryItemRow& row) {
    row.moveButton()->click();  // the menus are made when the picker opens
    QStringList entries;
    for (int i = 0; i < row.typeMenu()->count(); ++i) entries << row.typeMenu()->itemText(i);
    return entries;
}

}  // namespace

// Everything on screen speaks the interface language: the question windows' titles, the asset
// types in menus and rows, the report's check count, the reason updates are off.
TEST(InterfaceLanguage, AGermanProgramShowsNoEnglishOrDutchTexts) {
    TempHome home;
    useLanguage("de");

    EXPECT_EQ(conflictWindowTitle(home), "Dateikonflikt");

    HistoryItem record;
    record.id = QUuid::createUuid();
    record.filename = "Morgenlicht.wav";
    record.assetType = AssetType::vo;
    record.destinationPath = home.path() + "/Work/Film/03_Audio/Morgenlicht.wav";
    // Built with a null state, since the type menu needs only the record.
    HistoryView history({record}, nullptr, {});
    ASSERT_EQ(history.rows().size(), 1);
    // The whole list is compared, so an extra entry, a missing one or a changed order fails just
    // as an untranslated one does.
    EXPECT_EQ(typeMenuEntries(*history.rows().first()),
              (QStringList{"Musik", "Soundeffekt", "Voice-over", "Filmmaterial", "Motion-Grafik", "Grafik",
                           "Stock-Footage"}));
    history.resize(400, 350);
    history.grab().save(screensFolder() + "/history-list-de.png");

    CardkeepCopyReport report;
    report.projectName = "Hochzeit";
    report.volumeName = "EOS_DIGITAL";
    CardkeepReportView view(report);
    ASSERT_FALSE(view.statRows().isEmpty());
    // The report has no results in it, and its three checks still count as passed.
    EXPECT_EQ(view.statRows().first()->detail(), "3/3 Prüfungen");

    // Default options carry no update address, which gives the reason for the text below.
    const Updater updates{UpdaterOptions{}};
    EXPECT_EQ(updates.feedProblem(), "es ist keine Update-Adresse eingerichtet");
}

// Qt's folder chooser speaks the interface language too.
TEST(InterfaceLanguage, AGermanProgramsFolderChooserIsGerman) {
    TempHome home;
    useLanguage("de");
    FolderPanel::Request request;
    request.startFolder = home.path();
    // The call returns while the dialog is open, so the dialog is looked for among the top-level
    // windows until it is visible.
    FolderPanel::choose(request, nullptr, {});
    QFileDialog* chooser = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible()) chooser = dialog;
        return chooser != nullptr;
    }));
    EXPECT_EQ(chooser->windowTitle(), "Verzeichnis suchen");
    EXPECT_EQ(chooser->labelText(QFileDialog::LookIn), "Suchen in:");
    // For the two buttons it is enough that the English words are gone; their exact German wording
    // is left open.
    EXPECT_NE(chooser->labelText(QFileDialog::Accept), "Choose");
    EXPECT_NE(chooser->labelText(QFileDialog::Reject), "Cancel");
    chooser->resize(640, 420);
    chooser->grab().save(screensFolder() + "/folder-chooser-de.png");
    chooser->reject();
}

// The card copy records its failures in fixed English (its log reads them back); the report view
// and the text report the user reads give them in the interface language.
TEST(InterfaceLanguage, AGermanProgramGivesTheCardCopysFailuresInGerman) {
    TempHome home;
    useLanguage("de");
    // Built from the system's own message, so the recorded text matches what this platform really
    // gives for a full disk.
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    // Each recorded text stands beside the one the user should read. An error number without a
    // wording of its own falls back to a general sentence with that number, as EXFULL does with
    // 54. Sizes are grouped the German way, so 4096 becomes 4.096. A text that fits no known
    // pattern passes through unchanged, as the last pair shows.
    const struct {
        QString recorded;
        QString shown;
    } cases[] = {
        {"Copy failed: " + noSpace, "Kopieren fehlgeschlagen: Kein Platz mehr auf dem Gerät"},
        {"Rename failed: " + QString::fromLocal8Bit(std::strerror(EACCES)), "Umbenennen fehlgeschlagen: Keine Berechtigung"},
        {"Copy failed: " + QString::fromLocal8Bit(std::strerror(EXFULL)), "Kopieren fehlgeschlagen: Unerwarteter Systemfehler (Nummer 54)"},
        {"Copy failed: no free name", "Kopieren fehlgeschlagen: kein freier Name"},
        {"Size mismatch: source 4096 vs dest 1024", "Größe stimmt nicht: Quelle 4.096, Ziel 1.024"},
        {"Checksum mismatch", "Prüfsumme stimmt nicht überein"},
        {"Byte comparison mismatch", "Byte-Vergleich stimmt nicht überein"},
        {"Cancelled", "Abgebrochen"},
        {"The name \"a/b\" holds a separator", "The name \"a/b\" holds a separator"},
    };
    CardkeepCopyReport report;
    report.projectName = "Hochzeit";
    report.volumeName = "EOS_DIGITAL";
    for (const auto& c : cases) {
        CardkeepCopyResult result;
        result.id = QUuid::createUuid();
        // Numbered from the results so far and padded to four digits: the first file is C0001.MP4,
        // the ninth and last C0009.MP4.
        result.sourceFile.fileName = QStringLiteral("C%1.MP4").arg(report.results.size() + 1, 4, 10, QChar(u'0'));
        result.sourceFile.fileSize = 4096;
        result.destinationPath = home.path() + "/Hochzeit/02_Footage/" + result.sourceFile.fileName;
        result.error = c.recorded;
        report.results.append(result);
    }
    report.totalFiles = report.results.size();

    CardkeepReportView view(report);
    ASSERT_NE(view.failedList(), nullptr);
    QAbstractItemModel* failed = view.failedList()->model();
    // One row for each case, in the same order, which lets the loop compare row i with case i.
    ASSERT_EQ(failed->rowCount(), int(std::size(cases)));
    const QString text = CardkeepCopyEngine::txtReport(report, report.endTime);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].recorded.toStdString());
        EXPECT_EQ(failed->index(i, 0).data(Qt::ToolTipRole).toString(), cases[i].shown);
        // The line break is part of the match, so a German text followed by leftover English words
        // would fail.
        EXPECT_TRUE(text.contains("ERROR: " + cases[i].shown + "\n")) << text.toStdString();
    }
    EXPECT_EQ(report.results.first().error, "Copy failed: " + noSpace) << "the record keeps its words";
    view.resize(520, 640);
    view.grab().save(screensFolder() + "/cardkeep-report-failures-de.png");
}

// The counterpart to the German title: together they show that the title follows the setting.
TEST(InterfaceLanguage, AnEnglishProgramTitlesTheConflictQuestionInEnglish) {
    TempHome home;
    useLanguage("en");
    EXPECT_EQ(conflictWindowTitle(home), "File conflict");
}

// An editor's bin has one name in each language: a text about bins never says it in a second word
// (a user would look for two different things). The card's own bins are folders, named so apart.
TEST(InterfaceLanguage, EachLanguageNamesAnEditorsBinWithOneWord) {
    // The tables are read as files because one process can speak only one language, while this
    // case compares five.
    const QString folder = Paths::resources() + "/" + Localization::kStringsFolder;
    const QJsonObject english = QJsonDocument::fromJson(readFile(folder + "/en.json")).object();
    ASSERT_FALSE(english.isEmpty());
    // Matches "bin" and "bins" as whole words in either case, but not "binary" or "combine".
    const QRegularExpression mentionsBin(QStringLiteral("\\bbins?\\b"), QRegularExpression::CaseInsensitiveOption);
    QStringList binTexts;
    for (auto it = english.begin(); it != english.end(); ++it)
        if (!it.key().startsWith("cardkeep.") && mentionsBin.match(it.value().toString()).hasMatch()) binTexts << it.key();
    // Without this floor, a filter that found nothing would let the loops below pass without
    // checking a text.
    ASSERT_GE(binTexts.size(), 5);
    const struct {
        const char* language;
        const char* word;  // as it stands in every such text, its plural included
        bool saysBin;      // "bin" itself is the word
    } languages[] = {{"en", "bin", true}, {"nl", "bin", true}, {"de", "Ablage", false}, {"fr", "chutier", false},
                     {"es", "bandeja", false}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        const QJsonObject table =
            QJsonDocument::fromJson(readFile(folder + "/" + QString::fromLatin1(l.language) + ".json")).object();
        // A key missing from a table gives an empty text, which fails here too. The word may be
        // part of a longer one, so "Ablagen" satisfies "Ablage".
        for (const QString& key : binTexts)
            EXPECT_TRUE(table.value(key).toString().contains(QString::fromLatin1(l.word), Qt::CaseInsensitive))
                << key.toStdString() << ": " << table.value(key).toString().toStdString();
        // Where the word is "bin" itself, the search for stray uses below would reject the right
        // texts.
        if (l.saysBin) continue;
        // Covers the whole table, the card texts included. In German the verb form "bin" would be
        // caught as well.
        for (auto it = table.begin(); it != table.end(); ++it)
            EXPECT_FALSE(mentionsBin.match(it.value().toString()).hasMatch())
                << it.key().toStdString() << ": " << it.value().toString().toStdString();
    }
}
