#pragma once

#include "core/ProjectInfo.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kestrune {

class AppState;
class ElidedLabel;

// The active-project control of the popover's header: shows the active project, lists the
// projects the editors report and the project folders under the roots to choose from, and creates
// a new project folder. While shown it has the project lists refreshed every 30 s, one refresh at
// a time.
class ProjectSelectorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPopupWidth = 260;
    static constexpr int kListMaxHeight = 300;
    static constexpr int kCutCount = 10;

    struct Options {
        std::chrono::milliseconds refreshInterval{30000};
        // Starts a refresh of the lists; AppState::projectListsRefreshed ends it. Empty: the state's own.
        std::function<void()> refresh;
    };

    ProjectSelectorView(AppState& appState, QWidget* parent = nullptr);
    ProjectSelectorView(AppState& appState, Options options, QWidget* parent = nullptr);

    // The folder projects offered: not reported by an editor, not named like a template folder,
    // newest first (ties keep their order).
    static QList<ProjectInfo> nonNLEProjects(const QList<ProjectInfo>& folderProjects,
                                             const QList<ProjectInfo>& nleProjects);

    void toggleProjectList();
    void openNewProject();
    void createProject();

    QPushButton* control() const { return m_control; }
    QFrame* listPopup() const { return m_listPopup; }
    QFrame* newProjectPopup() const { return m_newProjectPopup; }
    QLineEdit* nameField() const { return m_nameField; }
    QComboBox* rootPicker() const { return m_rootPicker; }
    QLabel* errorLabel() const { return m_errorLabel; }
    // The rows of the list as shown, editor projects first.
    QList<QPushButton*> projectRows() const { return m_rows; }
    QPushButton* showMoreButton() const { return m_showMore; }
    bool isRefreshing() const { return m_refreshing; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateControl();
    void rebuildList();
    QPushButton* projectRow(const ProjectInfo& project, const QString& label, const QString& icon, QWidget* parent);
    // The projects the list offers: the editors' open ones, then the project folders.
    QList<ProjectInfo> offeredProjects() const;
    void placePopup(QFrame* popup);
    void tick();

    AppState& m_appState;
    Options m_options;
    QPushButton* m_control;
    ElidedLabel* m_controlName;
    QFrame* m_listPopup;
    QVBoxLayout* m_listLayout;
    QList<QPushButton*> m_rows;
    QPushButton* m_showMore = nullptr;
    QFrame* m_newProjectPopup;
    QWidget* m_rootBox;
    QComboBox* m_rootPicker;
    QLineEdit* m_nameField;
    QLabel* m_errorLabel;
    QPushButton* m_createButton;
    bool m_showAllProjects = false;
    QString m_selectedRoot;
    QTimer m_refreshTimer;
    bool m_refreshing = false;
};

}  // namespace kestrune
