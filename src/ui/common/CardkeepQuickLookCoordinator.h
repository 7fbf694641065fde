#pragma once

#include "ui/common/PreviewPanel.h"

#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

// The one driver and data source of the preview window, one file at a time: asking for a file
// opens the window on it, moves the open window to it, or closes the window when it already shows
// that file. Main thread.
class CardkeepQuickLookCoordinator : public PreviewDataSource {
public:
    // Drives the program's preview window, made on first use.
    static CardkeepQuickLookCoordinator& shared();
    // `panel` gives the window to drive; nothing: there is none and toggling does nothing.
    explicit CardkeepQuickLookCoordinator(std::function<PreviewPanel*()> panel);

    // `path` is an absolute file path.
    void toggle(const QString& path);
    // The file shown or last shown; never cleared.
    const std::optional<QString>& currentURL() const { return m_currentURL; }

    int numberOfPreviewItems() const override { return m_currentURL ? 1 : 0; }
    std::optional<QString> previewItem(int) const override { return m_currentURL; }

private:
    std::function<PreviewPanel*()> m_panel;
    std::optional<QString> m_currentURL;
};

}  // namespace kestrune
