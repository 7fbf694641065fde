#include "FolderViewsFixture.h"
#include "PopoverFixture.h"

#include "core/Localization.h"
#include "ui/common/AssetTypeText.h"
#include "ui/common/EmptyStateView.h"
#include "ui/common/Text.h"
#include "ui/foldersync/AddFolderSyncForm.h"
#include "ui/foldersync/AddLoadFolderForm.h"
#include "ui/foldersync/EmptyFolderSyncView.h"
#include "ui/foldersync/FolderSyncView.h"
#include "ui/foldersync/LoadFolderView.h"
#include "ui/queue/ClearQueueConfirmation.h"
#include "ui/queue/HistoryItemRow.h"
#include "ui/queue/HistoryView.h"
#include "ui/queue/QueueView.h"

#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrune::test {
namespace screen_texts_test {

const char* const kLanguages[] = {"en", "nl", "de", "fr", "es"};

std::string languageName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

// What the user's Downloads folder is called in each language.
QString downloadsFolderName(const QString& language) {
    if (language == "fr") return QString::fromUtf8("Téléchargements");
    if (language == "es") return QStringLiteral("Descargas");
    return QStringLiteral("Downloads");
}

// Every entry of the menu fits its text field whole: the field, less the pixel the label keeps from
// each side, holds the text's full advance.
void expectEntriesFit(QComboBox* menu) {
    QStyleOptionComboBox option;
    option.initFrom(menu);
    const int field = menu->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, menu).width();
    for (int i = 0; i < menu->count(); ++i)
        EXPECT_GE(field, menu->fontMetrics().horizontalAdvance(menu->itemText(i)) + 2)
            << menu->itemText(i).toStdString();
}

class ScreenTextsTest : public PopoverFixture, public ::testing::WithParamInterface<const char*> {
protected:
    const char* language() const override { return GetParam(); }
};

// The question before the queue is emptied says where the files of the items it clears are: in
// Downloads, already in their projects, or some here and some there; and it follows the queue
// while it is up.
TEST_P(ScreenTextsTest, TheClearQuestionSaysWhereTheClearedItemsFilesAre) {
    ASSERT_EQ(Localization::shared().language(), GetParam()) << "run this case in a process of its own";
    QList<DownloadItem> items = {item("Morning Light.wav"), item("Door Creak.wav"), item("Harbour Drone.mov")};
    setQueuedItems(items);
    controller->showPopover();
    auto* queue = view().findChild<QueueView*>();
    ASSERT_NE(queue, nullptr);
    queue->trashButton()->click();
    ASSERT_NE(queue->confirmation(), nullptr);
    QLabel* message = queue->confirmation()->messageLabel();

    using S = ItemStatus;
    const struct {
        const char* state;
        QList<ItemStatus> statuses;
        bool inDownloads;
    } states[] = {
        {"waiting", {S::queued, S::failed, S::skipped}, true},
        {"filed", {S::completed, S::completed, S::completed}, false},
        {"mixed", {S::completed, S::queued, S::completed}, true},
    };
    QStringList texts;
    for (const auto& state : states) {
        SCOPED_TRACE(state.state);
        for (qsizetype i = 0; i < items.size(); ++i) items[i].status = state.statuses[i];
        setQueuedItems(items);
        // The card has slid in once its slide effect is gone.
        ASSERT_TRUE(waitFor([&] { return queue->confirmation()->graphicsEffect() == nullptr; }));
        const QString text = message->text();
        // The rows and the card lay out anew on the next turn of the event loop.
        QCoreApplication::processEvents();
        texts << text;
        EXPECT_TRUE(text.contains(Localization::shared().number(3))) << text.toStdString();
        EXPECT_EQ(text.contains(downloadsFolderName(GetParam())), state.inDownloads) << text.toStdString();
        EXPECT_GE(message->maximumHeight(), message->heightForWidth(message->width())) << "cut: " << text.toStdString();
        EXPECT_TRUE(view().grab().save(screensFolder() + "/queue-clear-confirmation-" + state.state + "-" + GetParam() + ".png"));
    }
    texts.removeDuplicates();
    EXPECT_EQ(texts.size(), 3);
}

