/*
 * Builds one transfer's row once, with a running block and a finished block, and from then on only
 * changes texts and visibility. The transfer's signals all lead to refresh(), which reads the
 * whole state anew instead of tracking what changed. The query methods read the widgets back, so
 * they tell what the last refresh() put there. The transfer is held weakly and may go before the
 * row does.
 */
#include "ui/cardkeep/CardkeepTransferRow.h"

#include "cardkeep/CardkeepTransfer.h"
#include "ui/cardkeep/CardkeepTransferStatusText.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/SystemColors.h"
#include "ui/common/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kestrune {

CardkeepTransferRow::CardkeepTransferRow(CardkeepTransfer& transfer, QWidget* parent)
    : QWidget(parent), m_transfer(&transfer) {
    setObjectName(QStringLiteral("CardkeepTransferRow"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);

    auto* route = new QHBoxLayout;
    route->setSpacing(6);
    route->addWidget(symbolLabel(QStringLiteral("externaldrive.fill"), 11, this, palette::secondaryText()));
    route->addWidget(textLabel(transfer.volumeName(), 11, QFont::Medium, this));
    route->addWidget(symbolLabel(QStringLiteral("arrow.right"), 9, this, palette::secondaryText()));
    route->addWidget(symbolLabel(QStringLiteral("folder.fill"), 11, this, palette::accent()));
    route->addWidget(textLabel(transfer.projectName(), 11, QFont::Medium, this));
    route->addStretch();
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    route->addWidget(m_status);
    column->addLayout(route);

    m_running = new QWidget(this);
    auto* running = new QVBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(6);
    m_progress = new QProgressBar(m_running);
    // Steps of a tenth of a percent, so the bar moves more finely than whole percents would let
    // it.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(5);
    running->addWidget(m_progress);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(12);
    m_counts = textLabel({}, 10, QFont::Medium, m_running);
    m_counts->setObjectName(QStringLiteral("counts"));
    QFont counts = m_counts->font();
    // Digits of equal width keep the speed and time beside the counts from shifting as the numbers
    // change.
    counts.setFamily(QStringLiteral("monospace"));
    m_counts->setFont(counts);
    m_speed = textLabel({}, 10, QFont::Normal, m_running, palette::secondaryText());
    m_time = textLabel({}, 10, QFont::Normal, m_running, palette::secondaryText());
    m_paused = textLabel(uiText(QStringLiteral("cardkeep.transfer.paused")), 10, QFont::Medium, m_running, kSystemOrange);
    m_paused->setObjectName(QStringLiteral("paused"));
    figures->addWidget(m_counts);
    figures->addWidget(m_speed);
    figures->addWidget(m_time);
    figures->addStretch();
    figures->addWidget(m_paused);
    running->addLayout(figures);
    column->addWidget(m_running);

    m_finished = new QWidget(this);
    auto* finished = new QHBoxLayout(m_finished);
    finished->setContentsMargins(0, 0, 0, 0);
    m_finishedLine = textLabel({}, 10, QFont::Medium, m_finished);
    m_finishedLine->setObjectName(QStringLiteral("finishedLine"));
    m_files = textLabel({}, 10, QFont::Normal, m_finished, palette::secondaryText());
    finished->addWidget(m_finishedLine);
    finished->addWidget(m_files);
    finished->addStretch();
    finished->addWidget(textLabel(uiText(QStringLiteral("cardkeep.transfer.view_report")), 10, QFont::Normal, m_finished,
                                  palette::accent()));
    column->addWidget(m_finished);
    // Runs after the last label is made, and findChildren also reaches those inside the two
    // blocks. Mouse events then pass through the labels to what lies beneath, so a click on text
    // counts as a click on the row.
    for (QLabel* label : findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The signals share one member pointer type, which lets a single loop connect them. With the
    // row as receiver, Qt drops the connections when either side is destroyed.
    for (auto signal : {&CardkeepTransfer::progressChanged, &CardkeepTransfer::copiedCountChanged,
                        &CardkeepTransfer::copySpeedChanged, &CardkeepTransfer::estimatedTimeRemainingChanged,
                        &CardkeepTransfer::isRunningChanged, &CardkeepTransfer::isPausedChanged,
                        &CardkeepTransfer::reportChanged})
        connect(&transfer, signal, this, &CardkeepTransferRow::refresh);
    // Signals report only later changes, so the state at the start is read here.
    refresh();
}

void CardkeepTransferRow::refresh() {
    // The pointer turns null once the transfer is destroyed; the row then keeps what it showed
    // last.
    if (!m_transfer) return;
    const CardkeepTransfer& transfer = *m_transfer;
    const std::optional<QString> symbol = CardkeepTransferStatusText::symbol(transfer);
    m_statusSymbol = symbol.value_or(QString());
    // Without a symbol the label is hidden, and its old picture is left in place unseen.
    m_status->setVisible(symbol.has_value());
    if (symbol) setSymbol(m_status, *symbol, 12, CardkeepTransferStatusText::color(transfer));

    m_running->setVisible(transfer.isRunning());
    // Clamped before scaling, then cut to a whole step: 0.4567 gives 456, and 1.2 gives 1000.
    m_progress->setValue(int(std::clamp(transfer.progress(), 0.0, 1.0) * 1000));
    m_counts->setText(uiFormat(QStringLiteral("%lld/%lld"),
                               {QString::number(transfer.copiedCount()), QString::number(transfer.totalCount())}));
    m_speed->setText(transfer.copySpeed());
    // An empty text hides its label, so the layout leaves no gap with double spacing in the line.
    // The time below is treated the same way.
    m_speed->setVisible(!transfer.copySpeed().isEmpty());
    m_time->setText(transfer.estimatedTimeRemaining());
    m_time->setVisible(!transfer.estimatedTimeRemaining().isEmpty());
    m_paused->setVisible(transfer.isPaused());

    // A transfer that is neither running nor has a report shows neither block. While it runs, a
    // report it may already have stays unseen.
    const bool finished = !transfer.isRunning() && transfer.report();
    m_finished->setVisible(finished);
    // The finished texts are written only in this state and may be out of date in any other, which
    // is why finishedText() and filesText() check the block first.
    if (finished) {
        m_finishedLine->setText(CardkeepTransferStatusText::finishedLine(transfer));
        setLabelColor(m_finishedLine, CardkeepTransferStatusText::color(transfer));
        m_files->setText(CardkeepTransferStatusText::fileCount(transfer));
    }
}

// Asks isHidden() and not isVisible(), which would be false as long as a parent is not on screen.
// The answer thus follows the flag refresh() set, even in a window not yet shown.
bool CardkeepTransferRow::showsRunningDetails() const { return !m_running->isHidden(); }

bool CardkeepTransferRow::showsFinishedDetails() const { return !m_finished->isHidden(); }

QString CardkeepTransferRow::finishedText() const { return showsFinishedDetails() ? m_finishedLine->text() : QString(); }

QString CardkeepTransferRow::filesText() const { return showsFinishedDetails() ? m_files->text() : QString(); }

QString CardkeepTransferRow::countsText() const { return m_counts->text(); }

// The paused label sits inside the running block and keeps its own flag when the block is hidden,
// so both are checked.
bool CardkeepTransferRow::showsPaused() const { return showsRunningDetails() && !m_paused->isHidden(); }

QStringList CardkeepTransferRow::detailTexts() const {
    QStringList texts;
    // Tests each label's own flag and not the running block's; the order is the one on screen.
    for (QLabel* label : {m_counts, m_speed, m_time})
        if (!label->isHidden()) texts << label->text();
    return texts;
}

void CardkeepTransferRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, palette::controlBackground());
}

void CardkeepTransferRow::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so the
    // position is checked: dragging off the row before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit onTap();
}

}  // namespace kestrune
