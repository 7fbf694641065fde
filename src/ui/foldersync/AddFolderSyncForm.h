#pragma once

#include "ui/PopoverContext.h"
#include "ui/foldersync/FolderSyncForm.h"

namespace kestrune {

// Makes a folder sync from a chosen folder, a recent project and a bin root. The recent projects
// are refreshed whenever the form is shown; the folder dialog holds the popover open.
class AddFolderSyncForm : public FolderSyncForm {
    Q_OBJECT
public:
    explicit AddFolderSyncForm(const PopoverContext& context, QWidget* parent = nullptr);

    QString folderPath() const { return m_folderPath; }
    QPushButton* chooseButton() const { return m_choose; }
    QLabel* folderNameLabel() const { return m_folderName; }
    void selectFolder();

protected:
    void showEvent(QShowEvent* event) override;
    void confirm() override;

private:
    void setFolder(const QString& path);
    void updateConfirmEnabled();

    PopoverContext m_context;
    QString m_folderPath;
    QLabel* m_placeholder;
    QLabel* m_folderName;
    QLabel* m_folderFull;
    QPushButton* m_choose;
};

}  // namespace kestrune
