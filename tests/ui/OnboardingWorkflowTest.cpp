/*
 * Drives the folder structure step: the preset cards, the example folder, its analysis through a
 * scripted proxy, and what Next writes to the config. A picked folder is scanned into a tree, the
 * tree is sent to the proxy, and the answer becomes a mapping from download types to folders.
 * Cards and analysis change only the wizard; Next stores the preset together with the tree and the
 * mapping it has by then. The proxy's answers must be scripted before a folder is picked, because
 * the analysis starts right after the scan.
 */
#include "OnboardingFixture.h"

#include "projects/TemplateDeployer.h"
#include "ui/common/ElidedLabel.h"
#include "ui/onboarding/FolderTreeList.h"
#include "ui/onboarding/SelectableCard.h"
#include "ui/onboarding/StepStatusBand.h"
#include "ui/onboarding/WorkflowStepView.h"

#include "support/WaitFor.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace kestrune::test {
namespace {

using Step = OnboardingStep;

QByteArray wizardProxyAnswer(const QString& music) {
    // The model's reply is itself JSON, carried as a string inside the outer JSON, so it is parsed
    // a second time. The music path is pasted in as it is and must not contain quotes or
    // backslashes. Only three types are named, which leaves others, such as Voice Over,
    // undetected.
    const std::string model = R"({"mapping": {"Music": ")" + music.toStdString() +
                              R"(", "SFX": "Audio/SFX", "Graphic": "GFX"}, "description": "Audio under Audio"})";
    // The extra pair of braces makes content an array that holds one object; dump escapes the
    // quotes of the inner JSON.
    return QByteArray::fromStdString(Json{{"content", {{{"type", "text"}, {"text", model}}}}}.dump());
}

// Valid only while the wizard stands on the folder step, since the cast gives null for the widget
// of another step.
WorkflowStepView& workflowStep(OnboardingView& view) {
    auto* step = qobject_cast<WorkflowStepView*>(view.stepContent());
    EXPECT_NE(step, nullptr);
    return *step;
}

QStringList treeRows(const WorkflowStepView& step) {
    QStringList rows;
    // Writes each row as depth and name in the order of the model, so a folder B directly under
    // the root becomes 1:B. One comparison then covers nesting and order together.
    for (const FlatFolder& row : step.treeModel()->rows()) rows.append(QString::number(row.depth) + ":" + row.node->name);
    return rows;
}

}  // namespace

TEST_F(OnboardingFixture, PresetCardsShowTheirExamples) {
    Config config = Config::defaultValue();
    // Starting from flat makes the click on the standard card a real change, and lets the last
    // check tell the stored preset from the ones clicked since.
    config.folderStructurePreset = FolderStructurePreset::flat;
    start(config);
    OnboardingView& wizardView = openWizard();
    goTo(Step::workflow);
    WorkflowStepView* step = &workflowStep(wizardView);
    EXPECT_TRUE(step->card(FolderStructurePreset::flat)->isSelected());
    EXPECT_FALSE(step->card(FolderStructurePreset::standard)->isSelected());
    // Where the placement puts each type in an empty project: the example promises nothing else.
    EXPECT_EQ(step->exampleRows(), (QStringList{"MyProject (every download)"}));
    saveWizard("onboarding-folders-flat.png");
    // In the rows below each level is indented by two spaces, and the names in brackets are the
    // download types that land in the folder. A row without brackets, such as 01_Adobe, receives
    // no downloads.
    step->card(FolderStructurePreset::standard)->click();
    // A new project with the standard structure, and where each download goes in it.
    EXPECT_EQ(step->exampleRows(),
              (QStringList{"MyProject", "  01_Adobe", "  02_Footage (Footage)", "    StockFootage (Stock Footage)",
                           "  03_Audio (Music)", "    02_SFX (SFX)", "    03_VO (Voice Over)",
                           "  04_Graphics (Motion Graphic, Graphic)", "  05_Subs", "  98_Documents", "  99_Exports"}));
    EXPECT_EQ(step->findChild<QLabel*>("exampleTitle")->text(), "Where downloads go in a new project");
    // The part for an own example folder belongs to the custom card and shows only while that card
    // is selected.
    EXPECT_FALSE(step->customSection()->isVisible());
    saveWizard("onboarding-folders-standard.png");
    step->card(FolderStructurePreset::custom)->click();
    EXPECT_TRUE(step->customSection()->isVisible());
    EXPECT_EQ(step->folderName()->fullText(), "No example folder chosen");
    EXPECT_FALSE(step->retryButton()->isVisible());
    saveWizard("onboarding-template-empty.png");
    EXPECT_EQ(storedConfig()->folderStructurePreset, FolderStructurePreset::flat) << "nothing is stored before Next";
}

