#pragma once

#include "core/FolderSyncRecords.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrune {

class FolderSyncStatusBadge;
class FolderSyncStatusIndicator;
class InlineDeleteConfirmation;
class Switch;

// One folder sync: its switch, folder, destination and status, and the open, force-sync, edit and
// delete buttons; delete asks first, in a box under the row. The row changes nothing itself: it
// reports what the user did. Whether the folder is there is asked when the row is built, hovered
// or its status turns to another kind, never while painting.
class FolderSyncRow : public QWidget {
    Q_OBJECT
public:
    FolderSyncRow(const FolderSync& sync, const FolderSyncStatus& status, bool isCompact, QWidget* parent = nullptr);

    const FolderSync& sync() const { return m_sync; }
    void setSync(const FolderSync& sync);
    void setStatus(const FolderSyncStatus& status);
    const FolderSyncStatus& status() const { return m_status; }
    void refreshFolderPresence();
    bool isFolderPresent() const { return m_folderPresent; }

    Switch* enableSwitch() const { return m_switch; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* destinationLabel() const { return m_destination; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* forceSyncButton() const { return m_force; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* deleteButton() const { return m_delete; }
    InlineDeleteConfirmation* confirmation() const { return m_confirmation; }
    FolderSyncStatusIndicator* indicator() const { return m_indicator; }
    FolderSyncStatusBadge* badge() const { return m_badge; }

signals:
    void toggleRequested();
    void editRequested();
    void deleteConfirmed();
    void forceSyncRequested();
    void openRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSync();
    void showPresence();
    void openConfirmation();
    void closeConfirmation();

    FolderSync m_sync;
    FolderSyncStatus m_status;
    const bool m_compact;
    bool m_folderPresent = false;
    bool m_hovered = false;
    QWidget* m_line;
    Switch* m_switch;
    QLabel* m_icon;
    QLabel* m_name;
    QLabel* m_arrow = nullptr;
    QLabel* m_destination = nullptr;
    QLabel* m_project = nullptr;
    FolderSyncStatusIndicator* m_indicator = nullptr;
    FolderSyncStatusBadge* m_badge = nullptr;
    QPushButton* m_open;
    QPushButton* m_force;
    QPushButton* m_edit;
    QPushButton* m_delete;
    InlineDeleteConfirmation* m_confirmation = nullptr;
};

// The last component of a path, a trailing "/" ignored; with `dropExtension`, without its
// extension ("Spring.Promo" -> "Spring").
QString pathDisplayName(const QString& path, bool dropExtension = false);

}  // namespace kestrune
