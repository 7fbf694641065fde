/*
 * Makes a whole row of widgets act as one button that paints its own face. The caller fills row()
 * and then calls finishRow; the size hints come from that layout. Selection changes only the
 * painting, and a click does not select the card by itself: the owner has to call setSelected.
 */
#include "ui/onboarding/SelectableCard.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace kestrune {

SelectableCard::SelectableCard(int radius, QWidget* parent)
    : QAbstractButton(parent), m_radius(radius), m_row(new QHBoxLayout(this)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SelectableCard::finishRow() {
    // The search covers nested children but only those present now, so a widget added later would
    // take clicks away from the card until finishRow runs again.
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    updateGeometry();
}

void SelectableCard::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    update();
}

void SelectableCard::setOutlined(bool outlined) {
    m_outlined = outlined;
    update();
}

QSize SelectableCard::sizeHint() const { return m_row->sizeHint(); }

QSize SelectableCard::minimumSizeHint() const { return m_row->minimumSize(); }

void SelectableCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 2 pixel pen reaches 1 pixel to either side of the path, so this inset keeps the outline
    // inside the widget.
    const QRectF face = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(face, m_radius, m_radius);
    const QColor idle = m_outlined ? palette::controlBackground() : QColor(Qt::transparent);
    painter.fillPath(path, m_selected ? withOpacity(palette::accent(), 0.1) : idle);
    if (m_selected && m_outlined) {
        painter.setPen(QPen(palette::accent(), 2));
        painter.drawPath(path);
    }
}

}  // namespace kestrune
