/*
 * Turns each request for a path into one of three actions on the panel: open it, point it at
 * another file, or hide it. The path is stored before the panel is told, because the data source
 * methods answer from it.
 */
#include "ui/common/CardkeepQuickLookCoordinator.h"

#include "ui/common/PreviewWindow.h"

namespace kestrune {

CardkeepQuickLookCoordinator& CardkeepQuickLookCoordinator::shared() {
    static CardkeepQuickLookCoordinator coordinator([] { return static_cast<PreviewPanel*>(&PreviewWindow::shared()); });
    return coordinator;
}

CardkeepQuickLookCoordinator::CardkeepQuickLookCoordinator(std::function<PreviewPanel*()> panel)
    : m_panel(std::move(panel)) {}

void CardkeepQuickLookCoordinator::toggle(const QString& path) {
    PreviewPanel* panel = m_panel ? m_panel() : nullptr;
    if (!panel) return;
    // Visibility is tested first, so a repeated path reopens a hidden panel.
    if (panel->isVisible()) {
        if (m_currentURL == path) {
            panel->hide();
            return;
        }
        m_currentURL = path;
        panel->reloadData();
        return;
    }
    m_currentURL = path;
    panel->setDataSource(this);
    panel->showAndRaise();
}

}  // namespace kestrune
