/*
 * Turns the queue held by AppState into a header and a scrolling list of rows, and sends the
 * user's actions back to the state, the queue processor or the item editor. The state owns the
 * items; the view keeps only the selected ids and the rows built so far, both keyed by item id. A
 * queue change comes in through queuedItemsChanged, after which syncRows() reconciles the rows,
 * refreshHeader() the buttons and count, and an open clear question gets the new items. Row
 * buttons hold just an id and look the item up again when pressed. The auto-clear timer is started
 * and stopped by the show and hide events.
 */
#include "ui/queue/QueueView.h"

#include "app/AppState.h"
#include "core/AnalyticsEvent.h"
#include "core/AnalyticsService.h"
#include "core/Localization.h"
#include "core/ThumbnailService.h"
#include "platform/FileManager.h"
#include "ui/PopoverState.h"
#include "ui/common/CardkeepQuickLookCoordinator.h"
#include "ui/common/ScrollBatches.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Transitions.h"
#include "ui/queue/ClearQueueConfirmation.h"
#include "ui/queue/HistoryView.h"
#include "ui/queue/QueueItemEditor.h"
#include "ui/queue/QueueItemRow.h"
#include "ui/queue/QueueProcessor.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

namespace {

// The button carries an icon and no text, so the tooltip is where its action is spelled out.
QPushButton* smallButton(const QString& symbol, const QString& tip, QWidget* parent) {
    auto* button = new QPushButton(Symbols::icon(symbol), QString(), parent);
    button->setIconSize(QSize(12, 12));
    button->setToolTip(tip);
    button->setFixedHeight(22);
    button->setFocusPolicy(Qt::NoFocus);  // the space key belongs to the list's preview
    return button;
}

// QFileInfo::exists() follows links and is false for a link whose target is gone; the second test
// still counts such a link as something that can be shown.
bool anythingAt(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

QueueView::QueueView(const PopoverContext& context, PopoverState& popoverState, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_popoverState(popoverState),
      m_editor(std::make_unique<QueueItemEditor>(*context.appState)) {
    setObjectName(QStringLiteral("QueueView"));
    // Key events reach keyPressEvent() only while this widget has the focus, which is also why the
    // scroll area and the header buttons refuse it.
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
    // Each row sits 12 in from the sides and 8 from its neighbours' insets.
    m_rowsLayout->setContentsMargins(kRowInsetX, kRowInsetY, kRowInsetX, kRowInsetY);
    // Two neighbouring insets of 8 make a gap of 16 between rows, while the margins above the
    // first and below the last stay 8.
    m_rowsLayout->setSpacing(2 * kRowInsetY);
    // The stretch stays last and takes up the spare height, so a short list sits at the top.
    // syncRows() inserts by index, which puts rows ahead of it.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(list);
    m_layout->addWidget(scroll, 1);
    m_scroll = scroll;
    // Rows are built as the list scrolls towards them: a thousand downloads cost a screenful. Every
    // item has its row once fewer rows than the limit are built.
    m_batches = new ScrollBatches(
        scroll, kRowsPerBatch, [this] { return m_rows.size() < m_batches->limit(); }, [this] { syncRows(); });

    // The hourly clear acts on the state itself, whatever this tab shows by then.
    m_autoClear.setInterval(kAutoClearIntervalMs);
    AppState* state = m_context.appState;
    // The state is the connection's context and the only thing captured, so the handler does not
    // touch the view.
    connect(&m_autoClear, &QTimer::timeout, state, [state] { state->setQueuedItems({}); });

    connect(state, &AppState::queuedItemsChanged, this, [this] {
        syncRows();
        refreshHeader();
        if (m_confirmation) m_confirmation->setItems(m_context.appState->queuedItems());
    });
    connect(&m_popoverState, &PopoverState::clearConfirmationChanged, this, &QueueView::refreshConfirmation);
    if (m_context.queueProcessor)
        connect(m_context.queueProcessor, &QueueProcessor::waitingForAnswerChanged, this, [this](const QUuid& id) {
            // A row that has not been built yet is null here; makeRow() asks for the waiting state
            // itself when it builds one.
            if (QueueItemRow* row = m_rows.value(id)) row->setWaitingForAnswer(isWaitingForAnswer(id));
        });
    // The first fill comes last: syncRows() reads the limit from m_batches and adds to
    // m_rowsLayout, and refreshHeader() writes to the widgets made by buildHeader().
    syncRows();
    refreshHeader();
    refreshConfirmation();
}

// Defined here because the header only forward-declares QueueItemEditor, and the unique_ptr needs
// the complete type to delete it.
QueueView::~QueueView() = default;

void QueueView::buildHeader(QVBoxLayout* layout) {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("queueHeader"));
    bar->setMinimumHeight(36);
    QColor tint = palette::controlBackground();
    tint.setAlphaF(0.3);
    // HexArgb writes the alpha into the style sheet; the plain name() would drop it and paint the
    // bar opaque.
    bar->setStyleSheet(QStringLiteral("#queueHeader { background: %1; }").arg(tint.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);

    m_processAll = new QPushButton(Symbols::icon(QStringLiteral("play.fill")), uiText("queue.process_all"), bar);
    QFont small = m_processAll->font();
    small.setPixelSize(11);
    m_processAll->setFont(small);
    m_processAll->setIconSize(QSize(11, 11));
    m_processAll->setFocusPolicy(Qt::NoFocus);
    m_processAll->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 5px; "
                                               "padding: 3px 10px; } QPushButton:disabled { background: %2; }")
                                    .arg(palette::accent().name(), palette::secondaryText().name(QColor::HexArgb)));
    m_processSelected = smallButton(QStringLiteral("checkmark.circle.fill"), uiText("queue.process_selected"), bar);
    m_count = new QLabel(bar);
    m_count->setFont(small);
    QPalette secondary = m_count->palette();
    secondary.setColor(QPalette::WindowText, palette::secondaryText());
    m_count->setPalette(secondary);
    m_historyButton = smallButton(QStringLiteral("clock.arrow.circlepath"), uiText("history.show"), bar);
    m_historyButton->setObjectName(QStringLiteral("historyButton"));
    m_trash = smallButton(QStringLiteral("trash"), uiText("queue.clear_queue"), bar);
    row->addWidget(m_processAll);
    row->addWidget(m_processSelected);
    row->addStretch(1);
    row->addWidget(m_count);
    row->addWidget(m_historyButton);
    row->addWidget(m_trash);
    layout->addWidget(bar);

    connect(m_processAll, &QPushButton::clicked, this, [this] {
        // The whole queue is handed over unfiltered, since processItems() itself passes over items
        // that are completed, classifying or already being worked on.
        m_context.queueProcessor->processItems(m_context.appState->queuedItems());
    });
    connect(m_processSelected, &QPushButton::clicked, this, &QueueView::processSelected);
    connect(m_historyButton, &QPushButton::clicked, this, &QueueView::showHistory);
    connect(m_trash, &QPushButton::clicked, this, &QueueView::handleDeleteAction);
}

// Walks the queue because m_rows is a hash and has no order of its own. Items without a built row
// are left out, and an id that occurs twice gives its row once.
QList<QueueItemRow*> QueueView::rows() const {
    QList<QueueItemRow*> out;
    QSet<QUuid> listed;
    for (const DownloadItem& item : m_context.appState->queuedItems()) {
        QueueItemRow* row = m_rows.value(item.id);
        if (row && !listed.contains(item.id)) out.append(row);
        listed.insert(item.id);
    }
    return out;
}

// Makes one pass over the queue to create, update and order the rows, then a second over m_rows to
// drop those no longer wanted. `present` collects every queued id and `shown` just those within
// the limit; the second pass needs both to tell a row that was pushed out from one whose item is
// gone.
void QueueView::syncRows() {
    const QList<DownloadItem>& items = m_context.appState->queuedItems();
    QSet<QUuid> present;
    QSet<QUuid> shown;
    int lastIndex = -1;  // where the previous item's row lies in the layout
    for (const DownloadItem& item : items) {
        // A repeated id keeps the row of its first occurrence.
        if (present.contains(item.id)) continue;
        present.insert(item.id);
        if (shown.size() >= m_batches->limit()) continue;  // built once the list scrolls there
        shown.insert(item.id);
        QueueItemRow* row = m_rows.value(item.id);
        if (!row) {
            row = makeRow(item);
            m_rows.insert(item.id, row);
        } else {
            updateRow(row, item);
        }
        // Keep the queue's order; a row already after the previous one stays where it is, also
        // when rows on their way out still lie between them.
        int index = m_rowsLayout->indexOf(row);
        // Example: the layout holds A, B, C and the queue is now B, A, C. B at 1 stays, so
        // lastIndex is 1. A at 0 lies before it and is taken out, which moves B to 0 and lastIndex
        // with it; A goes in at 1. C at 2 is already behind A and stays.
        if (index < 0 || index <= lastIndex) {
            if (index >= 0) {
                m_rowsLayout->removeWidget(row);
                // Taking out a row from before the previous one shifts that one up by a place;
                // without this the row would be inserted one place too far down.
                --lastIndex;
            }
            index = lastIndex + 1;
            m_rowsLayout->insertWidget(index, row);
        }
        lastIndex = index;
    }
    // The iterator moves on either by ++ or through the result of erase(), not both, so no entry
    // is skipped.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        if (present.contains(it.key())) {
            // Pushed past the built part by items ahead of it: built again when scrolled to.
            m_rowsLayout->removeWidget(it.value());
            // Deletion waits for the event loop, so a row whose own button led to this change is
            // not destroyed while its handler is still running.
            it.value()->deleteLater();
        } else {
            // The row leaves m_rows at once but may linger on screen while it fades. If its id is
            // queued again meanwhile, a new row is made.
            Transitions::fadeOutAndDelete(it.value(), m_context.transitionMs);
        }
        it = m_rows.erase(it);
    }
}

