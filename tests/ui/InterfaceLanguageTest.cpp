#include "app/Updater.h"
#include "core/Localization.h"
#include "platform/UserDefaults.h"
#include "ui/cardkeep/CardkeepReportView.h"
#include "ui/cardkeep/ReportStatRow.h"
#include "ui/queue/ConflictDialogWindowController.h"
#include "ui/queue/HistoryItemRow.h"
#include "ui/queue/HistoryView.h"

#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// The language is settled by the first text a process looks up; ctest runs each case in a
// process of its own.
void useLanguage(const char* language) {
    UserDefaults::standard().set(Localization::kLanguagesKey, QStringList{QString::fromLatin1(language)});
    ASSERT_EQ(Localization::shared().language(), language) << "run this case in a process of its own";
}

// The title of the window that asks about a taken name.
QString conflictWindowTitle(const TempHome& home) {
    DownloadItem item;
    item.id = QUuid::createUuid();
    item.path = home.downloads() + "/clip.wav";
    item.targetPath = home.path() + "/Work/Film/03_Audio/clip.wav";
    QPointer<ConflictDialogWindowController> conflict = new ConflictDialogWindowController(item, [](ConflictResolution) {});
    const QString title = conflict->window()->windowTitle();
    conflict->close();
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
    HistoryView history({record}, nullptr, {});
    ASSERT_EQ(history.rows().size(), 1);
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
    EXPECT_EQ(view.statRows().first()->detail(), "3/3 Prüfungen");

    const Updater updates{UpdaterOptions{}};
    EXPECT_EQ(updates.feedProblem(), "es ist keine Update-Adresse eingerichtet");
}

TEST(InterfaceLanguage, AnEnglishProgramTitlesTheConflictQuestionInEnglish) {
    TempHome home;
    useLanguage("en");
    EXPECT_EQ(conflictWindowTitle(home), "File conflict");
}
