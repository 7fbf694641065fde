#pragma once

#include "platform/ExternalVolume.h"
#include "ui/cardkeep/CardkeepView.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace kestrune {

class CardkeepQuickLookCoordinator;

// The card-offload window: titled, 720 x 620, at least 650 x 550, centred. At most one is open;
// shared() is the open one, cleared when its window closes.
class CardkeepWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 620;
    static constexpr int kMinimumWidth = 650;
    static constexpr int kMinimumHeight = 550;
    static constexpr char kTitle[] = "Cardkeep";

    static CardkeepWindowController* shared() { return s_shared; }
    // Where the preview window takes its items from: the card browser's coordinator once an offload
    // window has been active (giving up control resets nothing).
    static CardkeepQuickLookCoordinator* previewDataSource() { return s_previewDataSource; }

    // `options`: the state and services the wizard works with (none: the program's own).
    explicit CardkeepWindowController(std::optional<ExternalVolume> initialVolume, CardkeepView::Options options = {});
    ~CardkeepWindowController() override;

    QWidget* window() const { return m_window; }
    void show();
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static inline CardkeepWindowController* s_shared = nullptr;
    static inline CardkeepQuickLookCoordinator* s_previewDataSource = nullptr;
    QPointer<QWidget> m_window;
};

}  // namespace kestrune
