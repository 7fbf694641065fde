/*
 * Drives the folder structure settings through their widgets and checks what reaches the stored
 * configuration. The fixture replaces the folder panel with a scripted chooser, while the scripted
 * proxy answers the analysis request with a mapping or an error, or holds it back. A click
 * therefore runs the whole path: chooser, folder tree, proxy request, stored template, labels. The
 * outcome arrives after the click, so the tests wait for a condition before they compare.
 */
#include "SettingsFixture.h"

#include "core/SharedConfigReader.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"
#include "ui/common/FolderPanel.h"
#include "ui/common/SegmentedControl.h"
#include "ui/settings/FolderStructureSection.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace kestrune::test {
namespace {

// The model's answer is a string inside the reply: one text item in the content array. `dump()`
// escapes the quotes in it, so JSON passed as `modelText` arrives as text that has to be parsed a
// second time.
QByteArray proxyAnswer(const std::string& modelText) {
    return QByteArray::fromStdString(Json{{"content", {{{"type", "text"}, {"text", modelText}}}}}.dump());
}

// `music` is pasted into the JSON unescaped, so it must not hold quotes or backslashes. The other
// four paths are fixed, which leaves the music path to tell one answer from another.
ScriptedResponse mappingAnswer(const std::string& music) {
    return ScriptedResponse::json(
        200, proxyAnswer(R"({"mapping": {"Music": ")" + music +
                         R"(", "SFX": "Audio/SFX", "VO": "Audio/VO", "Graphic": "GFX", "RawFootage": "Footage"}, "description": "Audio under Audio"})"));
}

// Counts the levels below `node`. A leaf gives 0, and so does the loop over children that are all
// leaves, which is why the return asks for children again: a root holding only Audio gives 1.
int depth(const FolderNode& node) {
    int deepest = 0;
    for (const FolderNode& child : node.children) deepest = std::max(deepest, depth(child));
    return node.children.empty() ? 0 : deepest + 1;
}

// Looks at the names of all descendants but not at the name of `node` itself. Testing for `.txt`
// is enough to find files, since `makeProject` writes no other kind.
bool holdsHiddenOrFiles(const FolderNode& node) {
    for (const FolderNode& child : node.children)
        if (child.name.startsWith('.') || child.name.endsWith(".txt") || holdsHiddenOrFiles(child)) return true;
    return false;
}

// Adds a chooser that answers without a dialog. A test sets `m_chosen` before it clicks, because
// the answer is given within the click.
class FolderStructureTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // The chooser is shared by all panels and the lambda holds `this`, so the former one is
        // kept and put back in `TearDown` before the fixture goes away.
        m_previousChooser = FolderPanel::setChooser(
            [this](const FolderPanel::Request& request, FolderPanel::Completion done) {
                m_requests.append(request.message);
                done(m_chosen);
            });
    }
    void TearDown() override {
        FolderPanel::setChooser(m_previousChooser);
        SettingsFixture::TearDown();
    }

    // A project folder seven levels deep with a hidden folder and files in it.
    QString makeProject(const QString& name) {
        const QString root = m_home.path() + "/" + name;
        writeFile(root + "/Audio/Music/a/b/c/d/e/deep.txt", "x");
        writeFile(root + "/.cache/x/hidden.txt", "x");
        writeFile(root + "/notes.txt", "x");
        QDir().mkpath(root + "/Footage");
        return root;
    }

    // Opens the settings with the custom preset on. Segment 2 is custom and is clicked only if the
    // state is not custom already. The section belongs to the view, so the pointer ends with
    // `m_view`.
    FolderStructureSection* openCustom() {
        SettingsView& view = open();
        auto* section = view.findChild<FolderStructureSection*>();
        if (view.state().folderStructurePreset != FolderStructurePreset::custom) section->presetPicker()->segment(2)->click();
        return section;
    }

    FolderPanel::Chooser m_previousChooser;
    std::optional<QString> m_chosen;
    QStringList m_requests;
};

}  // namespace

