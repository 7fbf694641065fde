#pragma once

#include <QHash>
#include <QUuid>
#include <QWidget>

class QHBoxLayout;

namespace kestrune {

class CardkeepTransferManager;
class CardkeepTransferStatusChip;

// A strip of chips, one per transfer, oldest first; it scrolls sideways without a scroll bar.
class CardkeepTransferStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit CardkeepTransferStatusBar(CardkeepTransferManager& transferManager, QWidget* parent = nullptr);
    QList<CardkeepTransferStatusChip*> chips() const { return m_order; }

signals:
    void onTapTransfer(const QUuid& id);

private:
    void rebuild();

    CardkeepTransferManager& m_manager;
    QHBoxLayout* m_row;
    QHash<QUuid, CardkeepTransferStatusChip*> m_chips;
    QList<CardkeepTransferStatusChip*> m_order;
};

}  // namespace kestrune
