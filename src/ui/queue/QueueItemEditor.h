#pragma once

#include "core/DownloadItem.h"
#include "projects/PathResolver.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace kestrune {

class AppState;
class CorrectionHistoryManager;

// Every choice the queue row and the project picker make for one queued item, each one write of the
// live entry found by id (nothing when it is gone), and the destination preview they show. A
// destination path that no longer matches the choices is dropped here, in one place, so that an
// item is never filed where its preview no longer says.
class QueueItemEditor {
public:
    // The sound-effect categories the row and the picker offer, in their order.
    static const QStringList& sfxCategories();

    // `corrections` null: the user's correction history.
    explicit QueueItemEditor(AppState& appState, CorrectionHistoryManager* corrections = nullptr);

    // The one-line destination, as the placement decides it (PathResolver::destinationPreview), or
    // why there is none.
    std::optional<QString> preview(const DownloadItem& item) const;
    // Writes that line into the item, with what it says.
    void updatePreview(DownloadItem& item) const;

    // A new type records a correction; the type already set changes nothing but the preview.
    bool chooseType(const QUuid& id, AssetType type);
    bool chooseSfxCategory(const QUuid& id, const QString& category);
    // None: the type's own folder.
    bool chooseSubfolder(const QUuid& id, const std::optional<QString>& subfolder);

    enum class NameOutcome { stored, empty, refused };
    struct NameResult {
        NameOutcome outcome;
        QString note;  // why a name was refused
    };
    // A typed subfolder name: trimmed of spaces and tabs; nothing left stores nothing; a name that
    // is not one plain folder name is refused and nothing is stored.
    NameResult submitNewSubfolder(const QUuid& id, const QString& typed);

    // The manual folder picker's choice: files the item into that folder of its project.
    bool chooseManualFolder(const QUuid& id, const QString& folder);
    bool skip(const QUuid& id);
    // Another attempt: queued again without its reason and its destination, a folder chosen by
    // hand included (the preview then says where it goes instead). Type, project and subfolder stay.
    bool retry(const QUuid& id);

    // The project picker's Confirm.
    struct PickerChoice {
        ProjectInfo project;
        AssetType type = AssetType::music;
        std::optional<QString> subfolder;    // none: the type's own folder
        std::optional<QString> sfxCategory;  // written for SFX only
    };
    bool confirmPicker(const QUuid& id, const PickerChoice& choice);
    // Where the item would land after that Confirm, or why it would not; nothing is written.
    std::optional<DestinationLine> pickerPreview(const DownloadItem& item, const PickerChoice& choice) const;

    // Subfolders of the folder the item's type goes to in its project, sorted; none when there is
    // nothing to offer. Only voice-over, footage, graphics and stock footage offer them. Reads the disk.
    std::optional<QStringList> detectExistingSubfolders(const DownloadItem& item) const;
    // The folders a manual choice offers: those of the project's main folder that may take a
    // download, sorted. Reads the disk.
    QStringList getProjectSubfolders(const DownloadItem& item) const;

    // The folder a manual choice lies in: the project's main folder, else the project's own folder.
    QString projectFolder(const ProjectInfo& project) const;

private:
    bool edit(const QUuid& id, const std::function<void(DownloadItem&)>& change);

    AppState& m_appState;
    CorrectionHistoryManager* m_corrections;
};

}  // namespace kestrune
