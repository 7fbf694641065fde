/*
 * Checks the wording of folder sync statuses in German, French, Dutch and Spanish. Each case sets
 * up a temporary home, settles the language and then hands a table of statuses and expected texts
 * to a shared helper. The helper compares the text of a badge and puts a full row for each status
 * on a sheet that is saved as a picture. The language has to be set before any text is looked up,
 * so the order of the first lines in each case matters.
 */
#include "core/FolderSyncRecords.h"
#include "core/JsonValues.h"
#include "core/Localization.h"
#include "platform/UserDefaults.h"
#include "ui/foldersync/FolderSyncRow.h"
#include "ui/foldersync/FolderSyncStatusBadge.h"

#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace kestrune::test {
namespace {

// The language is settled by the first text a process looks up; ctest runs each case in a
// process of its own.
void speakInFolderSyncTest(const char* language) {
    // The setting is written before `Localization::shared()` is first asked. If an earlier case in
    // the same process had looked up a text, the old language would still be in force and the
    // check below would fail with its hint.
    UserDefaults::standard().set(Localization::kLanguagesKey, QStringList{QString::fromLatin1(language)});
    ASSERT_EQ(Localization::shared().language(), language) << "run this case in a process of its own";
}

// One line of a table. `lastSync` matters to the idle status: without a date it reads as waiting
// for files, with one it tells how long ago the last sync was. The other lines leave it empty.
struct StatusText {
    FolderSyncStatus status;
    std::optional<TimeStamp> lastSync;
    QString text;
};

// Each status as a row's badge says it, and a sheet of full rows of a sync of `folder` into
// `project`, one a status, saved as a screen.
void expectStatusTexts(const QList<StatusText>& cases, const QString& folder, const QString& project,
                       const QString& screen) {
    // The folder is made first, so the rows on the sheet stand for a folder that exists.
    QDir().mkpath(folder);
    QWidget sheet;
    auto* column = new QVBoxLayout(&sheet);
    for (const StatusText& c : cases) {
        // The text is read from a badge built for this check alone. The row added below is there
        // for the picture.
        EXPECT_EQ(FolderSyncStatusBadge(c.status, c.lastSync).text(), c.text);
        FolderSync sync;
        sync.id = newUuid();
        sync.folderPath = folder;
        sync.projectPath = project;
        sync.premiereBinRoot = QStringLiteral("Footage/A-cam");
        sync.lastSyncDate = c.lastSync;
        // The sheet is the parent of each row and deletes them all when it goes out of scope.
        column->addWidget(new FolderSyncRow(sync, c.status, false, &sheet));
    }
    // The width is fixed and the height follows from the rows, so a longer table gives a taller
    // picture instead of squeezed rows.
    sheet.resize(560, sheet.sizeHint().height());
    sheet.show();
    sheet.grab().save(screensFolder() + "/" + screen);
}

}  // namespace

// Every status a folder sync reports reads in the interface language, with its plural forms.
TEST(FolderSyncLanguage, EveryStatusReadsInGerman) {
    // The temporary home comes before the language, so it is in place when the setting is written.
    TempHome home;
    speakInFolderSyncTest("de");
    // Taken once, so that `now - 300` is 300 seconds back, the five minutes the text names.
    const double now = kestrune::now();
    // The numbers are picked for their edges. 0.456 reads as 45 and not 46, so the percentage is
    // cut, not rounded. 1 and 20 take the singular and the plural, and 1200 shows the German
    // thousands point. A wait for one file names it, a wait for three gives the count.
    expectStatusTexts(
        {
            {FolderSyncStatus::syncing(0.456, "A001C003.mov"), {}, "45 % - A001C003.mov"},
            {FolderSyncStatus::importing(0.5, 1), {}, "50 % - 1 Datei wird importiert…"},
            {FolderSyncStatus::importing(0.5, 20), {}, "50 % - 20 Dateien werden importiert…"},
            {FolderSyncStatus::importingInto(0.9, "Footage/Tag 1", 1), {}, "90 % - Import nach Footage/Tag 1 (1 Datei)"},
            {FolderSyncStatus::importingInto(0.9, "A-cam", 1200), {}, "90 % - Import nach A-cam (1.200 Dateien)"},
            {FolderSyncStatus::completed(3), {}, "Abgeglichene Dateien: 3"},
            {FolderSyncStatus::error(FolderSyncStatus::Failure::folderUnreadable), {}, "Ordner lässt sich nicht öffnen"},
            {FolderSyncStatus::idle(), {}, "Wartet auf Dateien"},
            {FolderSyncStatus::idle(), now - 300, "Letzter Abgleich vor 5 Min."},
            {FolderSyncStatus::waiting("A001C003.mov", 1), {}, "Wartet, bis A001C003.mov fertig geschrieben ist"},
            {FolderSyncStatus::waiting("A001C003.mov", 3), {}, "Wartet, bis 3 Dateien fertig geschrieben sind"},
        },
        home.path() + "/RAID/Drehtag 2/A-cam", home.path() + "/RAID/Werbefilm/Werbefilm.prproj",
        "foldersync-statuses-de.png");

    // The row of a sync whose folder cannot be opened, as the user meets it.
    FolderSync sync;
    sync.id = newUuid();
    // Only the A-cam folder beside it was created above, so this path does not exist on disk and
    // the row agrees with the error it is given.
    sync.folderPath = home.path() + "/RAID/Drehtag 2/Drohne";  // its card reader was unplugged
    sync.projectPath = home.path() + "/RAID/Werbefilm/Werbefilm.prproj";
    // This row has no parent, so it is a window of its own and can be shown and grabbed without a
    // sheet.
    FolderSyncRow row(sync, FolderSyncStatus::error(FolderSyncStatus::Failure::folderUnreadable), false);
    row.resize(480, row.sizeHint().height());
    row.show();
    row.grab().save(screensFolder() + "/foldersync-row-error-de.png");
}

