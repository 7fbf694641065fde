#pragma once

#include "ui/PopoverContext.h"
#include "ui/foldersync/LoadFolderForm.h"

class QLabel;

namespace kestrune {

// Makes a load-folder preset from a chosen folder, a name and an optional bin path. The folder
// dialog holds the popover open while it is up; its answer fills the path, and the name only when
// the name is still empty.
class AddLoadFolderForm : public LoadFolderForm {
    Q_OBJECT
public:
    explicit AddLoadFolderForm(const PopoverContext& context, QWidget* parent = nullptr);

    QString folderPath() const { return m_folderPath; }
    QPushButton* chooseButton() const { return m_choose; }
    QLabel* folderLabel() const { return m_folderLabel; }
    void chooseFolder();

signals:
    void saved(const QString& folderPath, const QString& displayName, const std::optional<QString>& binPath);

protected:
    bool canSave() const override;
    void save() override;

private:
    void setFolder(const QString& path);

    PopoverContext m_context;
    QString m_folderPath;
    QLabel* m_folderLabel;
    QPushButton* m_choose;
};

}  // namespace kestrune
