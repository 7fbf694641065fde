#pragma once

#include "cardkeep/CardkeepTransfer.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace kestrune {

class Spinner;

// A compact transfer in the status bar: its state mark, project and, while copying, the percentage.
class CardkeepTransferStatusChip : public QWidget {
    Q_OBJECT
public:
    explicit CardkeepTransferStatusChip(CardkeepTransfer& transfer, QWidget* parent = nullptr);

    // The mark's symbol, empty while the spinner shows.
    QString markSymbol() const { return m_markSymbol; }
    // Empty when no percentage is shown.
    QString percentText() const;

signals:
    void onTap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    QPointer<CardkeepTransfer> m_transfer;
    QString m_markSymbol;
    QLabel* m_mark;
    Spinner* m_spinner;
    QLabel* m_percent;
};

}  // namespace kestrune