// Re-filing offers every type by its whole name.
TEST_P(ScreenTextsTest, TheRefileTypeMenuShowsEveryTypeWhole) {
    ASSERT_EQ(Localization::shared().language(), GetParam()) << "run this case in a process of its own";
    ProjectInfo wedding;
    wedding.id = QUuid::createUuid();
    wedding.name = "Mariage Jansen";
    wedding.projectPath = home->path() + "/Work/Mariage Jansen/Mariage Jansen.prproj";
    appState->setRecentProjects({wedding});
    HistoryItem record;
    record.id = QUuid::createUuid();
    record.filename = "Lower Third.mogrt";
    record.assetType = AssetType::motionGraphic;
    record.status = ItemStatus::completed;
    record.targetProject = "Promo";
    record.destinationPath = home->path() + "/Work/Promo/04_Graphics/Lower Third.mogrt";
    HistoryView history({record}, appState.get(), {});
    history.resize(HistoryView::kWidth, HistoryView::kHeight);
    history.show();
    HistoryItemRow* row = history.rows().value(0);
    ASSERT_NE(row, nullptr);
    row->setHovered(true);
    row->moveButton()->click();
    QComboBox* types = row->typeMenu();
    ASSERT_TRUE(waitFor([&] { return types->isVisible() && types->width() > 0; }));
    QTest::qWait(HistoryItemRow::kPanelSlideMs + 50);
    EXPECT_EQ(types->currentText(), displayName(AssetType::motionGraphic));
    expectEntriesFit(types);
    EXPECT_GE(row->projectMenu()->width(), row->projectMenu()->minimumSizeHint().width()) << "the project keeps its room";
    EXPECT_TRUE(history.grab().save(screensFolder() + "/history-refile-" + GetParam() + ".png"));
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenTextsTest, ::testing::ValuesIn(kLanguages), languageName);

class FolderSyncBinExampleTest : public FolderViewsFixture, public ::testing::WithParamInterface<const char*> {
protected:
    const char* language() const override { return GetParam(); }
};

// A form's bin example, once shown: its first bin is the footage bin, as the program names
// footage in this language, and it fits the field's room for text.
void expectBinExampleWhole(QLineEdit* bin) {
    ASSERT_TRUE(waitFor([&] { return bin->isVisible() && bin->width() > 0; }));
    const QString example = bin->placeholderText();
    EXPECT_TRUE(example.contains(uiText("asset_type.Footage") + "/")) << example.toStdString();
    QStyleOptionFrame frame;
    frame.initFrom(bin);
    frame.lineWidth = bin->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, bin);
    const int room = bin->style()->subElementRect(QStyle::SE_LineEditContents, &frame, bin).width();
    EXPECT_GE(room, bin->fontMetrics().horizontalAdvance(example) + 4) << "cut: " << example.toStdString();
}

// The bin field's example is a bin path in the interface language, whole in its field.
TEST_P(FolderSyncBinExampleTest, TheBinExampleReadsInTheInterfaceLanguage) {
    ASSERT_EQ(Localization::shared().language(), GetParam()) << "run this case in a process of its own";
    auto* view = qobject_cast<FolderSyncView*>(showTab(MainTabView::Tab::folderSync));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->emptyView(), nullptr);
    QTest::mouseClick(view->emptyView()->addButton(), Qt::LeftButton);
    AddFolderSyncForm* form = view->addForm();
    ASSERT_NE(form, nullptr);
    expectBinExampleWhole(form->binField());
    savePng(&this->view(), QString("foldersync-add-form-%1.png").arg(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Languages, FolderSyncBinExampleTest, ::testing::ValuesIn(kLanguages), languageName);

class LoadFolderBinExampleTest : public FolderSyncBinExampleTest {};

// The load-folder form's bin example too, and what an empty field means is said under it, whole.
TEST_P(LoadFolderBinExampleTest, TheBinExampleReadsInTheInterfaceLanguage) {
    ASSERT_EQ(Localization::shared().language(), GetParam()) << "run this case in a process of its own";
    auto* loadTab = qobject_cast<LoadFolderView*>(showTab(MainTabView::Tab::loadFolder));
    ASSERT_NE(loadTab, nullptr);
    loadTab->showAddForm();
    AddLoadFolderForm* form = loadTab->addForm();
    ASSERT_NE(form, nullptr);
    QLineEdit* bin = form->binField();
    expectBinExampleWhole(bin);
    QLabel* note = form->binNote();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "cut: " << note->text().toStdString();
    expectAllInView(form, {form->nameField(), bin, note, form->saveButton()});
    savePng(&this->view(), QString("loadfolder-add-form-%1.png").arg(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Languages, LoadFolderBinExampleTest, ::testing::ValuesIn(kLanguages), languageName);

}  // namespace screen_texts_test
}  // namespace kestrune::test
