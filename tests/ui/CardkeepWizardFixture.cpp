/*
 * Puts a small card and an empty project root on disk, then drives the real card window over them
 * by clicks and direct wizard calls. SetUp has to run first, since the other members work from the
 * cardPath and root it sets. A test gets a window from openWindow, harbourDoc, reopenFor or
 * previewFor, confirms a project, and passes the window to offload or, once at the preview, to
 * startCopy. Steps change some time after a click, so the helpers wait for a screen or a step
 * before they go on.
 */
#include "CardkeepWizardFixture.h"

#include "ui/cardkeep/CardkeepCardConfigView.h"
#include "ui/cardkeep/CardkeepProjectConfigView.h"
#include "ui/cardkeep/CardkeepProjectSelectView.h"
#include "ui/cardkeep/CardkeepStructurePreviewView.h"
#include "ui/common/Text.h"

#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace kestrune::test {

QStringList projectListing(const QString& folder) {
    QStringList entries;
    // Hidden is asked for so that dot files, such as a project's stored settings, are listed too.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) entries << it.next().mid(folder.size() + 1);
    // The iterator promises no order, so lists are sorted before a test compares them.
    entries.sort();
    return entries;
}

void CardkeepWizardEndToEndTest::SetUp() {
    CardkeepTransferViewsFixture::SetUp();
    // Kept after the run for a look: the card and the project.
    base = QString::fromLocal8Bit(qgetenv("KESTRUNE_BUILD_DIR"));
    if (base.isEmpty()) base = disk->path();
    // One folder a test: CTest runs the cases of this suite side by side.
    base += QStringLiteral("/cardkeep-e2e/") +
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers of an earlier run would otherwise turn up as existing projects or already copied
    // files.
    QDir(base).removeRecursively();
    cardPath = base + "/EOS_DIGITAL";
    root = base + "/Projects";
    QDir().mkpath(root);
    // Both photos are called IMG_0001.JPG but differ in folder, size and bytes, so the card holds
    // a name clash that is not a duplicate.
    writeFile(cardPath + "/DCIM/100CANON/IMG_0001.JPG", QByteArray(3000, 'p'));
    writeFile(cardPath + "/DCIM/101CANON/IMG_0001.JPG", QByteArray(3100, 'q'));
    writeFile(cardPath + "/PRIVATE/M4ROOT/CLIP/C0001.MP4", QByteArray(200'000, 'v'));
    writeFile(cardPath + "/PRIVATE/M4ROOT/CLIP/C0002.MP4", QByteArray(210'000, 'w'));
    writeFile(cardPath + "/Sound/ZOOM0001.WAV", QByteArray(50'000, 's'));
    // The config is copied, changed and set as a whole, which keeps the settings not named here.
    Config config = appState->config();
    config.projectRoots = {root};
    config.folderStructurePreset = FolderStructurePreset::standard;
    appState->setConfig(config);
}

std::unique_ptr<CardkeepView> CardkeepWizardEndToEndTest::openWindow() {
    CardkeepView::Options options;
    // The window gets plain pointers to objects the fixture owns, so it has to be gone before they
    // are.
    options.services.appState = appState.get();
    options.services.volumeDetector = detector.get();
    options.services.transferManager = manager.get();
    options.jobServer = &jobServer();
    auto view = std::make_unique<CardkeepView>(ExternalVolume{QUuid::createUuid(), "EOS_DIGITAL", cardPath, 0, 0, true},
                                               std::move(options));
    view->resize(720, 620);
    view->show();
    return view;
}

// The project must already be confirmed, as the first wait is for the project settings screen.
// onCardStep runs after the card step's scan and before the preview click, so what it changes can
// still reach the plan. A prefix of "a" writes a-project-config.png, a-card-config.png,
// a-planning.png and a-preview.png; an empty one writes none.
CardkeepTransfer* CardkeepWizardEndToEndTest::offload(CardkeepView& view, bool skipDuplicates, const QString& pngPrefix,
                                                    const std::function<void(CardkeepCardConfigView&)>& onCardStep) {
    auto* projectStep = screen<CardkeepProjectConfigView>(view);
    if (!projectStep) return nullptr;
    if (!pngPrefix.isEmpty()) savePng(&view, pngPrefix + "-project-config.png");
    QTest::mouseClick(projectStep->continueButton(), Qt::LeftButton);
    waitFor([&] { return view.wizard().currentStep() == CardkeepStep::cardConfig; });
    auto* cardStep = screen<CardkeepCardConfigView>(view);
    if (!cardStep) return nullptr;
    waitFor([&] { return !cardStep->isScanning(); });
    if (onCardStep) onCardStep(*cardStep);
    if (!pngPrefix.isEmpty()) savePng(&view, pngPrefix + "-card-config.png");
    QTest::mouseClick(cardStep->previewButton(), Qt::LeftButton);
    // The walk of the project runs on a worker; the step shows that it works meanwhile.
    EXPECT_EQ(view.workText(), uiText("cardkeep.work.planning"));
    if (!pngPrefix.isEmpty()) savePng(&view, pngPrefix + "-planning.png");
    waitFor([&] { return view.wizard().currentStep() == CardkeepStep::structurePreview; });
    EXPECT_TRUE(view.workText().isEmpty());
    auto* preview = screen<CardkeepStructurePreviewView>(view);
    if (!preview) return nullptr;
    if (!pngPrefix.isEmpty()) savePng(&view, pngPrefix + "-preview.png");
    if (preview->skipSwitch()) preview->skipSwitch()->setChecked(skipDuplicates);  // shown only with duplicates
    QTest::mouseClick(preview->startButton(), Qt::LeftButton);
    waitFor([&] { return view.wizard().currentStep() == CardkeepStep::dashboard; });
    CardkeepTransfer* transfer = manager->transfer(*view.wizard().selectedTransferId());
    if (!transfer || !waitForReport(transfer)) return nullptr;
    return transfer;
}

// Replaces the caller's window and returns the project's path, or an empty string if the select
// screen does not appear.
QString CardkeepWizardEndToEndTest::harbourDoc(std::unique_ptr<CardkeepView>& view) {
    const QString project = root + "/Harbour Doc";
    QDir().mkpath(project + "/Footage");
    QDir().mkpath(project + "/Audio");
    view = openWindow();
    if (!screen<CardkeepProjectSelectView>(*view)) return {};
    chooseExisting(*view, project);
    return project;
}

// Fills in the choice directly, without clicks; both fields must be set before the confirm, which
// acts on them.
void CardkeepWizardEndToEndTest::chooseExisting(CardkeepView& view, const QString& project) {
    view.wizard().choice().isNewProject = false;
    view.wizard().choice().selectedProjectPath = project;
    view.wizard().confirmProjectStep();
}

void CardkeepWizardEndToEndTest::reopenFor(std::unique_ptr<CardkeepView>& view, const QString& project) {
    // Closes the old window first; assigning alone would build the new one while the old is still
    // open.
    view.reset();
    view = openWindow();
    // Once a transfer exists, a window opens on the dashboard without its card, so the import is
    // begun and the card selected by hand.
    view->wizard().newImport();
    view->wizard().selectVolume(ExternalVolume{QUuid::createUuid(), "EOS_DIGITAL", cardPath, 0, 0, true});
    chooseExisting(*view, project);
}

// The returned screen belongs to the window in view, so the caller keeps view for as long as it
// uses the pointer. Null means that one of the screens on the way did not appear.
CardkeepStructurePreviewView* CardkeepWizardEndToEndTest::previewFor(std::unique_ptr<CardkeepView>& view, bool newProject,
                                                                    const QString& name) {
    view = openWindow();
    if (!screen<CardkeepProjectSelectView>(*view)) return nullptr;
    if (newProject) {
        view->wizard().choice().isNewProject = true;
        view->wizard().choice().newProjectName = name;
        view->wizard().choice().selectedProjectRootPath = root;
        view->wizard().confirmProjectStep();
    } else {
        chooseExisting(*view, root + "/" + name);
    }
    auto* projectStep = screen<CardkeepProjectConfigView>(*view);
    if (!projectStep) return nullptr;
    QTest::mouseClick(projectStep->continueButton(), Qt::LeftButton);
    auto* cardStep = screen<CardkeepCardConfigView>(*view);
    if (!cardStep) return nullptr;
    waitFor([&] { return !cardStep->isScanning(); });
    QTest::mouseClick(cardStep->previewButton(), Qt::LeftButton);
    return screen<CardkeepStructurePreviewView>(*view);
}

QString CardkeepWizardEndToEndTest::startCopy(CardkeepView& view, CardkeepStructurePreviewView& preview) {
    QTest::mouseClick(preview.startButton(), Qt::LeftButton);
    // Two outcomes end the wait, so a refused start returns its notice at once and does not sit
    // out the ten seconds.
    waitFor([&] { return !view.noticeText().isEmpty() || view.wizard().currentStep() == CardkeepStep::dashboard; },
            10000);
    return view.noticeText();
}

QStringList CardkeepWizardEndToEndTest::copiedFiles() const {
    // Matches the three file types on the card and so leaves out plain folders and JSON settings;
    // one full copy into an empty root gives five entries.
    return projectListing(root).filter(QRegularExpression("\\.(MP4|JPG|WAV)$"));
}

}  // namespace kestrune::test
