#pragma once

#include "cardkeep/CardkeepCardConfig.h"
#include "cardkeep/CardkeepCopyDecision.h"
#include "cardkeep/CardkeepEnums.h"
#include "cardkeep/CardkeepProjectConfig.h"
#include "cardkeep/CardkeepScanner.h"
#include "cardkeep/CardkeepStructureBuilder.h"
#include "platform/ExternalVolume.h"
#include "ui/cardkeep/CardkeepCopyPreparation.h"
#include "ui/cardkeep/CardkeepProjectChoice.h"
#include "ui/cardkeep/CardkeepTransferSelection.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

namespace kestrune {

class AppState;
class CardkeepCopyIO;
class CardkeepTransferManager;
class VolumeDetector;

// One run of the card-offload wizard, without widgets: the chosen card, project, scan, the two
// configurations and the plan, the step shown, and the work between the steps. Going back clears
// nothing; only a new import does.
class CardkeepWizard : public QObject {
    Q_OBJECT
public:
    using ScanFunction = std::function<CardkeepScanHandle(const QString& path, const QString& volumeName,
                                                          CardkeepScanner::ProgressCallback onProgress,
                                                          CardkeepScanner::DoneCallback onDone)>;
    struct Services {
        AppState* appState = nullptr;                    // none: the program's
        VolumeDetector* volumeDetector = nullptr;        // none: the program's
        CardkeepTransferManager* transferManager = nullptr;  // none: the program's
        ScanFunction scan;                               // none: the program's scanner
        CardkeepCopyIO* copyIO = nullptr;                // the transfers' file seam (tests)
    };

    // Disk work between two steps, done on a worker while the step stays on screen.
    enum class Work { none, planning, preparingCopy };

    static const QList<CardkeepStep>& visibleSteps();

    explicit CardkeepWizard(std::optional<ExternalVolume> initialVolume, QObject* parent = nullptr);
    CardkeepWizard(std::optional<ExternalVolume> initialVolume, Services services, QObject* parent = nullptr);
    ~CardkeepWizard() override;

    AppState& appState() const { return *m_appState; }
    VolumeDetector& volumeDetector() const { return *m_volumeDetector; }
    CardkeepTransferManager& transferManager() const { return *m_transferManager; }

    const std::optional<ExternalVolume>& initialVolume() const { return m_initialVolume; }
    CardkeepStep currentStep() const { return m_currentStep; }
    const std::optional<ExternalVolume>& selectedVolume() const { return m_selectedVolume; }
    const std::optional<CardkeepScanResult>& scanResult() const { return m_scanResult; }
    // The project step edits the choice in place (selected path, root, mode, name).
    CardkeepProjectChoice& choice() { return m_choice; }
    const CardkeepProjectChoice& choice() const { return m_choice; }
    CardkeepProjectConfig& projectConfig() { return m_projectConfig; }
    std::optional<CardkeepCardConfig>& cardConfig() { return m_cardConfig; }
    bool hasExistingProjectConfig() const { return m_hasExistingProjectConfig; }
    // A "new" project whose folder was already there: treated as an existing one.
    bool newProjectFolderExists() const { return m_newProjectFolderExists; }
    const std::optional<CardkeepStructureBuilder::Plan>& structurePreview() const { return m_structurePreview; }
    const QList<CardkeepFileMapping>& fileMappings() const { return m_fileMappings; }
    // The copy's decisions for the plan's mappings, with duplicates skipped and with them copied:
    // what is in the project already, and what each choice writes.
    const CardkeepCopyDecider::BothWays& copyDecisions() const { return m_copyDecisions; }
    bool skipDuplicates() const { return m_skipDuplicates; }
    void setSkipDuplicates(bool skip);
    const std::optional<ScanProgress>& scanProgress() const { return m_scanProgress; }
    Work work() const { return m_work; }
    // The kind of disk the card goes to, which decides the names typed for it.
    FileSystemKind destinationFileSystem() const;
    // Why "Start copy" stopped before the transfer (the destination's disk or folder gone, a
    // folder or the settings file that could not be made): nothing was copied. Cleared when the
    // step changes or the start is tried again.
    const std::optional<CardkeepStartFailure>& startFailure() const { return m_startFailure; }
    CardkeepTransferSelection& selection() { return m_selection; }
    std::optional<QUuid> selectedTransferId() const { return m_selection.selectedTransferId(); }

    // Events of the screens.
    void appear();
    void selectVolume(const ExternalVolume& volume);
    void confirmProjectStep();
    void backFromProjectSelect();
    void cancelScan();
    void continueFromProjectConfig();
    void backFromProjectConfig();
    void previewFromCardConfig();
    void backFromCardConfig();
    void startCopyFromPreview();
    void backFromStructurePreview();
    void newImport();
    void tapTransfer(const QUuid& id);

    // The work between the steps. The preview's plan and the copy's start work on the disk off
    // the main thread; the step follows when they are done (see work()).
    void confirmProject();
    void startScan();
    void buildPreview();
    void startCopy();
    void resetWizardForNewImport();

signals:
    void currentStepChanged();
    void selectedVolumeChanged();
    void scanProgressChanged();
    void scanResultChanged();
    void projectConfigChanged();
    void cardConfigChanged();
    void structurePreviewChanged();
    void skipDuplicatesChanged();
    void choiceChanged();
    void workChanged();
    void startFailureChanged();

private:
    void setStep(CardkeepStep step);
    void setWork(Work work);
    void setStartFailure(const std::optional<CardkeepStartFailure>& failure);
    // The folder whose disk the copy is planned on: the root of a project still to be made, else
    // the project folder.
    QString destinationFolder() const;
    template <typename Answer>
    void runWork(Work work, std::function<Answer()> job, std::function<void(Answer)> done);
    void volumesChanged();

    AppState* m_appState;
    VolumeDetector* m_volumeDetector;
    CardkeepTransferManager* m_transferManager;
    ScanFunction m_scan;
    CardkeepCopyIO* m_copyIO;
    std::optional<ExternalVolume> m_initialVolume;
    CardkeepStep m_currentStep = CardkeepStep::emptyState;
    std::optional<ExternalVolume> m_selectedVolume;
    std::optional<CardkeepScanResult> m_scanResult;
    CardkeepProjectChoice m_choice;
    CardkeepProjectConfig m_projectConfig;
    std::optional<CardkeepCardConfig> m_cardConfig;
    bool m_hasExistingProjectConfig = false;
    bool m_newProjectFolderExists = false;
    std::optional<CardkeepStructureBuilder::Plan> m_structurePreview;
    QList<CardkeepFileMapping> m_fileMappings;
    CardkeepCopyDecider::BothWays m_copyDecisions;
    bool m_skipDuplicates = true;
    std::optional<ScanProgress> m_scanProgress;
    CardkeepScanHandle m_scanTask;
    quint64 m_scanGeneration = 0;
    Work m_work = Work::none;
    std::optional<CardkeepStartFailure> m_startFailure;
    std::optional<std::uint64_t> m_plannedDevice;  // destinationFolder()'s disk at planning
    QString m_plannedMountPoint;                   // and where it was mounted
    CardkeepProjectConfig::Seen m_settingsSeen;    // the project's settings file as read
    std::shared_ptr<CardkeepStartRecord> m_startRecord = std::make_shared<CardkeepStartRecord>();
    quint64 m_workGeneration = 0;
    CardkeepTransferSelection m_selection;
};

}  // namespace kestrune
