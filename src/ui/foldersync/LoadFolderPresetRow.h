#pragma once

#include "core/LoadFolderPreset.h"

#include <QFrame>

class QAction;
class QLabel;
class QPushButton;
class QToolButton;

namespace kestrune {

class Spinner;

// One load-folder preset: folder icon, name, folder and bin, a menu (edit, delete) and the load
// button. Whether the folder is there is asked when the row is built, hovered or told to look
// again, never while painting: a dead network mount would hang the popover.
class LoadFolderPresetRow : public QFrame {
    Q_OBJECT
public:
    LoadFolderPresetRow(const LoadFolderPreset& preset, bool isLoading, QWidget* parent = nullptr);

    const LoadFolderPreset& preset() const { return m_preset; }
    void setPreset(const LoadFolderPreset& preset);
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    // Looks at the folder again and shows what it found.
    void refreshFolderPresence();
    bool isFolderPresent() const { return m_folderPresent; }

    QPushButton* loadButton() const { return m_loadButton; }
    QToolButton* menuButton() const { return m_menuButton; }
    QAction* editAction() const { return m_editAction; }
    QAction* deleteAction() const { return m_deleteAction; }
    QLabel* notFoundLabel() const { return m_notFound; }

signals:
    void loadRequested();
    void editRequested();
    void deleteRequested();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showPreset();
    void showState();

    LoadFolderPreset m_preset;
    bool m_loading = false;
    bool m_folderPresent = false;
    bool m_hovered = false;
    QLabel* m_icon;
    QLabel* m_name;
    QLabel* m_folder;
    QLabel* m_arrow;
    QLabel* m_bin;
    QLabel* m_notFound;
    QToolButton* m_menuButton;
    QAction* m_editAction;
    QAction* m_deleteAction;
    QPushButton* m_loadButton;
    Spinner* m_spinner;
};

}  // namespace kestrune
