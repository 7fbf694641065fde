#pragma once

#include "ui/cardkeep/PreviewPanel.h"

#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

// The one driver of the preview window, one file at a time: asking for a file opens the window on
// it, moves the open window to it, or closes the window when it already shows that file. Main thread.
class CardkeepQuickLookCoordinator {
public:
    // The program's preview window, made on first use.
    static CardkeepQuickLookCoordinator& shared();
    // `panel` gives the window to drive; nothing: there is none and toggling does nothing.
    explicit CardkeepQuickLookCoordinator(std::function<PreviewPanel*()> panel);

    void toggle(const QString& path);
    const std::optional<QString>& currentPath() const { return m_currentPath; }
    int numberOfPreviewItems() const { return m_currentPath ? 1 : 0; }
    std::optional<QString> previewItem(int) const { return m_currentPath; }

private:
    std::function<PreviewPanel*()> m_panel;
    std::optional<QString> m_currentPath;
};

}  // namespace kestrune
