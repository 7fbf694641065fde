#pragma once

#include "core/DownloadItem.h"
#include "platform/FileSystemType.h"
#include "ui/queue/QueueItemEditor.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace kestrune {

class AppState;
class ElidedLabel;

// The panel that re-targets one queued download: its project, type and, by type, a mood or genre
// folder, a sound-effect category or a free subfolder. Nothing is written until Confirm, which
// writes the choices into the live entry and closes; Cancel only closes. A small overlay asks for
// the name of a new mood or genre folder.
class ProjectPickerView : public QWidget {
    Q_OBJECT
public:
    ProjectPickerView(AppState& appState, std::optional<DownloadItem> item, std::function<void()> onDismiss,
                      QWidget* parent = nullptr);
    ~ProjectPickerView() override;

    const std::optional<DownloadItem>& item() const { return m_item; }

    void selectProject(const std::optional<ProjectInfo>& project);
    void selectType(AssetType type);
    void selectSubfolder(const QString& subfolder);
    void selectSfxCategory(const QString& category);
    void confirmSelection();
    void cancel();
    void showSubfolderSheet();

    const std::optional<ProjectInfo>& selectedProject() const { return m_selectedProject; }
    AssetType selectedType() const { return m_selectedType; }
    QString selectedSubfolder() const { return m_selectedSubfolder; }
    QLineEdit* customSubfolderField() const { return m_customField; }
    ElidedLabel* destinationLabel() const { return m_destination; }
    // Why Confirm would file the item nowhere, in place of the destination.
    ElidedLabel* noticeLabel() const { return m_notice; }
    QLabel* fieldNote() const { return m_fieldNote; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QMenu* projectMenu() const { return m_projectMenu; }
    QMenu* moodGenreMenu() const { return m_moodGenreMenu; }
    QWidget* sheet() const { return m_sheet; }
    QLineEdit* sheetField() const { return m_sheetField; }
    QPushButton* sheetOkButton() const { return m_sheetOk; }
    QLabel* sheetNote() const { return m_sheetNote; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildSheet();
    QToolButton* menuButton(const QString& name);
    QWidget* section(const QString& title, const QString& symbol, QWidget* content);
    void fillProjectMenu();
    void fillMoodGenreMenu();
    // The music folder Confirm would file into below the mood or genre folder: the one chosen,
    // else the item's own mood or genre (as the music setting reads it); empty: none.
    QString moodOrGenreFolder() const;
    void fillCategoryMenu();
    void refreshChoices();
    // What Confirm writes; none without a project or, setting `refusedName`, for a typed name that
    // is not one plain folder name.
    std::optional<QueueItemEditor::PickerChoice> currentChoice(bool* refusedName = nullptr) const;
    void acceptSheet();
    void closeSheet();
    // The kind of disk the chosen project lies on, which decides the folder names typed for it.
    FileSystemKind projectDisk() const;
    void dismiss();

    AppState& m_appState;
    std::optional<DownloadItem> m_item;
    std::function<void()> m_onDismiss;
    std::unique_ptr<QueueItemEditor> m_editor;

    std::optional<ProjectInfo> m_selectedProject;
    AssetType m_selectedType = AssetType::music;
    QString m_selectedSubfolder;
    QString m_selectedSfxCategory;

    QToolButton* m_projectButton;
    QMenu* m_projectMenu;
    QToolButton* m_typeButton;
    QWidget* m_moodGenreSection;
    QToolButton* m_moodGenreButton;
    QMenu* m_moodGenreMenu;
    QWidget* m_categorySection;
    QToolButton* m_categoryButton;
    QMenu* m_categoryMenu;
    QWidget* m_customSection;
    QLineEdit* m_customField;
    QLabel* m_fieldNote;
    QWidget* m_destinationLine;
    ElidedLabel* m_destination;
    QWidget* m_noticeLine;
    ElidedLabel* m_notice;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    QWidget* m_sheet;
    QLineEdit* m_sheetField;
    QLabel* m_sheetNote;
    QPushButton* m_sheetOk;
};

}  // namespace kestrune