TEST_F(OnboardingFixture, TheExampleFolderIsScannedAndAnalysed) {
    start(Config::defaultValue());
    const QString example = m_home.path() + "/Example";
    writeFile(example + "/notes.txt", "x");
    // Neither the file nor anything below the hidden folder may appear in the tree.
    writeFile(example + "/.hidden/inside/file.txt", "x");
    QDir().mkpath(example + "/a");
    // The root has depth 0 and B depth 1, so the folder named 4 is at depth 5, the last one kept;
    // 5 and 6 are cut off. B comes before a because capitals sort first in plain character order.
    QDir().mkpath(example + "/B/1/2/3/4/5/6");
    // The first answer fails, which makes the analysis try again. The second one is held back, so
    // the step can be looked at while it is still analysing.
    m_proxy.enqueue(ScriptedResponse::withStatus(500));
    m_proxy.enqueue(ScriptedResponse::stall());
    WorkflowStepView& step = chooseExampleFolder(example);
    ASSERT_TRUE(waitFor([&] { return m_proxy.stalledCount() == 1; }));
    EXPECT_TRUE(step.analyzingRow()->isVisible());
    EXPECT_EQ(treeRows(step), (QStringList{"0:Example", "1:B", "2:1", "3:2", "4:3", "5:4", "1:a"}))
        << "pre-order, plain character order, no files, no hidden folders, five levels";
    saveWizard("onboarding-template-analysing.png");
    m_proxy.releaseStalled(ScriptedResponse::json(200, wizardProxyAnswer("Audio/Music")));
    ASSERT_TRUE(waitFor([&] { return step.mappingBlock()->isVisible(); }));
    EXPECT_EQ(step.mappingRows().value(0), "Music -> Audio/Music");
    EXPECT_EQ(step.mappingRows().value(2), "Voice Over -> Not detected");
    ASSERT_EQ(m_proxy.requestCount(), 2);
    // The repeated request has to carry the device id as well, not only the first one.
    for (const RecordedRequest& request : m_proxy.requests())
        EXPECT_EQ(request.header("X-Device-Id"), m_state->config().anonymousId.toUtf8());
    saveWizard("onboarding-template-mapping.png");
    EXPECT_EQ(step.folderName()->fullText(), "Example");
}

TEST_F(OnboardingFixture, AFailedAnalysisOffersARetryThatDoesNotRescan) {
    start(Config::defaultValue());
    const QString example = m_home.path() + "/Example";
    QDir().mkpath(example + "/Audio");
    // Two failures use up the attempts of one analysis; only then does the error appear.
    m_proxy.enqueue(ScriptedResponse::withStatus(500));
    m_proxy.enqueue(ScriptedResponse::withStatus(500));
    WorkflowStepView& step = chooseExampleFolder(example);
    ASSERT_TRUE(waitFor([&] { return wizard().templateError.has_value(); }));
    EXPECT_EQ(step.errorText()->text(), "Folder analysis failed after all retries");
    EXPECT_TRUE(step.retryButton()->isVisible());
    saveWizard("onboarding-template-failed.png");

    // Added after the scan, this folder would turn up in the tree if the retry read the disk
    // again. The retry sends the tree it already has.
    QDir().mkpath(example + "/Added");
    m_proxy.enqueue(ScriptedResponse::json(200, wizardProxyAnswer("Audio")));
    step.retryButton()->click();
    EXPECT_FALSE(step.retryButton()->isVisible());
    ASSERT_TRUE(waitFor([&] { return step.mappingBlock()->isVisible(); }));
    // Two failed attempts and one successful retry make three requests.
    EXPECT_EQ(m_proxy.requestCount(), 3);
    EXPECT_EQ(treeRows(step), (QStringList{"0:Example", "1:Audio"})) << "no rescan";

    // With no proxy address the analysis fails with a message of its own and sends nothing, so the
    // count stays at three.
    m_proxyURL.reset();
    // The picks stand in for the folder dialog: a path has to be queued before the select button
    // is clicked.
    m_picks.append(example);
    step.selectButton()->click();
    ASSERT_TRUE(waitFor([&] { return wizard().templateError.has_value(); }));
    EXPECT_EQ(step.errorText()->text(), "Invalid proxy URL configuration");
    EXPECT_EQ(m_proxy.requestCount(), 3);
}

