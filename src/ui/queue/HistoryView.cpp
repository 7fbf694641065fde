/*
 * Lists the given records under a header with their count, and can show that list in a popup. The
 * constructor sets up the scroll area and builds the first rows; ScrollBatches calls buildRows
 * again as the user scrolls, until there is a row for each record. Rows are only appended, so the
 * number built is also the index of the next record. The popup owns the view and deletes itself on
 * close, which is what triggers the caller's onClosed.
 */
#include "ui/queue/HistoryView.h"

#include "core/Localization.h"
#include "ui/common/ScreenPlacement.h"
#include "ui/common/ScrollBatches.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/queue/HistoryItemRow.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrune {

namespace {

QLabel* textLabel(const QString& text, int pixelSize, QWidget* parent, bool secondary = false, int weight = 400) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    if (secondary) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, palette::secondaryText());
        label->setPalette(p);
    }
    return label;
}

}  // namespace

HistoryView::HistoryView(QList<HistoryItem> records, AppState* appState, std::function<void()> onDismiss,
                         QWidget* parent)
    : QWidget(parent), m_records(std::move(records)), m_appState(appState), m_onDismiss(std::move(onDismiss)) {
    setFixedWidth(kWidth);
    setMinimumHeight(kMinimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(Symbols::pixmap(QStringLiteral("clock.arrow.circlepath"), 14));
    header->addWidget(icon);
    header->addWidget(textLabel(uiText("history.title"), 13, this, false, 600));
    header->addStretch(1);
    header->addWidget(textLabel(uiFormat(QStringLiteral("history.today_count %lld"),
                                         {Localization::shared().number(m_records.size())}),
                                11, this, true));
    layout->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: palette(mid);"));
    layout->addWidget(divider);

    // With no records the constructor ends here, so the row layout and the batches stay null and
    // buildRows must not be called.
    if (m_records.isEmpty()) {
        auto* empty = new QVBoxLayout;
        empty->setSpacing(8);
        empty->addStretch(1);
        auto* tray = new QLabel(this);
        tray->setPixmap(Symbols::pixmap(QStringLiteral("tray"), 30));
        auto* faded = new QGraphicsOpacityEffect(tray);
        faded->setOpacity(0.5);
        tray->setGraphicsEffect(faded);
        empty->addWidget(tray, 0, Qt::AlignHCenter);
        empty->addWidget(textLabel(uiText("history.empty"), 12, this, true), 0, Qt::AlignHCenter);
        empty->addStretch(1);
        layout->addLayout(empty, 1);
        return;
    }

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list take the width of the viewport, which suits the horizontal scroll bar being
    // off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(list);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // Takes up the spare height below the rows, so a short list stays at the top.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    // Rows are built as they scroll into view: a day of five hundred records opens at once.
    m_batches = new ScrollBatches(
        scroll, kRowsPerBatch, [this] { return m_rows.size() >= m_records.size(); }, [this] { buildRows(); });
    // Has to follow the assignment of m_batches, whose limit buildRows reads.
    buildRows();
}

// Adds rows up to the current limit and leaves the existing ones alone, so calling it again is
// harmless.
void HistoryView::buildRows() {
    QWidget* list = m_rowsLayout->parentWidget();
    // The limit may exceed the number of records: with a limit of 20 and 13 records, 13 rows are
    // wanted.
    const qsizetype wanted = std::min<qsizetype>(m_batches->limit(), m_records.size());
    while (m_rows.size() < wanted) {
        auto* row = new HistoryItemRow(m_records.at(m_rows.size()), m_appState, list);
        // The stretch is the last item, so with three rows built it sits at index 3 and the new
        // row pushes it to 4.
        m_rowsLayout->insertWidget(int(m_rows.size()), row);  // above the closing stretch
        if (list->isVisible()) row->show();  // counted in the list's height at once
        m_rows.append(row);
    }
}

QWidget* showHistoryPopup(QWidget* anchor, QList<HistoryItem> records, AppState* appState,
                          std::function<void()> onClosed) {
    auto* popup = new QFrame(anchor, Qt::Popup | Qt::FramelessWindowHint);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("historyPopup"));
    // An edge of its own: it may lie over the popover it came from.
    popup->setStyleSheet(QStringLiteral("QFrame#historyPopup { border: 1px solid rgba(0,0,0,0.25); }"));
    auto* layout = new QVBoxLayout(popup);
    // One pixel on each side keeps the view from covering the border.
    layout->setContentsMargins(1, 1, 1, 1);
    // The view stores the closure that closes the popup; the guard turns null once the popup is
    // deleted, so a late call does nothing.
    QPointer<QWidget> guard(popup);
    layout->addWidget(new HistoryView(std::move(records), appState, [guard] {
        if (guard) guard->close();
    }, popup));
    // The popup is given its size first, so that placement works with its real dimensions.
    popup->adjustSize();
    ScreenPlacement::placePopup(popup, anchor);
    // Tied to destruction, which WA_DeleteOnClose brings about after closing. An empty onClosed is
    // not connected, since calling an empty std::function throws.
    if (onClosed) QObject::connect(popup, &QObject::destroyed, anchor, [onClosed] { onClosed(); });
    popup->show();
    return popup;
}

}  // namespace kestrune