void QueueView::refreshHeader() {
    const QList<DownloadItem>& items = m_context.appState->queuedItems();
    // An empty queue makes any_of() false and so disables the button as well.
    const qsizetype count = items.size();
    // Offered while the batch would place something; rows all finished leave nothing to do.
    m_processAll->setEnabled(std::any_of(items.begin(), items.end(), &QueueProcessor::takesUp));
    m_processSelected->setEnabled(!m_selectedItems.isEmpty());
    m_count->setText(uiPlural(QStringLiteral("queue.item_count"), count));
    // The tooltip follows the same test as handleDeleteAction(): with a selection the button
    // deletes that, without one it asks about the whole queue.
    m_trash->setToolTip(m_selectedItems.isEmpty()
                            ? uiText("queue.clear_queue")
                            : uiFormat(QStringLiteral("queue.delete_selected %lld"),
                                       {Localization::shared().number(m_selectedItems.size())}));
}

void QueueView::refreshConfirmation() {
    const bool showing = m_popoverState.isShowingClearConfirmation();
    if (!showing) {
        Transitions::fadeOutAndDelete(m_confirmation, m_context.transitionMs);
        // Forgetting the pointer while the old question fades lets the next request build a new
        // one instead of stopping at the check below.
        m_confirmation = nullptr;
        return;
    }
    // A question already open is kept; the queue change handler keeps its items current.
    if (m_confirmation) return;
    m_confirmation = new ClearQueueConfirmation(
        m_context.appState->queuedItems(),
        [this] {
            m_popoverState.setShowingClearConfirmation(false);
            // The question is dismissed first and the queue emptied 100 ms later. With the view as
            // context, the call is dropped if the view is destroyed in between.
            QTimer::singleShot(kClearDelayMs, this, &QueueView::clearQueue);
        },
        [this] { m_popoverState.setShowingClearConfirmation(false); }, this);
    m_layout->insertWidget(0, m_confirmation);
    Transitions::slideInFromTop(m_confirmation, m_context.transitionMs);
}

