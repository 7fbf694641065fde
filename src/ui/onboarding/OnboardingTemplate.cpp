#include "ui/onboarding/OnboardingState.h"

#include "app/AppState.h"
#include "projects/FolderTemplateService.h"
#include "ui/common/Text.h"

namespace kestrune {

// Each selection or retry is a run with a receiver of its own; starting a run deletes the older
// one's receiver, which abandons its scan or request, so a stale answer never lands beside a
// newer folder (a tree of one example with the mapping of another would file into wrong folders).
QObject* OnboardingState::startTemplateRun() {
    delete m_templateRun;
    m_templateRun = new QObject(this);
    return m_templateRun;
}

const FolderTemplateService& OnboardingState::templateService() const {
    return m_services.templates ? *m_services.templates : FolderTemplateService::shared();
}

void OnboardingState::selectTemplateFolder(QWidget* parentWindow) {
    FolderPanel::Request request;
    request.message = uiText("onboarding.template.panel_message");
    request.parentWindow = parentWindow;
    request.startFolder = templateFolderPath;
    auto choose = m_services.chooseFolder;
    if (!choose) choose = &FolderPanel::choose;
    choose(request, this, [this](const std::optional<QString>& folder) {
        if (!folder || folder->isEmpty()) return;
        QObject* run = startTemplateRun();
        change([&folder](OnboardingState& state) {
            state.templateFolderPath = *folder;
            state.templateError.reset();
            state.templateMapping.reset();
            state.isScanningTemplate = true;
            state.isAnalyzingTemplate = false;
            state.workflowNotice.reset();
        });
        FolderTemplateService::scanFolderTreeAsync(*folder, FolderTemplateService::kScanDepth, run,
                                                   [this, run](FolderNode tree) {
            change([&tree](OnboardingState& state) {
                state.scannedFolderTree = tree;
                state.isScanningTemplate = false;
                state.isAnalyzingTemplate = true;
            });
            analyzeTemplate(tree, run);
        });
    });
}

void OnboardingState::retryTemplateAnalysis() {
    if (!scannedFolderTree) return;
    QObject* run = startTemplateRun();
    change([](OnboardingState& state) {
        state.templateError.reset();
        state.isScanningTemplate = false;
        state.isAnalyzingTemplate = true;
    });
    analyzeTemplate(*scannedFolderTree, run);
}

void OnboardingState::analyzeTemplate(const FolderNode& tree, QObject* run) {
    // The device id as it is when the request is made.
    templateService().analyzeStructure(tree, appState().config().anonymousId, run,
                                       [this](FolderTemplateService::AnalysisResult result) {
        change([&result](OnboardingState& state) {
            state.isAnalyzingTemplate = false;
            if (result) state.templateMapping = result.value();
            else state.templateError = folderTemplateErrorText(result.error());
        });
    });
}

}  // namespace kestrune
