#pragma once

#include <QString>

#include <optional>

namespace kestrune {

// What a preview panel asks of the one that drives it, each time it loads.
class PreviewDataSource {
public:
    virtual ~PreviewDataSource() = default;
    virtual int numberOfPreviewItems() const = 0;
    // The absolute path of the file to show; nothing when there is none.
    virtual std::optional<QString> previewItem(int index) const = 0;
};

// The window that previews one file at a time, as the coordinator drives it.
class PreviewPanel {
public:
    virtual ~PreviewPanel() = default;
    virtual bool isVisible() const = 0;
    // Loads from the data source and shows the panel in front.
    virtual void showAndRaise() = 0;
    virtual void hide() = 0;
    // Loads from the data source again.
    virtual void reloadData() = 0;
    virtual void setDataSource(PreviewDataSource* source) = 0;
};

}  // namespace kestrune