TEST_F(FolderStructureTest, AChosenFolderBecomesTheTemplate) {
    start(Config::defaultValue());
    const QString project = makeProject("Sample Project");
    FolderStructureSection* section = openCustom();
    ASSERT_TRUE(waitFor([&] { return storedConfig()->folderStructurePreset == FolderStructurePreset::custom; }));
    EXPECT_TRUE(section->emptyView()->isVisibleTo(section));
    saveScreen("settings-template-empty.png", section);

    // The stalled response has to be queued before the click, or the analysing state could be over
    // before it is checked and saved as a screen.
    m_proxy.enqueue(ScriptedResponse::stall());
    m_chosen = project;
    section->selectButton()->click();
    ASSERT_TRUE(m_proxy.waitForRequests(1));
    EXPECT_EQ(m_requests, QStringList{"Choose a project folder whose structure Kestrune should follow"});
    ASSERT_TRUE(waitFor([&] { return m_templates->isAnalyzing(); }));
    EXPECT_EQ(section->progressText()->text(), "Analysing the structure…");
    saveScreen("settings-template-analysing.png", section);
    m_proxy.releaseStalled(mappingAnswer("Audio/Music"));

    ASSERT_TRUE(waitFor([&] { return storedConfig()->customFolderTemplate.has_value(); }));
    const CustomFolderTemplate stored = *storedConfig()->customFolderTemplate;
    EXPECT_EQ(stored.sourcePath, project);
    // The project goes down to Audio/Music/a/b/c/d/e, seven levels. The stored tree ends at the
    // fifth, c.
    EXPECT_EQ(depth(stored.folderTree), 5);
    EXPECT_FALSE(holdsHiddenOrFiles(stored.folderTree));
    EXPECT_EQ(stored.createdAt, stored.lastUpdatedAt);
    EXPECT_EQ(stored.mapping.musicPath, QString("Audio/Music"));
    EXPECT_EQ(stored.mapping.voPath, QString("Audio/VO"));
    // Reads the settings folder a second way, through the shared reader, which must find the same
    // template as the stored config.
    const std::optional<DeployConfig> deployed = SharedConfigReader::readDeployConfig(m_configManager->folder());
    ASSERT_TRUE(deployed.has_value());
    EXPECT_EQ(deployed->customFolderTemplate, stored);
    EXPECT_EQ(m_state->config().folderStructurePreset, FolderStructurePreset::custom);

    ASSERT_TRUE(waitFor([&] { return section->templateView()->isVisibleTo(section); }));
    QStringList shown;
    for (QLabel* path : section->mappingPaths()) shown.append(path->toolTip());
    // Six rows are shown, and a row without a path reads "-". The order is fixed, with music
    // first.
    EXPECT_EQ(shown, (QStringList{"Audio/Music", "Audio/SFX", "Audio/VO", "GFX", "-", "-"}));
    saveScreen("settings-template-view.png", section);
}

TEST_F(FolderStructureTest, AFailedAnalysisKeepsTheOldTemplateAndSaysWhy) {
    Config config = Config::defaultValue();
    config.folderStructurePreset = FolderStructurePreset::custom;
    CustomFolderTemplate old;
    old.sourcePath = "/work/Old";
    old.folderTree.name = "Old";
    // Both times are set by hand, so the comparison with `old` below would notice a failed run
    // that touched either.
    old.createdAt = old.lastUpdatedAt = 1.7e9;
    config.customFolderTemplate = old;
    start(config);
    FolderStructureSection* section = openCustom();
    // The default response answers each request with a 500, so the retry fails like the first
    // attempt. That makes the two requests counted below.
    m_proxy.setDefaultResponse(ScriptedResponse::withStatus(500));
    m_chosen = makeProject("Other");
    section->changeButton()->click();
    ASSERT_TRUE(waitFor([&] { return m_templates->error().has_value(); }));
    EXPECT_EQ(section->errorLine()->text(), "Folder analysis failed after all retries");
    EXPECT_TRUE(section->errorLine()->isVisibleTo(section));
    EXPECT_EQ(m_proxy.requestCount(), 2);
    EXPECT_EQ(storedConfig()->customFolderTemplate, old);
    EXPECT_TRUE(section->templateView()->isVisibleTo(section));
    saveScreen("settings-template-error.png", section);

    // Without a proxy URL the run fails for another reason. The line still shows the former error
    // at first, so the wait is for the new text and not just for an error.
    m_proxyURL.reset();
    section->reanalyzeButton()->click();
    ASSERT_TRUE(waitFor([&] { return section->errorLine()->text() == "Invalid proxy URL configuration"; }));
    EXPECT_EQ(storedConfig()->customFolderTemplate, old);
}

