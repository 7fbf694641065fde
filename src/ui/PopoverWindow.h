#pragma once

#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestrune {

// The window that holds the popover's content. Anchored below (or above) the tray item as a
// frameless tool window, or, without a tray, an ordinary small window. It reports each close once.
class PopoverWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr char kWindowTitle[] = "Kestrune";

    PopoverWindow(QWidget* content, bool anchoredToTray);

    bool isAnchoredToTray() const { return m_anchoredToTray; }
    // Places the window by the tray item's rectangle, else near the pointer, inside the screen; it is
    // placed so again whenever its size changes.
    void placeBelow(const std::optional<QRect>& anchor);
    // Called when the window may close by a focus loss; answers whether it should.
    void setClosesOnFocusLoss(std::function<bool()> closes) { m_closesOnFocusLoss = std::move(closes); }

signals:
    void closed(bool byFocusLoss);

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_anchoredToTray;
    std::optional<QRect> m_anchor;  // the item it was last placed by
    bool m_placed = false;
    bool m_closingByFocusLoss = false;
    std::function<bool()> m_closesOnFocusLoss;
};

}  // namespace kestrune
