/*
 * Drives the custom template through scanning, analysis and storing, and announces the progress
 * through stateChanged. select() scans first and then shares analyze() with reanalyze(), which
 * starts from the stored tree; the closure each passes along writes the result. Every started run
 * takes a new number from m_run, and its asynchronous answers compare that number with the current
 * one before they touch any state.
 */
#include "app/FolderTemplateSetup.h"

#include "app/AppState.h"
#include "app/SettingsCommit.h"
#include "projects/FolderTemplateService.h"

namespace kestrune {

FolderTemplateSetup& FolderTemplateSetup::shared() {
    // Allocated once and not deleted, so no destructor runs at exit while a scan or an analysis
    // may still refer to it.
    static FolderTemplateSetup* setup = new FolderTemplateSetup(AppState::shared(), FolderTemplateService::shared());
    return *setup;
}

FolderTemplateSetup::FolderTemplateSetup(AppState& state, const FolderTemplateService& service, QObject* parent)
    : QObject(parent), m_state(state), m_service(service) {}

void FolderTemplateSetup::select(const QString& folder) {
    const int run = ++m_run;
    m_error.reset();
    m_scanning = true;
    m_analyzing = false;
    emit stateChanged();
    FolderTemplateService::scanFolderTreeAsync(
        folder, FolderTemplateService::kScanDepth, this, [this, run, folder](FolderNode tree) {
            // If run 2 starts while run 1 is scanning, m_run is 2, so run 1's tree is dropped here
            // and the flags stay as run 2 set them.
            if (run != m_run) return;
            // No signal yet: analyze() sets m_analyzing and then emits, so listeners see one step
            // from scanning to analyzing with no idle state between.
            m_scanning = false;
            analyze(run, tree, [this, folder, tree](const FolderTypeMapping& mapping) {
                CustomFolderTemplate made;
                made.sourcePath = folder;
                made.folderTree = tree;
                made.mapping = mapping;
                made.createdAt = made.lastUpdatedAt = now();
                SettingsCommit(m_state).commit([made](Config& config) { config.customFolderTemplate = made; });
            });
        });
}

void FolderTemplateSetup::reanalyze() {
    const std::optional<CustomFolderTemplate>& stored = m_state.config().customFolderTemplate;
    // Returning before m_run is raised leaves a run already under way valid.
    if (!stored) return;
    const int run = ++m_run;
    m_error.reset();
    // A scan still under way now belongs to an older run, whose answer returns early without
    // clearing this flag.
    m_scanning = false;
    analyze(run, stored->folderTree, [this](const FolderTypeMapping& mapping) {
        // The template may have gone meanwhile: then nothing is made, but the save still runs.
        SettingsCommit(m_state).commit([mapping](Config& config) {
            if (!config.customFolderTemplate) return;
            config.customFolderTemplate->mapping = mapping;
            config.customFolderTemplate->lastUpdatedAt = now();
        });
    });
}

void FolderTemplateSetup::analyze(int run, const FolderNode& tree,
                                  std::function<void(const FolderTypeMapping&)> apply) {
    m_analyzing = true;
    emit stateChanged();
    m_service.analyzeStructure(tree, m_state.config().anonymousId, this,
                               [this, run, apply](FolderTemplateService::AnalysisResult result) {
                                   if (run != m_run) return;
                                   if (result) {
                                       apply(result.value());
                                       finish(std::nullopt);
                                   } else {
                                       finish(folderTemplateErrorText(result.error()));
                                   }
                               });
}

void FolderTemplateSetup::finish(const std::optional<QString>& error) {
    m_analyzing = false;
    m_error = error;
    emit stateChanged();
}

}  // namespace kestrune
