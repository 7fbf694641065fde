#pragma once

#include "ui/cardkeep/CardkeepProjectChoice.h"
#include "ui/cardkeep/CardkeepProjectList.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kestrune {

class AppState;
class CardkeepProjectListView;
class CardkeepSelectButton;
class JobServer;
class ProjectRootRow;

// The project step: a new project (name and location) or an existing project folder. It edits the
// wizard's choice in place and reports each edit; confirming and going back are the wizard's.
class CardkeepProjectSelectView : public QWidget {
    Q_OBJECT
public:
    CardkeepProjectSelectView(AppState& appState, JobServer* jobServer, CardkeepProjectChoice& choice,
                              CardkeepProjectList::SubfolderReader reader = {}, QWidget* parent = nullptr);

    bool canConfirm() const { return m_choice.canConfirm(); }
    CardkeepProjectList& projectList() const { return *m_list; }
    CardkeepProjectListView* listView() const { return m_listView; }
    CardkeepSelectButton* newButton() const { return m_newButton; }
    CardkeepSelectButton* existingButton() const { return m_existingButton; }
    QLineEdit* nameField() const { return m_name; }
    QList<ProjectRootRow*> rootRows() const { return m_rootRows; }
    // The folder chosen in the dialog when it is no project root; null when there is none.
    ProjectRootRow* pickedFolderRow() const { return m_pickedRow; }
    QPushButton* browseButton() const { return m_browse; }
    QPushButton* confirmButton() const { return m_confirm; }
    // Why the confirm button is disabled, under it; empty while it is enabled.
    QString confirmHint() const;
    // The message under the name: why it cannot be used, or that the folder exists and will be used.
    QString nameMessage() const;

signals:
    void onConfirm();
    void onBack();
    void choiceChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setNewProject(bool isNew);
    void buildRootRows();
    void pickNewProjectFolder();
    void chooseLocation(const QString& folder);
    void showPickedFolder();
    void refresh();
    void checkExistingFolder();
    void lookUpRootDisk();

    AppState& m_appState;
    CardkeepProjectChoice& m_choice;
    CardkeepProjectList* m_list;
    CardkeepSelectButton* m_newButton;
    CardkeepSelectButton* m_existingButton;
    QWidget* m_newContent;
    QLineEdit* m_name;
    QLabel* m_nameMessage;
    QLabel* m_locationLabel;
    QVBoxLayout* m_rootsLayout;
    QList<ProjectRootRow*> m_rootRows;
    QStringList m_shownRoots;
    QString m_pickedFolder;
    ProjectRootRow* m_pickedRow = nullptr;
    QPushButton* m_browse;
    CardkeepProjectListView* m_listView;
    QPushButton* m_confirm;
    QLabel* m_confirmHint;
    bool m_folderExists = false;
    quint64 m_existsCheck = 0;
};

}  // namespace kestrune
