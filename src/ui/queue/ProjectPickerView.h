#pragma once

#include "core/DownloadItem.h"
#include "ui/common/PlaceholderView.h"

#include <functional>
#include <optional>

namespace kestrune {

// The destination picker of one queue item (project, type and folder). A placeholder that only
// offers its dismiss action until the queue's part of the program brings the real one.
class ProjectPickerView : public PlaceholderView {
    Q_OBJECT
public:
    ProjectPickerView(std::optional<DownloadItem> item, std::function<void()> onDismiss, QWidget* parent = nullptr);
    const std::optional<DownloadItem>& item() const { return m_item; }

private:
    std::optional<DownloadItem> m_item;
};

}  // namespace kestrune
