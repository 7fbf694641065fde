/*
 * Lays out and paints an inline question with a cancel and a confirm button. The box only reports
 * the answer through cancelled() and confirmed(); it neither closes itself nor deletes anything,
 * so its owner must do both. The layout margins and the outline in paintEvent() share the same
 * outer margin and have to be changed together.
 */
#include "ui/foldersync/DeleteConfirmationBox.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/SystemColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

DeleteConfirmationBox::DeleteConfirmationBox(const QString& title, const QString& message,
                                             const QString& confirmTitle, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    // The box's own padding of 12 inside an outer margin of 4 at the sides and the bottom.
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(symbolLabel("exclamationmark.triangle.fill", 20, this, kSystemOrange), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(title, 13, QFont::DemiBold, this));
    m_message = textLabel(message, 11, QFont::Normal, this, palette::secondaryText());
    m_message->setWordWrap(true);
    // Room for two lines and 2 pixels more, so a longer message is cut: a line spacing of 14 gives
    // 30.
    m_message->setMaximumHeight(m_message->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(m_message);
    top->addLayout(texts, 1);
    column->addLayout(top);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    m_cancel = smallButton(uiText("common.cancel"), this);
    m_confirm = smallButton(confirmTitle, this, true, QColor(0xff, 0x3b, 0x30));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &DeleteConfirmationBox::cancelled);
    connect(m_confirm, &QPushButton::clicked, this, &DeleteConfirmationBox::confirmed);
}

void DeleteConfirmationBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The 1.5 wide pen reaches 0.75 to each side of the path, so the outline's outer edge lies 4
    // from the sides and the bottom and touches the top. In a width of 300 the path runs from 4.75
    // to 295.25 and the outline from 4 to 296.
    box.addRoundedRect(QRectF(rect()).adjusted(4.75, 0.75, -4.75, -4.75), 10, 10);
    painter.fillPath(box, palette::controlBackground());
    painter.setPen(QPen(withOpacity(QColor(Qt::red), 0.4), 1.5));
    painter.drawPath(box);
}

}  // namespace kestrune