TEST_F(OnboardingFixture, OnlyTheNewestExampleIsShownAndStored) {
    start(Config::defaultValue());
    const QString first = m_home.path() + "/A";
    const QString second = m_home.path() + "/B";
    QDir().mkpath(first + "/FromA");
    QDir().mkpath(second + "/FromB");
    // The answer for the first folder comes late in both rounds, once as a good mapping and once
    // as an error. Neither may touch what the second folder has put in place.
    for (const bool lateError : {false, true}) {
        m_proxy.clearRequests();
        // The request body contains the folder names of the tree, which tells the two analyses
        // apart whatever order they arrive in: the one for A is held, the one for B is answered at
        // once.
        m_proxy.setHandler([&](const RecordedRequest& request) {
            if (request.body.contains("FromA")) return ScriptedResponse::stall();
            return ScriptedResponse::json(200, wizardProxyAnswer("B/Music"));
        });
        OnboardingView& wizardView = openWizard();
        goTo(Step::workflow);
        WorkflowStepView& step = workflowStep(wizardView);
        step.card(FolderStructurePreset::custom)->click();
        m_picks.append(first);
        step.selectButton()->click();
        ASSERT_TRUE(waitFor([&] { return m_proxy.stalledCount() == 1; }));
        m_picks.append(second);
        step.selectButton()->click();
        // The second analysis has to be finished before the first is let go, otherwise the late
        // answer would not be late.
        ASSERT_TRUE(waitFor([&] { return wizard().templateMapping.has_value(); }));
        m_proxy.releaseStalled(lateError ? ScriptedResponse::withStatus(500) : ScriptedResponse::json(200, wizardProxyAnswer("A/Music")));
        QCoreApplication::processEvents();
        // The condition never holds, so this simply runs the event loop for 200 ms and gives an
        // outdated answer time to do its damage before the checks.
        waitFor([] { return false; }, 200);
        EXPECT_EQ(wizard().templateFolderPath, second);
        EXPECT_EQ(treeRows(step), (QStringList{"0:B", "1:FromB"}));
        EXPECT_EQ(wizard().templateMapping->musicPath, "B/Music");
        EXPECT_FALSE(wizard().templateError.has_value());
        EXPECT_FALSE(wizard().isAnalyzingTemplate);
        // Path, tree and mapping must all come from the second folder; a mixture of the two
        // examples would fail here.
        pressNext();
        const std::optional<CustomFolderTemplate> stored = storedConfig()->customFolderTemplate;
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->sourcePath, second);
        EXPECT_EQ(stored->folderTree.children.front().name, "FromB");
        EXPECT_EQ(stored->mapping.musicPath, "B/Music");
    }
    // The proxy belongs to the fixture and outlives this test body, so the handler is taken off
    // again.
    m_proxy.setHandler({});
}

TEST_F(OnboardingFixture, WithoutAnAnalysisTheUsersOwnLayoutIsKept) {
    // No analysis service answers (as without a "proxyURL"): the example's folders are still the
    // user's layout, and that is what the file-manager command lays out later.
    start(Config::defaultValue());
    const QString example = m_home.path() + "/Example";
    QDir().mkpath(example + "/Edit/Music");
    QDir().mkpath(example + "/Edit/Sound");
    QDir().mkpath(example + "/Renders");
    m_proxy.enqueue(ScriptedResponse::withStatus(500));
    m_proxy.enqueue(ScriptedResponse::withStatus(500));
    WorkflowStepView& step = chooseExampleFolder(example);
    ASSERT_TRUE(waitFor([&] { return wizard().templateError.has_value(); }));
    // A failed analysis does not block Next: only the mapping is missing, while the scanned tree
    // is there to be stored.
    pressNext();
    EXPECT_EQ(wizard().currentStep, Step::terms);
    const std::optional<Config> stored = storedConfig();
    EXPECT_EQ(stored->folderStructurePreset, FolderStructurePreset::custom);
    ASSERT_TRUE(stored->customFolderTemplate.has_value());
    EXPECT_EQ(stored->customFolderTemplate->sourcePath, example);

    const QString project = m_home.path() + "/New project";
    QDir().mkpath(project);
    // The folders are laid out from the stored config and not from the wizard, which proves that
    // the saved template is enough by itself.
    const auto made = TemplateDeployer::deploy(project, {stored->folderStructurePreset, stored->customFolderTemplate});
    ASSERT_TRUE(made.ok());
    // Each folder counts, parents included: Edit, Edit/Music, Edit/Sound and Renders.
    EXPECT_EQ(*made, 4);
    EXPECT_TRUE(QFileInfo(project + "/Edit/Sound").isDir());
    EXPECT_FALSE(QFileInfo::exists(project + "/02_Footage")) << "not the standard folders";
}

