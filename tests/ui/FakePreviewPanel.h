#pragma once

#include "ui/common/CardkeepQuickLookCoordinator.h"

#include <QStringList>

namespace kestrune::test {

// Records what the coordinator asks of the preview window; it reads its data source at each load,
// as the real window does.
class FakePreviewPanel : public PreviewPanel {
public:
    bool isVisible() const override { return visible; }
    void showAndRaise() override {
        ++shows;
        visible = true;
        load();
    }
    void hide() override { visible = false; }
    void reloadData() override {
        ++reloads;
        load();
    }
    void setDataSource(PreviewDataSource* source) override { dataSource = source; }

    // The user's close box.
    void closeByUser() { visible = false; }

    bool visible = false;
    int shows = 0;
    int reloads = 0;
    PreviewDataSource* dataSource = nullptr;
    QStringList shown;  // the files loaded, in order

private:
    void load() {
        if (dataSource && dataSource->numberOfPreviewItems() > 0)
            if (const auto path = dataSource->previewItem(0)) shown.append(*path);
    }
};

}  // namespace kestrune::test
