/*
 * Draws one selectable row for a folder path and reports clicks on it. The row only shows the
 * state it is given: a click emits clicked() and changes nothing, and the owner answers with
 * setChosen(), which drives both the checkmark and the background that paintEvent fills.
 */
#include "ui/cardkeep/ProjectRootRow.h"

#include "ui/common/ElidedLabel.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kestrune {

ProjectRootRow::ProjectRootRow(const QString& root, QWidget* parent)
    : QWidget(parent), m_root(root), m_check(symbolLabel(QStringLiteral("checkmark"), 11, this, palette::accent())) {
    setObjectName(QStringLiteral("rootRow"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->addWidget(symbolLabel(QStringLiteral("folder.fill"), 12, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The name is what follows the last slash: "/media/raid/Films" shows "Films". Without a slash
    // lastIndexOf gives -1, so mid(0) keeps the whole text.
    texts->addWidget(textLabel(root.mid(root.lastIndexOf(QLatin1Char('/')) + 1), 12, QFont::Normal, this));
    auto* path = new ElidedLabel(Qt::ElideMiddle, this);
    QFont font = path->font();
    font.setPixelSize(10);
    path->setFont(font);
    setLabelColor(path, palette::secondaryText());
    path->setFullText(root);
    texts->addWidget(path);
    row->addLayout(texts, 1);
    row->addWidget(m_check);
    // Runs once the labels exist, so that presses on them reach the row itself.
    for (QLabel* label : findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setChosen(false);
}

void ProjectRootRow::setChosen(bool chosen) {
    m_chosen = chosen;
    m_check->setVisible(chosen);
    // The background depends on m_chosen too, so the row must repaint.
    update();
}

void ProjectRootRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, m_chosen ? withOpacity(palette::accent(), 0.1) : palette::controlBackground());
}

void ProjectRootRow::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // A press dragged off the row before release does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace kestrune