TEST_F(FolderStructureTest, OnlyTheNewestRunAppliesAndRunsOutliveTheSection) {
    start(Config::defaultValue());
    const QString a = makeProject("A");
    const QString b = makeProject("B");
    QDir().mkpath(b + "/Only In B");
    // The response depends on the body, not on the order of requests: one that mentions "A/" is
    // held, any other is answered at once. So B finishes while A is still under way.
    m_proxy.setHandler([](const RecordedRequest& request) {
        return request.body.contains("A/") ? ScriptedResponse::stall() : mappingAnswer("B/Music");
    });
    FolderStructureSection* section = openCustom();
    m_chosen = a;
    section->selectButton()->click();
    ASSERT_TRUE(m_proxy.waitForRequests(1));
    m_chosen = b;
    section->changeButton()->isVisible() ? section->changeButton()->click() : section->selectButton()->click();
    ASSERT_TRUE(waitFor([&] { return storedConfig()->customFolderTemplate.has_value(); }));
    const CustomFolderTemplate fromB = *storedConfig()->customFolderTemplate;
    EXPECT_EQ(fromB.sourcePath, b);
    EXPECT_EQ(fromB.folderTree.name, "B");
    // The handler is removed so that the response queued further down is the one used for the
    // re-analysis.
    m_proxy.setHandler({});
    m_proxy.releaseStalled(mappingAnswer("A/Music"));
    // Nothing signals that an answer was dropped, so the test gives the late one 100 ms to do harm
    // and then compares.
    QTest::qWait(100);
    EXPECT_EQ(storedConfig()->customFolderTemplate, fromB) << "the older run is dropped";

    // A re-analysis keeps the folder, tree and creation time; the section may go meanwhile.
    m_proxy.enqueue(ScriptedResponse::stall());
    section->reanalyzeButton()->click();
    EXPECT_FALSE(section->reanalyzeButton()->isEnabled());
    // A, B and the re-analysis make three requests.
    ASSERT_TRUE(m_proxy.waitForRequests(3));
    // The section is destroyed here with the run still open, and `section` must not be used after
    // this line. The result has to be stored without it.
    m_view.reset();
    m_proxy.releaseStalled(mappingAnswer("New/Music"));
    ASSERT_TRUE(waitFor([&] { return storedConfig()->customFolderTemplate->mapping.musicPath == QString("New/Music"); }));
    const CustomFolderTemplate after = *storedConfig()->customFolderTemplate;
    EXPECT_EQ(after.sourcePath, fromB.sourcePath);
    EXPECT_EQ(after.folderTree, fromB.folderTree);
    EXPECT_EQ(after.createdAt, fromB.createdAt);
    EXPECT_GT(after.lastUpdatedAt, fromB.lastUpdatedAt);
}

// Starts with a template stored under a preset other than custom, then goes to custom, flat and
// back. The template must stay equal throughout, and only its view comes and goes.
TEST_F(FolderStructureTest, ThePresetNeverTouchesTheTemplate) {
    Config config = Config::defaultValue();
    CustomFolderTemplate kept;
    kept.sourcePath = "/work/Kept";
    kept.folderTree.name = "Kept";
    kept.mapping.musicPath = "Music";
    config.customFolderTemplate = kept;
    start(config);
    SettingsView& view = open();
    auto* section = view.findChild<FolderStructureSection*>();
    EXPECT_FALSE(section->templateView()->isVisibleTo(section)) << "standard shows the picker only";
    section->presetPicker()->segment(2)->click();
    ASSERT_TRUE(waitFor([&] { return storedConfig()->folderStructurePreset == FolderStructurePreset::custom; }));
    EXPECT_TRUE(section->templateView()->isVisibleTo(section));
    section->presetPicker()->segment(1)->click();
    ASSERT_TRUE(waitFor([&] { return storedConfig()->folderStructurePreset == FolderStructurePreset::flat; }));
    EXPECT_EQ(storedConfig()->customFolderTemplate, kept);
    section->presetPicker()->segment(2)->click();
    // Checked straight after the click: the section shows the template without waiting for the
    // config to be stored.
    EXPECT_TRUE(section->templateView()->isVisibleTo(section));
    EXPECT_EQ(section->mappingPaths().first()->toolTip(), "Music");
}

}  // namespace kestrune::test
