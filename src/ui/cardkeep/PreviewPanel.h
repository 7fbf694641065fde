#pragma once

#include <QString>

namespace kestrune {

// The window that previews one file at a time, as the coordinator drives it.
class PreviewPanel {
public:
    virtual ~PreviewPanel() = default;
    virtual bool isVisible() const = 0;
    // Shows the panel in front with the focus, on `path`.
    virtual void present(const QString& path) = 0;
    // The open panel shows `path` now.
    virtual void reload(const QString& path) = 0;
    virtual void dismiss() = 0;
};

}  // namespace kestrune
