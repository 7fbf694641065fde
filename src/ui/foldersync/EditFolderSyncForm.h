#pragma once

#include "core/FolderSyncRecords.h"
#include "ui/foldersync/FolderSyncForm.h"

namespace kestrune {

// Changes a sync's project and bin root; its folder stays. Saving stores the bin root, and only
// when the project changed stores that too and restarts the sync from the stored record.
class EditFolderSyncForm : public FolderSyncForm {
    Q_OBJECT
public:
    EditFolderSyncForm(AppState& appState, const FolderSync& sync, QWidget* parent = nullptr);
    const FolderSync& sync() const { return m_sync; }

protected:
    void confirm() override;

private:
    FolderSync m_sync;
};

}  // namespace kestrune
