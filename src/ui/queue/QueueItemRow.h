#pragma once

#include "core/DownloadItem.h"

#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kestrune {

class ElidedLabel;
class ManualFolderPicker;
class QueueItemEditor;
class StatusBadge;
class ThumbnailService;
class ThumbnailView;

// One row of the download queue: the item's thumbnail, status, name and the choices of type,
// category and subfolder, where it will land, a fix for a failed item, the manual folder picker,
// and the reveal and process buttons. Every choice goes through the editor; the row is handed
// the new item and updates its widgets in place.
class QueueItemRow : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onSelect;
        std::function<void()> onChangeLocation;
        std::function<void()> onProcess;
        std::function<void()> onOpenInFinder;
        std::function<void()> onRetry;
    };

    QueueItemRow(const DownloadItem& item, bool isSelected, Actions actions, QueueItemEditor& editor,
                 ThumbnailService& thumbnails, QWidget* parent = nullptr);

    // Nothing happens when the item is the one shown.
    void setItem(const DownloadItem& item);
    void setSelected(bool selected);
    // The item's question window is open: the row says so, and its play button shows the window.
    void setWaitingForAnswer(bool waiting);
    bool isWaitingForAnswer() const { return m_waitingForAnswer; }
    const DownloadItem& item() const { return m_item; }

    // What tests press and read.
    QToolButton* selectButton() const { return m_selectButton; }
    QToolButton* typeButton() const { return m_typeButton; }
    QToolButton* categoryButton() const { return m_categoryButton; }
    QToolButton* subfolderButton() const { return m_subfolderButton; }
    QMenu* subfolderMenu() const { return m_subfolderMenu; }
    QLineEdit* subfolderField() const { return m_subfolderField; }
    QToolButton* subfolderCancelButton() const { return m_subfolderCancel; }
    QLabel* subfolderNote() const { return m_subfolderNote; }
    StatusBadge* badge() const { return m_badge; }
    ThumbnailView* thumbnail() const { return m_thumbnail; }
    // Null until the row shows an item that needs a folder chosen by hand.
    ManualFolderPicker* manualPicker() const { return m_manualPicker; }
    ElidedLabel* destinationLabel() const { return m_destinationLabel; }
    // Why the item goes nowhere, in place of the destination line.
    ElidedLabel* noticeLabel() const { return m_noticeLabel; }
    ElidedLabel* reasonLabel() const { return m_reasonLabel; }
    QWidget* waitingLine() const { return m_waitingLine; }
    QPushButton* fixButton() const { return m_fixButton; }
    QPushButton* processButton() const { return m_processButton; }
    QPushButton* revealButton() const { return m_revealButton; }
    void openSubfolderField();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildChoiceLine();
    QWidget* buildActions();
    void refresh();
    void addManualPicker();
    void fillSubfolderMenu();
    void fillCategoryMenu();
    void submitSubfolderField();
    void closeSubfolderField();

    DownloadItem m_item;
    bool m_isSelected;
    Actions m_actions;
    QueueItemEditor& m_editor;
    bool m_isHovered = false;
    bool m_waitingForAnswer = false;
    std::optional<QString> m_selectedManualFolder;
    bool m_isAddingSubfolder = false;
    QString m_folderTestPath;  // the path whose is-folder test m_isFolder holds
    bool m_isFolder = false;
    std::optional<DownloadItem> m_manualFoldersFor;  // the item the picker's folders were read for

    QToolButton* m_selectButton = nullptr;
    ThumbnailView* m_thumbnail = nullptr;
    StatusBadge* m_badge = nullptr;
    ElidedLabel* m_nameLabel = nullptr;
    QLabel* m_countLabel = nullptr;
    QToolButton* m_typeButton = nullptr;
    QWidget* m_classifyingBox = nullptr;
    QLabel* m_genreLabel = nullptr;
    QLabel* m_moodLabel = nullptr;
    QLabel* m_categoryBullet = nullptr;
    QToolButton* m_categoryButton = nullptr;
    QMenu* m_categoryMenu = nullptr;
    QToolButton* m_subfolderButton = nullptr;
    QMenu* m_subfolderMenu = nullptr;
    QLineEdit* m_subfolderField = nullptr;
    QToolButton* m_subfolderCancel = nullptr;
    QLabel* m_subfolderNote = nullptr;
    QWidget* m_destinationLine = nullptr;
    ElidedLabel* m_destinationLabel = nullptr;
    QWidget* m_noticeLine = nullptr;
    ElidedLabel* m_noticeLabel = nullptr;
    QWidget* m_waitingLine = nullptr;
    QWidget* m_failureLine = nullptr;
    ElidedLabel* m_reasonLabel = nullptr;
    QPushButton* m_fixButton = nullptr;
    ManualFolderPicker* m_manualPicker = nullptr;  // built for the first item that needs it
    QVBoxLayout* m_column = nullptr;
    QPushButton* m_revealButton = nullptr;
    QPushButton* m_processButton = nullptr;
};

}  // namespace kestrune
