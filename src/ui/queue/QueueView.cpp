#include "ui/queue/QueueView.h"

#include "app/AppState.h"
#include "core/AnalyticsEvent.h"
#include "core/AnalyticsService.h"
#include "core/Localization.h"
#include "platform/FileManager.h"
#include "ui/PopoverState.h"
#include "ui/cardkeep/CardkeepQuickLookCoordinator.h"
#include "ui/common/AssetTypeText.h"
#include "ui/common/Retire.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/queue/ClearQueueConfirmation.h"
#include "ui/queue/HistoryView.h"
#include "ui/queue/QueueProcessor.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

QPushButton* smallButton(const QString& symbol, const QString& tip, QWidget* parent) {
    auto* button = new QPushButton(Symbols::icon(symbol), QString(), parent);
    button->setIconSize(QSize(12, 12));
    button->setToolTip(tip);
    button->setFixedHeight(22);
    return button;
}

bool anythingAt(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

QueueView::QueueView(const PopoverContext& context, PopoverState& popoverState, QWidget* parent)
    : QWidget(parent), m_context(context), m_popoverState(popoverState) {
    setObjectName(QStringLiteral("QueueView"));
    setFocusPolicy(Qt::StrongFocus);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    buildHeader(m_layout);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(list);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_rowsLayout->addStretch(1);
    scroll->setWidget(list);
    m_layout->addWidget(scroll, 1);

    // The hourly clear acts on the state itself, whatever this tab shows by then.
    m_autoClear.setInterval(kAutoClearIntervalMs);
    AppState* state = m_context.appState;
    connect(&m_autoClear, &QTimer::timeout, state, [state] { state->setQueuedItems({}); });

    connect(state, &AppState::queuedItemsChanged, this, [this] {
        syncRows();
        refreshHeader();
    });
    connect(&m_popoverState, &PopoverState::clearConfirmationChanged, this, &QueueView::refreshConfirmation);
    syncRows();
    refreshHeader();
    refreshConfirmation();
}

void QueueView::buildHeader(QVBoxLayout* layout) {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("queueHeader"));
    bar->setMinimumHeight(36);
    QColor tint = palette::controlBackground();
    tint.setAlphaF(0.3);
    bar->setStyleSheet(QStringLiteral("#queueHeader { background: %1; }").arg(tint.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);

    m_processAll = new QPushButton(Symbols::icon(QStringLiteral("play.fill")), uiText("queue.process_all"), bar);
    QFont small = m_processAll->font();
    small.setPixelSize(11);
    m_processAll->setFont(small);
    m_processAll->setIconSize(QSize(11, 11));
    m_processAll->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 5px; "
                                               "padding: 3px 10px; } QPushButton:disabled { background: %2; }")
                                    .arg(palette::accent().name(), palette::secondaryText().name()));
    m_processSelected = smallButton(QStringLiteral("checkmark.circle.fill"), uiText("queue.process_selected"), bar);
    m_count = new QLabel(bar);
    m_count->setFont(small);
    QPalette secondary = m_count->palette();
    secondary.setColor(QPalette::WindowText, palette::secondaryText());
    m_count->setPalette(secondary);
    m_historyButton = smallButton(QStringLiteral("clock.arrow.circlepath"), uiText("history.show"), bar);
    m_trash = smallButton(QStringLiteral("trash"), uiText("queue.clear_queue"), bar);
    row->addWidget(m_processAll);
    row->addWidget(m_processSelected);
    row->addStretch(1);
    row->addWidget(m_count);
    row->addWidget(m_historyButton);
    row->addWidget(m_trash);
    layout->addWidget(bar);

    connect(m_processAll, &QPushButton::clicked, this, [this] {
        m_context.queueProcessor->processItems(m_context.appState->queuedItems());
    });
    connect(m_processSelected, &QPushButton::clicked, this, &QueueView::processSelected);
    connect(m_historyButton, &QPushButton::clicked, this, &QueueView::showHistory);
    connect(m_trash, &QPushButton::clicked, this, &QueueView::handleDeleteAction);
}

QList<QWidget*> QueueView::rows() const {
    QList<QWidget*> out;
    for (const DownloadItem& item : m_context.appState->queuedItems())
        if (QWidget* row = m_rows.value(item.id)) out.append(row);
    return out;
}

void QueueView::syncRows() {
    const QList<DownloadItem>& items = m_context.appState->queuedItems();
    QSet<QUuid> present;
    int position = 0;
    for (const DownloadItem& item : items) {
        if (present.contains(item.id)) continue;
        present.insert(item.id);
        QWidget* row = m_rows.value(item.id);
        if (!row) {
            row = makeRow(item);
            m_rows.insert(item.id, row);
        }
        updateRow(row, item);
        // Keep the queue's order; a row already in place is not moved.
        if (m_rowsLayout->indexOf(row) != position) {
            m_rowsLayout->removeWidget(row);
            m_rowsLayout->insertWidget(position, row);
        }
        ++position;
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        retire(it.value());
        it = m_rows.erase(it);
    }
}

void QueueView::refreshHeader() {
    const qsizetype count = m_context.appState->queuedItems().size();
    m_processAll->setEnabled(count > 0);
    m_processSelected->setEnabled(!m_selectedItems.isEmpty());
    m_count->setText(uiFormat(QStringLiteral("%lld items"), {Localization::shared().number(count)}));
    m_trash->setToolTip(m_selectedItems.isEmpty()
                            ? uiText("queue.clear_queue")
                            : uiFormat(QStringLiteral("queue.delete_selected %lld"),
                                       {Localization::shared().number(m_selectedItems.size())}));
}