TEST(FolderSyncLanguage, EveryStatusReadsInFrench) {
    TempHome home;
    speakInFolderSyncTest("fr");
    const double now = kestrune::now();
    // The same statuses as in German, with French plural forms: 1 fichier, 20 fichiers. The count
    // of synced files stands after a colon, so that sentence needs no plural form.
    expectStatusTexts(
        {
            {FolderSyncStatus::syncing(0.456, "A001C003.mov"), {}, "45 % - A001C003.mov"},
            {FolderSyncStatus::importing(0.5, 1), {}, "50 % - Importation de 1 fichier…"},
            {FolderSyncStatus::importing(0.5, 20), {}, "50 % - Importation de 20 fichiers…"},
            {FolderSyncStatus::importingInto(0.9, "Rushes/Jour 1", 1), {}, "90 % - Importation dans Rushes/Jour 1 (1 fichier)"},
            {FolderSyncStatus::importingInto(0.9, "A-cam", 2), {}, "90 % - Importation dans A-cam (2 fichiers)"},
            {FolderSyncStatus::completed(3), {}, "Fichiers synchronisés : 3"},
            {FolderSyncStatus::error(FolderSyncStatus::Failure::folderUnreadable), {}, "Impossible d’ouvrir le dossier"},
            {FolderSyncStatus::idle(), {}, "En attente de fichiers"},
            {FolderSyncStatus::idle(), now - 300, "Dernière synchro il y a 5 min"},
            {FolderSyncStatus::waiting("A001C003.mov", 1), {}, "En attente de la fin de l'écriture de A001C003.mov"},
            {FolderSyncStatus::waiting("A001C003.mov", 3), {}, "En attente de la fin de l'écriture de 3 fichiers"},
        },
        home.path() + "/RAID/Tournage 2/A-cam", home.path() + "/RAID/Publicité/Publicité.prproj",
        "foldersync-statuses-fr.png");
}

// Dutch and Spanish put the count where their own word order has it, not where the English has it.
TEST(FolderSyncLanguage, EveryStatusReadsInDutch) {
    TempHome home;
    speakInFolderSyncTest("nl");
    // Only the statuses with a count are listed. "1 bestand wordt" against "20 bestanden worden"
    // shows that the verb changes with the number too, and the percent sign follows the figure
    // without a space.
    expectStatusTexts(
        {
            {FolderSyncStatus::importing(0.5, 1), {}, "50% - 1 bestand wordt geïmporteerd…"},
            {FolderSyncStatus::importing(0.5, 20), {}, "50% - 20 bestanden worden geïmporteerd…"},
            {FolderSyncStatus::importingInto(0.9, "Footage/Dag 1", 1), {}, "90% - 1 bestand wordt geïmporteerd in Footage/Dag 1"},
            {FolderSyncStatus::importingInto(0.9, "A-cam", 1200), {}, "90% - 1.200 bestanden worden geïmporteerd in A-cam"},
            {FolderSyncStatus::waiting("A001C003.mov", 3), {}, "Wacht tot 3 bestanden helemaal geschreven zijn"},
        },
        home.path() + "/RAID/Draaidag 2/A-cam", home.path() + "/RAID/Reclame/Reclame.prproj",
        "foldersync-statuses-nl.png");
}

TEST(FolderSyncLanguage, EveryStatusReadsInSpanish) {
    TempHome home;
    speakInFolderSyncTest("es");
    // When importing into a bin the count comes last, in brackets, while the waiting text has it
    // in the middle of the sentence. Both must take the right number from the same kind of status.
    expectStatusTexts(
        {
            {FolderSyncStatus::importing(0.5, 1), {}, "50 % - Importando 1 archivo…"},
            {FolderSyncStatus::importingInto(0.9, "Footage/Día 1", 2), {}, "90 % - Importando en Footage/Día 1 (2 archivos)"},
            {FolderSyncStatus::waiting("A001C003.mov", 3), {}, "Esperando a que 3 archivos terminen de escribirse"},
        },
        home.path() + "/RAID/Rodaje 2/A-cam", home.path() + "/RAID/Anuncio/Anuncio.prproj",
        "foldersync-statuses-es.png");
}

}  // namespace kestrune::test
