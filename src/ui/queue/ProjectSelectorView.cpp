#include "ui/queue/ProjectSelectorView.h"

#include "app/AppState.h"

namespace kestrune {

ProjectSelectorView::ProjectSelectorView(AppState& appState, QWidget* parent) : QLabel(parent), m_appState(appState) {
    setObjectName(QStringLiteral("ProjectSelectorView"));
    setStyleSheet(QStringLiteral("color: white; background: rgba(255,255,255,0.18); border-radius: 6px; padding: 3px 8px;"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(&m_appState, &AppState::activeProjectChanged, this, &ProjectSelectorView::reload);
    reload();
}

void ProjectSelectorView::reload() {
    const auto& project = m_appState.activeProject();
    setText(project ? project->name : QStringLiteral("—"));
}

}  // namespace kestrune