void QueueView::refreshConfirmation() {
    const bool showing = m_popoverState.isShowingClearConfirmation();
    if (!showing) {
        retire(m_confirmation);
        m_confirmation = nullptr;
        return;
    }
    if (m_confirmation) return;
    m_confirmation = new ClearQueueConfirmation(
        int(m_context.appState->queuedItems().size()),
        [this] {
            m_popoverState.setShowingClearConfirmation(false);
            QTimer::singleShot(kClearDelayMs, this, &QueueView::clearQueue);
        },
        [this] { m_popoverState.setShowingClearConfirmation(false); }, this);
    m_layout->insertWidget(0, m_confirmation);
}

void QueueView::toggleSelection(const QUuid& id) {
    if (!m_selectedItems.remove(id)) m_selectedItems.insert(id);
    if (QWidget* row = m_rows.value(id))
        if (const auto item = m_context.appState->queuedItem(id)) updateRow(row, *item);
    refreshHeader();
}

void QueueView::processSelected() {
    QList<DownloadItem> chosen;
    for (const DownloadItem& item : m_context.appState->queuedItems())
        if (m_selectedItems.contains(item.id)) chosen.append(item);
    m_context.queueProcessor->processItems(chosen);
}

void QueueView::handleDeleteAction() {
    if (!m_selectedItems.isEmpty()) deleteSelectedItems();
    else m_popoverState.setShowingClearConfirmation(true);
}

void QueueView::deleteSelectedItems() {
    const QList<QUuid> ids(m_selectedItems.cbegin(), m_selectedItems.cend());
    m_selectedItems.clear();
    m_context.appState->removeQueuedItems(ids);
    refreshHeader();
}

void QueueView::clearQueue() {
    m_selectedItems.clear();
    m_context.appState->setQueuedItems({});
}

void QueueView::openInFinder(const DownloadItem& item) {
    QString chosen = item.path;
    if (item.targetPath && (anythingAt(*item.targetPath) || item.status == ItemStatus::completed))
        chosen = *item.targetPath;
    else if (anythingAt(item.path)) chosen = item.path;
    else if (item.targetPath) chosen = *item.targetPath;
    FileManager::showItems({chosen});
}

void QueueView::retryItem(const DownloadItem& item) {
    const bool found = m_context.appState->updateQueuedItem(item.id, [](DownloadItem& entry) {
        entry.status = ItemStatus::queued;
        entry.failureReason.reset();
        entry.targetPath.reset();
        entry.needsManualClassification = false;
    });
    if (found) m_context.appState->analytics().track(AnalyticsEvent::queueItemRetried());
}

void QueueView::showHistory() {
    if (m_history) return;
    const QList<HistoryItem> records = m_context.todayRecords ? m_context.todayRecords() : QList<HistoryItem>{};
    m_history = showHistoryPopup(m_historyButton, records, m_context.appState, {});
}

HistoryView* QueueView::historyView() const { return m_history ? m_history->findChild<HistoryView*>() : nullptr; }

void QueueView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_autoClear.start();  // the hour counts from the last time the tab came on screen
}

void QueueView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_autoClear.stop();
}

void QueueView::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space) return QWidget::keyPressEvent(event);
    // The first selected item in queue order, previewed where it was downloaded.
    for (const DownloadItem& item : m_context.appState->queuedItems()) {
        if (!m_selectedItems.contains(item.id)) continue;
        CardkeepQuickLookCoordinator& coordinator =
            m_context.quickLook ? *m_context.quickLook : CardkeepQuickLookCoordinator::shared();
        coordinator.toggle(item.path);
        event->accept();
        return;
    }
    event->ignore();
}

// ---- rows ---------------------------------------------------------------------------------------

QWidget* QueueView::makeRow(const DownloadItem& item) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("queueRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(8);
    auto* select = new QCheckBox(row);
    select->setObjectName(QStringLiteral("select"));
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("icon"));
    auto* name = new QLabel(row);
    name->setObjectName(QStringLiteral("name"));
    auto* status = new QLabel(row);
    status->setObjectName(QStringLiteral("status"));
    auto* play = new QToolButton(row);
    play->setIcon(Symbols::icon(QStringLiteral("play.fill")));
    play->setAutoRaise(true);
    line->addWidget(select);
    line->addWidget(icon);
    line->addWidget(name, 1);
    line->addWidget(status);
    line->addWidget(play);
    const QUuid id = item.id;
    connect(select, &QCheckBox::clicked, this, [this, id] { toggleSelection(id); });
    connect(play, &QToolButton::clicked, this, [this, id] {
        if (const auto live = m_context.appState->queuedItem(id)) m_context.queueProcessor->processItems({*live});
    });
    return row;
}

void QueueView::updateRow(QWidget* row, const DownloadItem& item) {
    auto* select = row->findChild<QCheckBox*>(QStringLiteral("select"));
    const QSignalBlocker blocker(select);
    select->setChecked(m_selectedItems.contains(item.id));
    row->findChild<QLabel*>(QStringLiteral("icon"))->setPixmap(Symbols::pixmap(iconName(item.predictedType), 16));
    row->findChild<QLabel*>(QStringLiteral("name"))->setText(QFileInfo(item.path).fileName());
    auto* status = row->findChild<QLabel*>(QStringLiteral("status"));
    status->setText(displayName(item.status));
    QPalette p = status->palette();
    p.setColor(QPalette::WindowText, statusColor(item.status));
    status->setPalette(p);
    status->setToolTip(item.failureReason.value_or(QString()));
}

}  // namespace kestrune
