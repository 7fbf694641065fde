#include "ui/PopoverWindow.h"

#include "ui/common/ScreenPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHideEvent>
#include <QVBoxLayout>

namespace kestrune {

namespace {
constexpr int kGapToItem = 4;
}

PopoverWindow::PopoverWindow(QWidget* content, bool anchoredToTray)
    : QWidget(nullptr, anchoredToTray ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint : Qt::Window),
      m_anchoredToTray(anchoredToTray) {
    setObjectName(QStringLiteral("PopoverWindow"));
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // the content decides the window's size
    layout->addWidget(content);
    // Its content changes its size (the settings open in it): it hangs from the item again.
    ScreenPlacement::placeAgainOnResize(this, [this] {
        if (m_anchoredToTray && m_placed) placeBelow(m_anchor);
        else ScreenPlacement::keepInsideScreen(this);
    });
}

void PopoverWindow::placeBelow(const std::optional<QRect>& anchor) {
    m_anchor = anchor;
    m_placed = true;
    const QPoint reference = anchor ? anchor->center() : QCursor::pos();
    const QRect available = ScreenPlacement::availableAt(reference);
    const QSize size = sizeHint();
    if (anchor) {
        // Below an item in a top panel, above one in a bottom panel.
        move(ScreenPlacement::besideAnchor(*anchor, size, available, kGapToItem, ScreenPlacement::Align::centre).topLeft());
        return;
    }
    QRect frame(QPoint(), size);
    frame.moveCenter(reference);
    frame.moveTop(reference.y());
    move(ScreenPlacement::clamped(frame, available).topLeft());
}

void PopoverWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !m_anchoredToTray || !isVisible() || isActiveWindow()) return;
    // A dialog of the popover's own (a file chooser) takes the focus without closing it.
    for (QWidget* window = QApplication::activeWindow(); window; window = window->parentWidget())
        if (window == this) return;
    // Nor does the file preview, a window meant to show without the focus, activated anyway by some
    // platforms or by a click into it.
    if (QWidget* active = QApplication::activeWindow(); active && active->testAttribute(Qt::WA_ShowWithoutActivating))
        return;
    if (m_closesOnFocusLoss && !m_closesOnFocusLoss()) return;
    m_closingByFocusLoss = true;
    hide();
}

void PopoverWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;  // minimised or moved to another desktop: not closed
    const bool byFocusLoss = m_closingByFocusLoss;
    m_closingByFocusLoss = false;
    emit closed(byFocusLoss);
}

}  // namespace kestrune
