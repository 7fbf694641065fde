#include "ui/PopoverWindow.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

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
}

void PopoverWindow::placeBelow(const std::optional<QRect>& anchor) {
    const QPoint reference = anchor ? anchor->center() : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(reference);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QSize size = sizeHint();
    QRect frame(QPoint(), size);
    if (anchor) {
        // Below an item in a top panel, above one in a bottom panel.
        const bool roomBelow = anchor->bottom() + kGapToItem + size.height() <= available.bottom();
        frame.moveTop(roomBelow ? anchor->bottom() + kGapToItem : anchor->top() - kGapToItem - size.height());
        frame.moveLeft(anchor->center().x() - size.width() / 2);
    } else {
        frame.moveCenter(reference);
        frame.moveTop(reference.y());
    }
    frame.moveLeft(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - size.width())));
    frame.moveTop(std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() - size.height())));
    move(frame.topLeft());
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