TEST_F(OnboardingFixture, MyOwnWithoutAnExampleSaysTheStandardFoldersWillBeUsed) {
    start(Config::defaultValue());
    OnboardingView& wizardView = openWizard();
    goTo(Step::workflow);
    workflowStep(wizardView).card(FolderStructurePreset::custom)->click();
    pressNext();
    EXPECT_EQ(wizard().currentStep, Step::workflow) << "the user is told first";
    ASSERT_TRUE(wizard().workflowNotice.has_value());
    // Being set is not enough: the notice has to lie within the part of the step the user can see
    // without scrolling.
    EXPECT_TRUE(inVisibleStepArea(view().statusBand()->noticeLine()));
    // The press that only brings up the notice must not store the choice yet.
    EXPECT_EQ(storedConfig()->folderStructurePreset, FolderStructurePreset::standard);
    saveWizard("onboarding-template-no-example.png");
    // Choosing another card takes the notice away; coming back to My own asks again.
    workflowStep(wizardView).card(FolderStructurePreset::standard)->click();
    EXPECT_FALSE(wizard().workflowNotice.has_value());
    workflowStep(wizardView).card(FolderStructurePreset::custom)->click();
    pressNext();
    EXPECT_EQ(wizard().currentStep, Step::workflow);
    // Next once more: the user has read it and goes on.
    pressNext();
    EXPECT_EQ(wizard().currentStep, Step::terms);
    // The config now holds the custom preset with no template, so code that reads it has to cope
    // with this pair.
    EXPECT_EQ(storedConfig()->folderStructurePreset, FolderStructurePreset::custom);
    EXPECT_FALSE(storedConfig()->customFolderTemplate.has_value());
}

TEST_F(OnboardingFixture, MyOwnWithATemplateStoredKeepsItWithoutANewExample) {
    Config config = Config::defaultValue();
    CustomFolderTemplate stored;
    // The folder is never created here, so the template has to be kept from the config and cannot
    // come from a new scan.
    stored.sourcePath = m_home.path() + "/Example";
    stored.folderTree.name = "Example";
    stored.mapping.musicPath = "Audio/Music";
    config.customFolderTemplate = stored;
    start(config);
    OnboardingView& wizardView = openWizard();
    goTo(Step::workflow);
    workflowStep(wizardView).card(FolderStructurePreset::custom)->click();
    pressNext();
    EXPECT_EQ(wizard().currentStep, Step::terms) << "the stored template is the user's own: nothing to warn of";
    EXPECT_FALSE(wizard().workflowNotice.has_value());
    EXPECT_EQ(storedConfig()->folderStructurePreset, FolderStructurePreset::custom);
    // The wizard itself has no example in this run. Next must leave the stored template alone
    // instead of replacing it with that emptiness.
    ASSERT_TRUE(storedConfig()->customFolderTemplate.has_value());
    EXPECT_EQ(storedConfig()->customFolderTemplate->sourcePath, stored.sourcePath);
    EXPECT_EQ(storedConfig()->customFolderTemplate->mapping.musicPath, "Audio/Music");
}

TEST_F(OnboardingFixture, NextWhileTheAnalysisRunsStoresTheScannedTree) {
    start(Config::defaultValue());
    const QString example = m_home.path() + "/Example";
    QDir().mkpath(example + "/Audio");
    // The answer is held for the whole test, so the analysis is certain to be still running when
    // Next is pressed.
    m_proxy.enqueue(ScriptedResponse::stall());
    WorkflowStepView& step = chooseExampleFolder(example);
    ASSERT_TRUE(waitFor([&] { return m_proxy.stalledCount() == 1; }));
    pressNext();
    EXPECT_EQ(storedConfig()->folderStructurePreset, FolderStructurePreset::custom);
    ASSERT_TRUE(storedConfig()->customFolderTemplate.has_value());
    EXPECT_EQ(storedConfig()->customFolderTemplate->folderTree.children.front().name, "Audio");
    // The mapping stays empty because no answer has come, yet the tree from the finished scan is
    // stored.
    EXPECT_EQ(storedConfig()->customFolderTemplate->mapping.musicPath, std::nullopt);
    // Ends the held request, so that nothing is left waiting on the proxy when the fixture is
    // taken down.
    m_proxy.releaseStalled(ScriptedResponse::drop());
}

}  // namespace kestrune::test
