#pragma once

#include "core/LoadFolderPreset.h"
#include "ui/foldersync/LoadFolderForm.h"

class QLabel;

namespace kestrune {

// Changes the name and bin path of a preset; its folder is shown in full and stays.
class EditLoadFolderForm : public LoadFolderForm {
    Q_OBJECT
public:
    explicit EditLoadFolderForm(const LoadFolderPreset& preset, QWidget* parent = nullptr);
    const LoadFolderPreset& preset() const { return m_preset; }
    QLabel* folderLabel() const { return m_folderLabel; }

signals:
    void saved(const QString& displayName, const std::optional<QString>& binPath);

protected:
    bool canSave() const override;
    void save() override;

private:
    LoadFolderPreset m_preset;
    QLabel* m_folderLabel;
};

}  // namespace kestrune
