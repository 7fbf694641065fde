/*
 * Opens, redirects or closes the preview panel in toggle(), going by the panel's own visibility
 * and the last path asked for.
 */
#include "ui/cardkeep/CardkeepQuickLookCoordinator.h"

#include "ui/cardkeep/CardkeepPreviewWindow.h"

namespace kestrune {

CardkeepQuickLookCoordinator& CardkeepQuickLookCoordinator::shared() {
    static CardkeepQuickLookCoordinator coordinator([] {
        static CardkeepPreviewWindow* window = new CardkeepPreviewWindow;
        return static_cast<PreviewPanel*>(window);
    });
    return coordinator;
}

CardkeepQuickLookCoordinator::CardkeepQuickLookCoordinator(std::function<PreviewPanel*()> panel)
    : m_panel(std::move(panel)) {}

void CardkeepQuickLookCoordinator::toggle(const QString& path) {
    PreviewPanel* panel = m_panel ? m_panel() : nullptr;
    if (!panel) return;
    // The path is kept after dismissal, so it counts only while the panel is visible; asking for
    // the same file once it is closed presents it again.
    if (panel->isVisible()) {
        if (m_currentPath == path) {
            panel->dismiss();
            return;
        }
        m_currentPath = path;
        panel->reload(path);
        return;
    }
    m_currentPath = path;
    panel->present(path);
}

}  // namespace kestrune