void QueueView::toggleSelection(const QUuid& id) {
    // remove() tells whether the id was there: a selected id is taken out, any other is put in.
    if (!m_selectedItems.remove(id)) m_selectedItems.insert(id);
    if (QueueItemRow* row = m_rows.value(id)) row->setSelected(m_selectedItems.contains(id));
    refreshHeader();
}

void QueueView::processSelected() {
    QList<DownloadItem> chosen;
    // Going through the queue rather than the set gives the batch the queue's order and leaves out
    // selected ids that are no longer queued.
    for (const DownloadItem& item : m_context.appState->queuedItems())
        if (m_selectedItems.contains(item.id)) chosen.append(item);
    m_context.queueProcessor->processItems(chosen);
}

void QueueView::handleDeleteAction() {
    if (!m_selectedItems.isEmpty()) deleteSelectedItems();
    else m_popoverState.setShowingClearConfirmation(true);
}

void QueueView::deleteSelectedItems() {
    // The ids are copied out so the selection can be emptied before the state changes; a refresh
    // set off by the removal then already sees no selection.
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
    // A target that exists wins, and a completed item shows its target even if nothing is there
    // now. Otherwise the download is shown if it exists, then the target if one is set, and as a
    // last resort the download path. Example: an unfinished item whose target does not exist yet
    // reveals the downloaded file.
    QString chosen = item.path;
    if (item.targetPath && (anythingAt(*item.targetPath) || item.status == ItemStatus::completed))
        chosen = *item.targetPath;
    else if (anythingAt(item.path)) chosen = item.path;
    else if (item.targetPath) chosen = *item.targetPath;
    FileManager::showItems({chosen});
}

