/*
 * Shows one transfer as a small chip: a status symbol or a spinner, the project name and a
 * percentage. The transfer's signals lead to refresh(), which sets all the changing parts from the
 * current state. A tap is only signalled, and the owner decides what it does.
 */
#include "ui/cardkeep/CardkeepTransferStatusChip.h"

#include "cardkeep/CardkeepTransfer.h"
#include "ui/cardkeep/CardkeepTransferStatusText.h"
#include "ui/common/Labels.h"
#include "ui/common/Spinner.h"
#include "ui/common/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kestrune {

CardkeepTransferStatusChip::CardkeepTransferStatusChip(CardkeepTransfer& transfer, QWidget* parent)
    : QWidget(parent), m_transfer(&transfer), m_mark(new QLabel(this)), m_spinner(new Spinner(12, this)),
      m_percent(textLabel({}, 10, QFont::Medium, this, palette::secondaryText())) {
    setObjectName(QStringLiteral("CardkeepTransferStatusChip"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    row->addWidget(m_mark);
    row->addWidget(m_spinner);
    row->addWidget(textLabel(transfer.projectName(), 10, QFont::Medium, this));
    m_percent->setObjectName(QStringLiteral("percent"));
    QFont font = m_percent->font();
    font.setFamily(QStringLiteral("monospace"));
    m_percent->setFont(font);
    row->addWidget(m_percent);
    // The labels and the spinner let the mouse through, so the whole chip acts as one target.
    for (QLabel* label : findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (auto signal : {&CardkeepTransfer::progressChanged, &CardkeepTransfer::isRunningChanged,
                        &CardkeepTransfer::isPausedChanged, &CardkeepTransfer::reportChanged})
        connect(&transfer, signal, this, &CardkeepTransferStatusChip::refresh);
    refresh();
}

// The label keeps its last text while hidden, so hidden is reported as empty.
QString CardkeepTransferStatusChip::percentText() const { return m_percent->isHidden() ? QString() : m_percent->text(); }

void CardkeepTransferStatusChip::refresh() {
    // Null once the transfer is destroyed; the chip then stays as it was.
    if (!m_transfer) return;
    const CardkeepTransfer& transfer = *m_transfer;
    const std::optional<QString> symbol = CardkeepTransferStatusText::symbol(transfer);
    m_markSymbol = symbol.value_or(QString());
    m_mark->setVisible(symbol.has_value());
    // Exactly one of the two shows: the spinner stands in whenever the state has no symbol.
    m_spinner->setVisible(!symbol);
    if (symbol) setSymbol(m_mark, *symbol, 10, CardkeepTransferStatusText::color(transfer));
    // A paused transfer still counts as running, so the pause is tested apart to hide its
    // percentage.
    const bool showsPercent = transfer.isRunning() && !transfer.isPaused();
    m_percent->setVisible(showsPercent);
    if (showsPercent) m_percent->setText(CardkeepTransferStatusText::percent(transfer.progress()));
}

void CardkeepTransferStatusChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half the 0.5 pen width, so the outline isn't cut at the edge: on a chip 80 wide it
    // runs from 0.25 to 79.75 and its stroke ends at 80.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
    painter.fillPath(shape, palette::controlBackground());
    // Here palette() is the widget's own palette, whereas palette:: above names the namespace of
    // shared colours.
    painter.strokePath(shape, QPen(palette().color(QPalette::Mid), 0.5));
}

void CardkeepTransferStatusChip::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // A release outside the chip, after dragging off it, is no tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit onTap();
}

}  // namespace kestrune
