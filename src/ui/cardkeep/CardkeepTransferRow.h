#pragma once

#include "cardkeep/CardkeepTransfer.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace kestrune {


// A transfer in the dashboard's list: card and project, then its progress while it runs, or its
// outcome once it has a report. Follows its own transfer.
class CardkeepTransferRow : public QWidget {
    Q_OBJECT
public:
    explicit CardkeepTransferRow(CardkeepTransfer& transfer, QWidget* parent = nullptr);

    CardkeepTransfer* transfer() const { return m_transfer; }
    // The status symbol shown, empty for none.
    QString statusSymbol() const { return m_statusSymbol; }
    bool showsRunningDetails() const;
    bool showsFinishedDetails() const;
    QString finishedText() const;
    QString filesText() const;
    QString countsText() const;
    bool showsPaused() const;
    QStringList detailTexts() const;

signals:
    void onTap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    QPointer<CardkeepTransfer> m_transfer;
    QString m_statusSymbol;
    QLabel* m_status;
    QWidget* m_running;
    QProgressBar* m_progress;
    QLabel* m_counts;
    QLabel* m_speed;
    QLabel* m_time;
    QLabel* m_paused;
    QWidget* m_finished;
    QLabel* m_finishedLine;
    QLabel* m_files;
};

}  // namespace kestrune