void QueueView::retryItem(const DownloadItem& item) {
    // Only a retry the editor accepted is counted.
    if (m_editor->retry(item.id)) m_context.appState->analytics().track(AnalyticsEvent::queueItemRetried());
}

void QueueView::showHistory() {
    // m_history is a QPointer and turns null when the popup is destroyed, so a second click does
    // nothing while it exists and opens a new one afterwards.
    if (m_history) return;
    // The callback is optional; without it the popup opens with an empty list.
    const QList<HistoryItem> records = m_context.todayRecords ? m_context.todayRecords() : QList<HistoryItem>{};
    m_history = showHistoryPopup(m_historyButton, records, m_context.appState, {});
}

HistoryView* QueueView::historyView() const { return m_history ? m_history->findChild<HistoryView*>() : nullptr; }

void QueueView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_autoClear.start();  // the hour counts from the last time the tab came on screen
    // Folders made or removed in a project outside the program move lines too.
    if (m_context.appState) m_context.appState->requestDestinationRefresh();
}

void QueueView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Time spent hidden does not count, and the queue is not emptied by this timer while the tab
    // is off screen.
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
    // With nothing selected in the queue the space key is passed on to the parent widget.
    event->ignore();
}

// ---- rows ---------------------------------------------------------------------------------------

void QueueView::withLiveItem(const QUuid& id, const std::function<void(const DownloadItem&)>& action) {
    if (const auto live = m_context.appState->queuedItem(id)) action(*live);
}

QueueItemRow* QueueView::makeRow(const DownloadItem& item) {
    // The actions capture the id, not the item, because the item's path, target or status may
    // change during the row's life.
    const QUuid id = item.id;
    QueueItemRow::Actions actions;
    actions.onSelect = [this, id] {
        toggleSelection(id);
        // A click on a row does not by itself put the focus on this view, where the key is
        // handled.
        setFocus();  // the space key previews the selection
    };
    actions.onChangeLocation = [this, id] {
        withLiveItem(id, [this](const DownloadItem& live) { m_popoverState.setSelectedItemForPicker(live); });
    };
    actions.onProcess = [this, id] {
        withLiveItem(id, [this](const DownloadItem& live) { m_context.queueProcessor->processItems({live}); });
    };
    actions.onOpenInFinder = [this, id] { withLiveItem(id, [this](const DownloadItem& live) { openInFinder(live); }); };
    actions.onRetry = [this, id] { withLiveItem(id, [this](const DownloadItem& live) { retryItem(live); }); };
    // The selection is passed in because a row can be rebuilt for an item selected earlier, for
    // instance after it was pushed past the limit and scrolled back to.
    auto* row = new QueueItemRow(item, m_selectedItems.contains(id), std::move(actions), *m_editor,
                                 ThumbnailService::shared());
    row->setWaitingForAnswer(isWaitingForAnswer(id));
    return row;
}

bool QueueView::isWaitingForAnswer(const QUuid& id) const {
    return m_context.queueProcessor && m_context.queueProcessor->isWaitingForAnswer(id);
}

// The waiting state is not set here: it changes through the processor's signal, not through the
// item.
void QueueView::updateRow(QueueItemRow* row, const DownloadItem& item) {
    row->setItem(item);
    row->setSelected(m_selectedItems.contains(item.id));
}

}  // namespace kestrune
