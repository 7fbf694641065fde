/*
 * Turns the choices made for one queued download into writes of the live queue entry, and works
 * out the destination line shown with them. Choices of type, category, subfolder and picker go
 * through edit(), which applies the change, drops a destination path it made stale and recomputes
 * the preview, all inside one AppState update. A folder chosen by hand, skip and retry write
 * through AppState directly, because the stale-path rule is not wanted there. pickerPreview() runs
 * the same steps as a confirm on a copy, so both agree. The subfolder lists come from the folders
 * that PathResolver finds in the item's project.
 */
#include "ui/queue/QueueItemEditor.h"

#include "app/AppState.h"
#include "classify/CorrectionHistoryManager.h"
#include "core/NLEType.h"
#include "core/PathChecks.h"
#include "projects/PathResolver.h"

#include <QFileInfo>

#include <algorithm>

namespace kestrune {

namespace {

// Types filed below a chosen subfolder of their type folder, which the preview then names.
bool takesSubfolder(AssetType type) {
    return type == AssetType::vo || type == AssetType::footage || type == AssetType::motionGraphic ||
           type == AssetType::graphic || type == AssetType::stockFootage;
}

// The folders below `folder` that may take a download: never the editor's own, nor another project.
QStringList sortedSubfolders(const ProjectFolders& folders, const QString& folder) {
    QStringList names;
    for (const QString& child : folders.subfolders(folder)) {
        const FolderRole role = folders.role(child);
        // Only the last path component is kept, so a name means something only relative to
        // `folder`: the type's folder for one caller, the main folder for the other.
        if (role == FolderRole::type || role == FolderRole::plain) names.append(QFileInfo(child).fileName());
    }
    std::sort(names.begin(), names.end());  // plain comparison: upper case before lower case
    return names;
}

// A destination path that no longer matches the choices goes: a folder chosen by hand outlives a
// change of type or category, nothing outlives another project or subfolder.
void dropStaleTarget(const DownloadItem& before, DownloadItem& item) {
    // An item without a project yields nullopt, so going from none to one counts as a move, while
    // none on both sides does not. Only the path is compared; other project fields may differ
    // without dropping the destination.
    const auto projectPath = [](const DownloadItem& i) {
        return i.targetProject ? std::optional<QString>(i.targetProject->projectPath) : std::nullopt;
    };
    const bool movedProject = projectPath(before) != projectPath(item);
    const bool otherSubfolder = before.targetSubfolder != item.targetSubfolder;
    const bool otherKind =
        before.predictedType != item.predictedType || before.predictedSfxCategory != item.predictedSfxCategory;
    // With a hand-chosen path, a change from music to SFX sets only otherKind and the path stays.
    // If the subfolder also goes from none to "Hits", otherSubfolder is true and the path is
    // dropped.
    if (movedProject || otherSubfolder || (otherKind && !before.targetPathIsManual)) {
        item.targetPath.reset();
        // The flag goes with the path: left set, it would shield a path stored later from being
        // dropped on a change of type.
        item.targetPathIsManual = false;
    }
}

}  // namespace

const QStringList& QueueItemEditor::sfxCategories() {
    // Built once, on the first call, so the returned reference stays valid. The menu stores these
    // strings in the item as they stand, so an item that holds a renamed category no longer
    // matches an entry.
    static const QStringList categories = {
        "Impacts", "Hits",   "Punches",   "Crashes", "Explosions", "Risers",        "Swooshes", "Whooshes",
        "Swishes", "Downers", "Designed", "Cinematic", "Sci-Fi",   "Horror",        "Foley",    "Footsteps",
        "Cloth",   "Props",  "Ambience",  "Nature",  "Urban",      "Room Tone",     "UI",       "Clicks",
        "Beeps",   "Notifications", "Glitches", "Cartoon", "Comedy", "Magic",       "Weapons",  "Vehicles",
    };
    return categories;
}

QueueItemEditor::QueueItemEditor(AppState& appState, CorrectionHistoryManager* corrections)
    : m_appState(appState), m_corrections(corrections) {}

QString QueueItemEditor::projectFolder(const ProjectInfo& project) const {
    // The project's main folder: the folders a file is filed into by hand lie there.
    if (const auto main = m_appState.pathResolver().mainFolder(project)) return *main;
    // Without a main folder, a path recognised as an editor's project file gives the folder it
    // lies in; another path is taken as the project folder itself.
    return nleTypeFromProjectPath(project.projectPath) ? PathChecks::parentOf(project.projectPath) : project.projectPath;
}

std::optional<QString> QueueItemEditor::preview(const DownloadItem& item) const {
    // The work is done on a copy, so the caller's item keeps its own preview fields.
    DownloadItem previewed = item;
    updatePreview(previewed);
    return previewed.previewPath;
}

void QueueItemEditor::updatePreview(DownloadItem& item) const {
    const auto line = m_appState.pathResolver().destinationPreview(item, m_appState.config());
    // Text and kind are written together. Without a line the kind returns to destination, so an
    // earlier refusal does not linger on the item.
    item.previewPath = line ? std::optional(line->text) : std::nullopt;
    item.previewKind = line ? line->kind : PreviewKind::destination;
}

bool QueueItemEditor::edit(const QUuid& id, const std::function<void(DownloadItem&)>& change) {
    return m_appState.updateQueuedItem(id, [&](DownloadItem& item) {
        // The copy must be taken before the change, as dropStaleTarget() compares the two states.
        // The preview comes last because it is computed from the item after a stale path has gone.
        const DownloadItem before = item;
        change(item);
        dropStaleTarget(before, item);
        updatePreview(item);
    });
}

bool QueueItemEditor::chooseType(const QUuid& id, AssetType type) {
    return edit(id, [&](DownloadItem& item) {
        const AssetType old = item.predictedType;
        item.predictedType = type;
        // This leaves only the lambda; edit() still goes on to refresh the preview.
        if (old == type) return;
        CorrectionHistoryManager& corrections = m_corrections ? *m_corrections : CorrectionHistoryManager::shared();
        // The item already carries the new type here, which is why the old one is passed
        // separately.
        corrections.recordCorrection(item, old, type);
    });
}

bool QueueItemEditor::chooseSfxCategory(const QUuid& id, const QString& category) {
    return edit(id, [&](DownloadItem& item) { item.predictedSfxCategory = category; });
}

bool QueueItemEditor::chooseSubfolder(const QUuid& id, const std::optional<QString>& subfolder) {
    return edit(id, [&](DownloadItem& item) { item.targetSubfolder = subfolder; });
}

QueueItemEditor::NameResult QueueItemEditor::submitNewSubfolder(const QUuid& id, const QString& typed) {
    const QString name = PathChecks::trimSpacesAndTabs(typed);
    if (name.isEmpty()) return {NameOutcome::empty, {}};
    // The folder is made in the item's project, on that project's disk.
    const std::optional<DownloadItem> item = m_appState.queuedItem(id);
    // An item that is gone, or has no project, has its name checked by the posix rules.
    const FileSystemKind disk = item && item->targetProject ? FileSystemType::of(projectFolder(*item->targetProject))
                                                            : FileSystemKind::posix;
    const auto checked = PathChecks::component(name, disk);
    if (!checked) return {NameOutcome::refused, checked.error().message()};
    // The value stored is the one the check returns, not the typed text.
    chooseSubfolder(id, *checked);
    return {NameOutcome::stored, {}};
}

bool QueueItemEditor::chooseManualFolder(const QUuid& id, const QString& folder) {
    // Written as chosen, without the stale-destination rule: this choice is the destination.
    return m_appState.updateQueuedItem(id, [&](DownloadItem& item) {
        item.targetSubfolder = folder;
        item.needsManualClassification = false;
        if (!item.targetProject) return;
        const auto joined = PathChecks::joinInside(projectFolder(*item.targetProject), folder);
        if (!joined) return;  // a name that would leave the project is never a destination
        // The path is made of projectFolder(), the chosen folder and the file's own name. Marking
        // it as manual below lets it outlive a later change of type or category in
        // dropStaleTarget().
        item.targetPath = PathChecks::childOnDisk(*joined, QFileInfo(item.path).fileName());
        item.targetPathIsManual = true;
        updatePreview(item);
    });
}

bool QueueItemEditor::skip(const QUuid& id) {
    return m_appState.updateQueuedItem(id, [](DownloadItem& item) { item.status = ItemStatus::skipped; });
}

bool QueueItemEditor::retry(const QUuid& id) {
    return m_appState.updateQueuedItem(id, [&](DownloadItem& item) {
        item.status = ItemStatus::queued;
        item.failureReason.reset();
        // Path and flag are cleared before updatePreview(), so the line is computed for an item
        // with no destination of its own.
        item.targetPath.reset();
        item.targetPathIsManual = false;
        updatePreview(item);
    });
}

namespace {

void applyPickerChoice(DownloadItem& item, const QueueItemEditor::PickerChoice& choice) {
    item.targetProject = choice.project;
    item.predictedType = choice.type;
    item.targetSubfolder = choice.subfolder;
    // For other types the item keeps the category it had, so a later return to SFX finds it again.
    if (choice.type == AssetType::sfx) item.predictedSfxCategory = choice.sfxCategory;
}

}  // namespace

bool QueueItemEditor::confirmPicker(const QUuid& id, const PickerChoice& choice) {
    return edit(id, [&](DownloadItem& item) { applyPickerChoice(item, choice); });
}

std::optional<DestinationLine> QueueItemEditor::pickerPreview(const DownloadItem& item, const PickerChoice& choice) const {
    DownloadItem chosen = item;
    applyPickerChoice(chosen, choice);
    // The same step edit() takes after a confirm; without it the preview could be computed with a
    // path that confirming would drop.
    dropStaleTarget(item, chosen);
    return m_appState.pathResolver().destinationPreview(chosen, m_appState.config());
}

std::optional<QStringList> QueueItemEditor::detectExistingSubfolders(const DownloadItem& item) const {
    // Tested first, so that types without subfolders cost no look at the disk.
    if (!item.targetProject || !takesSubfolder(item.predictedType)) return std::nullopt;
    const PathResolver& resolver = m_appState.pathResolver();
    const auto folder = resolver.findTargetFolder(*item.targetProject, item.predictedType,
                                                  m_appState.config().musicClassification, item.detectedSource);
    const auto folders = resolver.projectFolders(*item.targetProject);
    if (!folder || !folders) return std::nullopt;
    QStringList names = sortedSubfolders(*folders, *folder);
    // An empty list becomes none, so a caller needs a single test to leave the whole group out of
    // its menu.
    if (names.isEmpty()) return std::nullopt;
    return names;
}

QStringList QueueItemEditor::getProjectSubfolders(const DownloadItem& item) const {
    if (!item.targetProject) return {};
    const auto folders = m_appState.pathResolver().projectFolders(*item.targetProject);
    if (!folders) return {};
    return sortedSubfolders(*folders, folders->mainFolder());
}

}  // namespace kestrune
