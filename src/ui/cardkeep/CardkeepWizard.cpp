/*
 * Drives a card import from choosing the volume to starting the transfer. Screens call its
 * methods; these change the wizard's data, announce that, and move on with setStep(). Scanning,
 * planning and preparing the copy run asynchronously, and each carries a generation number so that
 * an answer which is no longer wanted is dropped. buildPreview() stores the mappings and the
 * destination's device and mount point, and startCopy() uses them, so a start normally follows a
 * preview. Once started, the transfer belongs to the transfer manager and the wizard shows the
 * dashboard.
 */
#include "ui/cardkeep/CardkeepWizard.h"

#include "app/AppState.h"
#include "app/VolumeDetector.h"
#include "cardkeep/CardkeepCopyDecision.h"
#include "cardkeep/CardkeepTransferManager.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include <cstdio>

namespace kestrune {

namespace {

// Failures the wizard carries on past leave a line for whoever reads the program's output.
void noteWizardFailure(const QString& what) { std::fprintf(stderr, "Kestrune card offload: %s\n", qPrintable(what)); }

// What planning hands back from the worker in one piece. The device and mount point are those of
// the destination at planning time, so that the start can tell whether the disk there has changed.
struct PlannedCopy {
    CardkeepStructureBuilder::Plan plan;
    CardkeepCopyDecider::BothWays decisions;
    std::optional<std::uint64_t> device;
    QString mountPoint;
};

}  // namespace

// The empty state, the scan and the dashboard are left out, so they are not steps the indicator
// can show as its own.
const QList<CardkeepStep>& CardkeepWizard::visibleSteps() {
    static const QList<CardkeepStep> steps{CardkeepStep::volumeSelect,  CardkeepStep::projectSelect,
                                           CardkeepStep::projectConfig, CardkeepStep::cardConfig,
                                           CardkeepStep::structurePreview, CardkeepStep::copying,
                                           CardkeepStep::report};
    return steps;
}

CardkeepWizard::CardkeepWizard(std::optional<ExternalVolume> initialVolume, QObject* parent)
    : CardkeepWizard(std::move(initialVolume), Services{}, parent) {}

// Services left unset fall back to the program's shared ones; an unset scan function gets one that
// calls the shared scanner.
CardkeepWizard::CardkeepWizard(std::optional<ExternalVolume> initialVolume, Services services, QObject* parent)
    : QObject(parent), m_appState(services.appState ? services.appState : &AppState::shared()),
      m_volumeDetector(services.volumeDetector ? services.volumeDetector : &VolumeDetector::shared()),
      m_transferManager(services.transferManager ? services.transferManager : &CardkeepTransferManager::shared()),
      m_scan(services.scan), m_copyIO(services.copyIO), m_initialVolume(std::move(initialVolume)),
      m_projectConfig(CardkeepProjectConfig::defaultValue()) {
    if (!m_scan) {
        m_scan = [](const QString& path, const QString& name, CardkeepScanner::ProgressCallback progress,
                    CardkeepScanner::DoneCallback done) {
            return CardkeepScanner::shared().scanVolume(path, name, std::move(progress), std::move(done));
        };
    }
}

// A scan callback that still arrives after this finds its QPointer null and returns.
CardkeepWizard::~CardkeepWizard() { m_scanTask.cancel(); }

// Everything tied to the old step is dropped before the signal, so listeners see the new step
// without old work or an old notice. Setting the current step again does nothing at all: running
// work and the notice stay.
void CardkeepWizard::setStep(CardkeepStep step) {
    if (step == m_currentStep) return;
    ++m_workGeneration;  // the work of the step left behind no longer answers
    setWork(Work::none);
    setStartFailure(std::nullopt);
    m_currentStep = step;
    emit currentStepChanged();
}

void CardkeepWizard::setSkipDuplicates(bool skip) {
    if (skip == m_skipDuplicates) return;
    m_skipDuplicates = skip;
    emit skipDuplicatesChanged();
}

// Running transfers win over the volume the window was opened with. The detector is connected
// before startMonitoring(), so that the changes this brings about are heard, and the unique
// connection keeps a second call from handling each change twice.
void CardkeepWizard::appear() {
    connect(m_volumeDetector, &VolumeDetector::externalVolumesChanged, this, &CardkeepWizard::volumesChanged,
            Qt::UniqueConnection);
    if (m_transferManager->hasTransfers()) {
        setStep(CardkeepStep::dashboard);
    } else if (m_initialVolume) {
        m_selectedVolume = m_initialVolume;
        emit selectedVolumeChanged();
        setStep(CardkeepStep::projectSelect);
    }
    // Its refresh gives the volumes new ids: a card already mounted moves the empty state on.
    m_volumeDetector->startMonitoring();
}

// Only the empty state and the volume list react to cards coming and going; a card pulled out
// during a later step does not move the wizard. With transfers around, the volume list stays even
// when it is empty.
void CardkeepWizard::volumesChanged() {
    const bool empty = m_volumeDetector->externalVolumes().isEmpty();
    if (m_currentStep == CardkeepStep::emptyState && !empty) setStep(CardkeepStep::volumeSelect);
    else if (m_currentStep == CardkeepStep::volumeSelect && empty && !m_transferManager->hasTransfers())
        setStep(CardkeepStep::emptyState);
}

void CardkeepWizard::selectVolume(const ExternalVolume& volume) {
    m_selectedVolume = volume;
    emit selectedVolumeChanged();
    setStep(CardkeepStep::projectSelect);
}

// The project comes first because the end of the scan looks at m_hasExistingProjectConfig, which
// confirmProject() may set.
void CardkeepWizard::confirmProjectStep() {
    confirmProject();
    startScan();
}

void CardkeepWizard::backFromProjectSelect() {
    setStep(m_transferManager->hasTransfers() ? CardkeepStep::dashboard : CardkeepStep::volumeSelect);
}

void CardkeepWizard::cancelScan() {
    m_scanTask.cancel();
    setStep(CardkeepStep::projectSelect);
}

// The card's settings are made afresh from the scan each time, so going back to the project
// settings and on again drops edits made on the card step.
void CardkeepWizard::continueFromProjectConfig() {
    if (!m_scanResult) return;
    m_cardConfig = CardkeepCardConfig::defaultFor(*m_scanResult, m_projectConfig);
    emit cardConfigChanged();
    setStep(CardkeepStep::cardConfig);
}

void CardkeepWizard::backFromProjectConfig() { setStep(CardkeepStep::projectSelect); }

void CardkeepWizard::previewFromCardConfig() { buildPreview(); }

void CardkeepWizard::backFromCardConfig() { setStep(CardkeepStep::projectConfig); }

void CardkeepWizard::startCopyFromPreview() { startCopy(); }

void CardkeepWizard::backFromStructurePreview() { setStep(CardkeepStep::cardConfig); }

// The reset comes first so that the volume list opens with nothing left of the last import.
void CardkeepWizard::newImport() {
    resetWizardForNewImport();
    setStep(CardkeepStep::volumeSelect);
}

// The selection is set before the step changes, so the dashboard is built with this transfer
// already chosen.
void CardkeepWizard::tapTransfer(const QUuid& id) {
    m_selection.setSelectedTransferId(id);
    setStep(CardkeepStep::dashboard);
}

// Settles the project's path, name and settings from the choice made on screen. A new project gets
// its path from root and name: "/Volumes/Work/" with "Trip" becomes "/Volumes/Work/Trip", as
// cleanPath() drops the trailing slash. No folder is created here; that is left to the start of
// the copy.
void CardkeepWizard::confirmProject() {
    m_newProjectFolderExists = false;
    // The project's settings file is read anew: what is read now is what a start may replace.
    m_settingsSeen = {};
    m_startRecord->forgetSettings();
    if (m_choice.isNewProject) {
        const QString name = m_choice.trimmedName();
        m_projectConfig.projectName = name;
        if (m_choice.selectedProjectRootPath) {
            m_choice.selectedProjectPath = QDir::cleanPath(*m_choice.selectedProjectRootPath) + QLatin1Char('/') + name;
            // A "new" project whose folder is already there keeps what it holds.
            m_newProjectFolderExists = QFileInfo(*m_choice.selectedProjectPath).isDir();
        }
    } else if (m_choice.selectedProjectPath) {
        m_projectConfig.projectName = QFileInfo(*m_choice.selectedProjectPath).fileName();
    }
    // A new project whose folder does not exist has no settings to read. If nothing can be loaded,
    // the current settings stay with the name set above; if something is, it replaces them whole,
    // the name included.
    if ((!m_choice.isNewProject || m_newProjectFolderExists) && m_choice.selectedProjectPath) {
        if (std::optional<CardkeepProjectConfig> stored =
                CardkeepProjectConfig::load(*m_choice.selectedProjectPath, &m_settingsSeen)) {
            m_projectConfig = *stored;
            m_hasExistingProjectConfig = true;
        }
    }
    emit choiceChanged();
    emit projectConfigChanged();
}

// The step changes and the old progress is cleared before the scan starts, so the scanning screen
// never opens on an earlier scan's numbers.
void CardkeepWizard::startScan() {
    if (!m_selectedVolume) return;
    setStep(CardkeepStep::scanning);
    m_scanProgress.reset();
    emit scanProgressChanged();
    // Only the latest scan's outcome counts: an earlier one may still end after a new one began.
    const quint64 generation = ++m_scanGeneration;
    // The scan may end after the window (and this wizard) closed.
    const QPointer<CardkeepWizard> self(this);
    m_scanTask = m_scan(
        m_selectedVolume->url, m_selectedVolume->name,
        [this, self, generation](const ScanProgress& progress) {
            // The pointer has to be tested first: reading m_scanGeneration goes through this,
            // which may no longer exist.
            if (!self || generation != m_scanGeneration) return;
            m_scanProgress = progress;
            emit scanProgressChanged();
        },
        [this, self, generation](CardkeepScanOutcome outcome) {
            if (!self || generation != m_scanGeneration) return;
            if (auto* result = std::get_if<CardkeepScanResult>(&outcome)) {
                m_scanResult = std::move(*result);
                // Footage from a single day, or with no day at all, cannot be a multi-day shoot,
                // so the setting is turned off. Two or more days leave it as it was, and settings
                // loaded from the project are not overruled.
                if (m_scanResult->uniqueCalendarDays.size() < 2 && !m_hasExistingProjectConfig) {
                    m_projectConfig.isMultiDayShoot = false;
                    emit projectConfigChanged();
                }
                emit scanResultChanged();
                setStep(CardkeepStep::projectConfig);
                return;
            }
            // An outcome that is neither a result nor an error goes back to the project step
            // without a line in the output.
            if (auto* error = std::get_if<CardkeepScanError>(&outcome)) noteWizardFailure(QStringLiteral("scan failed: ") + errorDescription(*error));
            setStep(CardkeepStep::projectSelect);
        });
}

void CardkeepWizard::setStartFailure(const std::optional<CardkeepStartFailure>& failure) {
    if (failure == m_startFailure) return;
    m_startFailure = failure;
    emit startFailureChanged();
}

void CardkeepWizard::setWork(Work work) {
    if (work == m_work) return;
    m_work = work;
    emit workChanged();
}

// Runs job on a thread pool and done on the wizard's own thread, where the watcher lives. The job
// may outlast the wizard, so it must work on copies and not touch members; done may use them,
// because the watcher is a child and its connection ends with the wizard. Example: ask 4 is
// followed by ask 5, the counter stands at 5, and the answer to 4 is dropped when it comes.
template <typename Answer>
void CardkeepWizard::runWork(Work work, std::function<Answer()> job, std::function<void(Answer)> done) {
    // Only the latest ask counts, and only while its step is on screen: leaving the step (back,
    // a new import, a chip) or asking again drops what comes late.
    const quint64 generation = ++m_workGeneration;
    setWork(work);
    auto* watcher = new QFutureWatcher<Answer>(this);
    connect(watcher, &QFutureWatcher<Answer>::finished, this, [this, watcher, generation, done = std::move(done)] {
        watcher->deleteLater();
        // A late answer leaves the work state alone too, since that now belongs to a newer ask or
        // has already been cleared.
        if (generation != m_workGeneration) return;
        // Cleared before done runs, because done may change the step or set a failure, and its
        // listeners should not find work still going on.
        setWork(Work::none);
        done(watcher->result());
    });
    // The future is set only after the connection, so a job that ends at once cannot finish
    // unheard.
    watcher->setFuture(QtConcurrent::run(std::move(job)));
}

// The folder to examine before the copy. A new project's own folder is not there yet, so its root
// stands in, or the path's parent without a root: for "/Volumes/Work/Trip" that is
// "/Volumes/Work". A project that already has its folder gives that folder.
QString CardkeepWizard::destinationFolder() const {
    const QString path = m_choice.selectedProjectPath.value_or(QString());
    if (!m_choice.isNewProject || m_newProjectFolderExists) return path;
    return m_choice.selectedProjectRootPath ? QDir::cleanPath(*m_choice.selectedProjectRootPath) : QFileInfo(path).path();
}

// Without a folder there is nothing to look up, so posix is assumed.
FileSystemKind CardkeepWizard::destinationFileSystem() const {
    const QString folder = destinationFolder();
    return folder.isEmpty() ? FileSystemKind::posix : FileSystemType::of(folder);
}

// Needs a scan, a project path and card settings, and does nothing if one is missing. The plan
// made on the worker is stored here on the wizard's thread before the preview step opens.
void CardkeepWizard::buildPreview() {
    if (!m_scanResult || !m_choice.selectedProjectPath || !m_cardConfig) return;
    const Config& config = m_appState->config();
    // The walks of the project and its footage folder run on a worker, on copies of the inputs.
    std::function<PlannedCopy()> plan =
        [path = *m_choice.selectedProjectPath, destination = destinationFolder(), scan = *m_scanResult,
         project = m_projectConfig, card = *m_cardConfig, preset = config.folderStructurePreset,
         custom = config.customFolderTemplate, skip = m_skipDuplicates] {
            const CardkeepStructureBuilder& builder = CardkeepStructureBuilder::shared();
            PlannedCopy planned{builder.buildStructure(path, scan, project, card, preset, custom), {},
                                FileSystem::deviceOf(destination), FileSystemType::mountPointOf(destination)};
            // Duplicates are looked for where this plan puts the footage; the counts and names
            // shown are then the copy's own decisions, whichever the skip choice.
            builder.detectDuplicates(planned.plan.mappings, path, planned.plan.basePaths.materialFolders());
            // Decided last, because the decisions are taken from the mappings after
            // detectDuplicates() has gone over them.
            planned.decisions = CardkeepCopyDecider::decideRunBothWays(planned.plan.mappings, skip);
            return planned;
        };
    runWork<PlannedCopy>(Work::planning, std::move(plan), [this](PlannedCopy planned) {
        m_plannedDevice = planned.device;
        m_plannedMountPoint = planned.mountPoint;
        // Copied out before the plan itself is moved into m_structurePreview below; the other way
        // round the mappings would be taken from a moved-from plan.
        m_fileMappings = planned.plan.mappings;
        m_copyDecisions = std::move(planned.decisions);
        m_structurePreview = std::move(planned.plan);
        emit structurePreviewChanged();
        setStep(CardkeepStep::structurePreview);
    });
}

// Collects all that the preparation needs into one value, runs that on the worker and hands the
// files to the transfer manager only if no failure comes back.
void CardkeepWizard::startCopy() {
    if (!m_choice.selectedProjectPath) return;
    const QString path = *m_choice.selectedProjectPath;
    const Config& config = m_appState->config();
    m_projectConfig.lastUpdated = now();
    // A repeated start takes down the last notice first; if the same failure comes again, it is
    // then announced again.
    setStartFailure(std::nullopt);
    // The project folder, its template, its settings and the destination folders are made on a
    // worker; the transfer starts once they are there. When any of it fails, or the destination
    // is no longer where the copy was planned, the step says why and nothing is copied.
    CardkeepCopyPreparation preparation;
    preparation.projectPath = path;
    preparation.destination = destinationFolder();
    preparation.planned = m_structurePreview.has_value();
    preparation.plannedDevice = m_plannedDevice;
    preparation.plannedMountPoint = m_plannedMountPoint;
    // A "new" project whose folder was already there is treated as an existing one, so its folder
    // is not made again.
    preparation.makeProject = m_choice.isNewProject && !m_newProjectFolderExists;
    preparation.deploy = DeployConfig{config.folderStructurePreset, config.customFolderTemplate};
    preparation.projectConfig = m_projectConfig;
    preparation.settingsSeen = m_settingsSeen;
    preparation.record = m_startRecord;
    preparation.mappings = m_fileMappings;
    preparation.skipDuplicates = m_skipDuplicates;
    if (m_structurePreview) preparation.emptyFolders = m_structurePreview->emptyFolders;
    using Outcome = std::optional<CardkeepStartFailure>;
    // The preparation is captured by value, so the worker shares no wizard members with it except
    // the start record, which is held by pointer.
    runWork<Outcome>(Work::preparingCopy, [preparation] { return preparation.run(); }, [this, path](Outcome failure) {
        // The step stays as it is, so the user can read the notice and try again from there.
        if (failure) return setStartFailure(failure);
        // The report goes where the footage goes; marked duplicates are left out only when the
        // copy finds an identical twin.
        const std::optional<QString> footage =
            m_structurePreview ? std::optional(m_structurePreview->basePaths.footagePath) : std::nullopt;
        const QUuid id = m_transferManager->startTransfer(
            m_fileMappings, m_projectConfig.projectName, m_selectedVolume ? m_selectedVolume->name : QString(),
            m_selectedVolume ? m_selectedVolume->url : QString(), path, footage, m_projectConfig, 0, m_skipDuplicates, m_copyIO,
            m_startRecord->settingsWritten(path));
        // Chosen before the dashboard is built, so it opens on the new transfer.
        m_selection.setSelectedTransferId(id);
        setStep(CardkeepStep::dashboard);
    });
}

// Puts the import's data back to its starting values. Transfers already running and the
// dashboard's selection are not touched. All fields are cleared before the first signal, so a
// listener to one of them never sees a mix of the old import and the new one.
void CardkeepWizard::resetWizardForNewImport() {
    // setStep() raises this too, but it returns early when the step stays the same, so the reset
    // cannot count on it.
    ++m_workGeneration;  // an answer still on its way is for the import that is gone
    setWork(Work::none);
    m_selectedVolume.reset();
    m_scanResult.reset();
    m_choice = CardkeepProjectChoice();
    m_projectConfig = CardkeepProjectConfig::defaultValue();
    m_cardConfig.reset();
    m_hasExistingProjectConfig = false;
    m_newProjectFolderExists = false;
    m_plannedDevice.reset();
    m_plannedMountPoint.clear();
    m_settingsSeen = {};
    // A new record instead of a cleared one: a preparation still running holds the old record and
    // cannot write into that of the next import.
    m_startRecord = std::make_shared<CardkeepStartRecord>();
    m_structurePreview.reset();
    m_fileMappings.clear();
    m_copyDecisions = {};
    m_scanProgress.reset();
    emit selectedVolumeChanged();
    emit scanResultChanged();
    emit choiceChanged();
    emit projectConfigChanged();
    emit cardConfigChanged();
    emit structurePreviewChanged();
    emit scanProgressChanged();
    // Goes through the setter, so its signal is sent only if the choice really changes.
    setSkipDuplicates(true);
}

}  // namespace kestrune
