#pragma once

#include "core/ProjectInfo.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kestrune {

class AppState;

// What the add and edit folder-sync forms share: a header with back button and title, the folder
// box, the project picker over the recent projects, the bin field with its note, and a footer with
// Cancel and the confirm button. Texts pass as typed.
class FolderSyncForm : public QWidget {
    Q_OBJECT
public:
    QComboBox* projectPicker() const { return m_picker; }
    QLineEdit* binField() const { return m_bin; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* backButton() const { return m_back; }
    // The picked project's path; empty for the "select project" row or no selection.
    QString selectedProjectPath() const;

signals:
    void dismissed();

protected:
    FolderSyncForm(AppState& appState, const QString& titleKey, QWidget* parent);
    // Lays the form out around the subclass's folder box.
    void build(QWidget* folderBox, const QString& binDescription, const QString& confirmTitle);
    // Fills the picker from the recent projects, the empty row first when asked, and selects `path`.
    void fillProjects(bool withSelectRow, const QString& path);
    static QWidget* folderBoxFrame(QWidget* parent);
    virtual void confirm() = 0;

    AppState& m_appState;

private:
    QString m_titleKey;
    QPushButton* m_back = nullptr;
    QComboBox* m_picker = nullptr;
    QLineEdit* m_bin = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

}  // namespace kestrune
