#pragma once

#include "intake/HistoryItem.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kestrune {

class AppState;
class HistoryStatusBadge;

// One processed item of today: type, name, project, status and time. Hovering a placed item
// offers to reveal it and to re-file it (another project or type) in a panel below the line.
class HistoryItemRow : public QWidget {
    Q_OBJECT
public:
    // The move panel slides in from its top edge and back out in this time.
    static constexpr int kPanelSlideMs = 150;

    // `appState` gives the projects and the placement service; none: no re-filing.
    HistoryItemRow(const HistoryItem& record, AppState* appState, QWidget* parent = nullptr);

    const HistoryItem& record() const { return m_record; }
    bool isHovered() const { return m_hovered; }
    bool isShowingMovePicker() const { return m_showingMovePicker; }
    std::optional<QString> moveError() const { return m_moveError; }
    bool moveSucceeded() const { return m_moveSuccess; }

    // The row's parts, for the views that drive it; the panel's are made when it first opens.
    QToolButton* moveButton() const { return m_moveButton; }
    QToolButton* revealButton() const { return m_revealButton; }
    QComboBox* projectMenu() const { return m_projectMenu; }
    QComboBox* typeMenu() const { return m_typeMenu; }
    QPushButton* goButton() const { return m_goButton; }
    QLabel* errorLabel() const { return m_errorLabel; }

    void setHovered(bool hovered);

    void openInFinder();
    void performMove();

signals:
    // A re-filing has ended, either way.
    void moveFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLine();
    void buildPanel();
    void refreshLine();
    void refreshProjects();
    void setShowingMovePicker(bool showing);
    void setBusy(bool busy);

    HistoryItem m_record;
    AppState* m_appState;
    bool m_hovered = false;
    bool m_showingMovePicker = false;
    bool m_moveSuccess = false;
    bool m_alreadyThere = false;
    bool m_busy = false;
    std::optional<QString> m_moveError;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_line = nullptr;
    QLabel* m_typeIcon = nullptr;
    QLabel* m_folderIcon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_details = nullptr;
    QToolButton* m_moveButton = nullptr;
    QToolButton* m_revealButton = nullptr;
    HistoryStatusBadge* m_badge = nullptr;
    QLabel* m_check = nullptr;
    QLabel* m_alreadyThereLabel = nullptr;
    QWidget* m_panel = nullptr;
    QComboBox* m_projectMenu = nullptr;
    QComboBox* m_typeMenu = nullptr;
    QPushButton* m_goButton = nullptr;
    QLabel* m_errorLabel = nullptr;
};

}  // namespace kestrune
