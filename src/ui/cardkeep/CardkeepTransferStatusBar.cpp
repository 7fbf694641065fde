/*
 * Keeps one chip per transfer in step with the manager's list. Each transfersChanged runs
 * rebuild(), which reuses chips by transfer id, makes those lacking, retires the rest and lays the
 * row out again. The hash finds a chip by id, while the list holds the order on screen.
 */
#include "ui/cardkeep/CardkeepTransferStatusBar.h"

#include "cardkeep/CardkeepTransferManager.h"
#include "ui/cardkeep/CardkeepTransferStatusChip.h"
#include "ui/common/Labels.h"
#include "ui/common/Retire.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrune {

CardkeepTransferStatusBar::CardkeepTransferStatusBar(CardkeepTransferManager& transferManager, QWidget* parent)
    : QWidget(parent), m_manager(transferManager) {
    setObjectName(QStringLiteral("CardkeepTransferStatusBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(dividerLine(this));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("chipScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    m_row = new QHBoxLayout(inner);
    m_row->setContentsMargins(12, 6, 12, 6);
    m_row->setSpacing(8);
    // The stretch stays last, because rebuild() inserts the chips at the indexes before it; it
    // keeps them to the left.
    m_row->addStretch();
    scroll->setWidget(inner);
    column->addWidget(scroll);
    connect(&m_manager, &CardkeepTransferManager::transfersChanged, this, &CardkeepTransferStatusBar::rebuild);
    rebuild();
    scroll->setFixedHeight(inner->sizeHint().height());
}

void CardkeepTransferStatusBar::rebuild() {
    QHash<QUuid, CardkeepTransferStatusChip*> kept;
    QList<CardkeepTransferStatusChip*> order;
    for (CardkeepTransfer* transfer : m_manager.transfers()) {
        // Taking the chip out leaves in m_chips only those whose transfer is gone, which are
        // retired below.
        CardkeepTransferStatusChip* chip = m_chips.take(transfer->id());
        if (!chip) {
            chip = new CardkeepTransferStatusChip(*transfer, m_row->parentWidget());
            // The id is captured by value, so a tap doesn't need the transfer.
            const QUuid id = transfer->id();
            connect(chip, &CardkeepTransferStatusChip::onTap, this, [this, id] { emit onTapTransfer(id); });
        }
        kept.insert(transfer->id(), chip);
        order.append(chip);
    }
    for (CardkeepTransferStatusChip* gone : std::as_const(m_chips)) retire(gone);
    m_chips = std::move(kept);
    // Going from A, B to B, C: A is retired, A and B leave the layout, then B goes in at 0 and C
    // at 1.
    for (CardkeepTransferStatusChip* chip : std::as_const(m_order)) m_row->removeWidget(chip);
    for (int i = 0; i < order.size(); ++i) m_row->insertWidget(i, order[i]);
    m_order = std::move(order);
}

}  // namespace kestrune
