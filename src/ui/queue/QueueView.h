#pragma once

#include "core/DownloadItem.h"
#include "ui/PopoverContext.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kestrune {

class ClearQueueConfirmation;
class HistoryView;
class PopoverState;
class QueueItemEditor;
class QueueItemRow;
class ScrollBatches;

// The download tab while the queue holds items: the clear question, a header bar (process all,
// process the selection, count, today's history, delete) and one row per queued item, in queue
// order, kept per id across changes and built as the list scrolls. While on screen an hourly
// timer empties the queue.
class QueueView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAutoClearIntervalMs = 3600 * 1000;
    static constexpr int kClearDelayMs = 100;
    static constexpr int kRowInsetX = 12;
    static constexpr int kRowInsetY = 8;
    // Rows built at first (a screenful) and each time the list is scrolled to the end of what is built.
    static constexpr int kRowsPerBatch = 8;

    QueueView(const PopoverContext& context, PopoverState& popoverState, QWidget* parent = nullptr);
    ~QueueView() override;

    const QSet<QUuid>& selectedItems() const { return m_selectedItems; }
    void toggleSelection(const QUuid& id);
    QueueItemRow* rowFor(const QUuid& id) const { return m_rows.value(id); }
    // The rows built so far (the list builds them as it scrolls), in queue order.
    QList<QueueItemRow*> rows() const;
    QueueItemEditor& editor() const { return *m_editor; }

    QPushButton* processAllButton() const { return m_processAll; }
    QPushButton* processSelectedButton() const { return m_processSelected; }
    QPushButton* historyButton() const { return m_historyButton; }
    QPushButton* trashButton() const { return m_trash; }
    QLabel* countLabel() const { return m_count; }
    ClearQueueConfirmation* confirmation() const { return m_confirmation; }
    HistoryView* historyView() const;

    void processSelected();
    void handleDeleteAction();
    void deleteSelectedItems();
    void clearQueue();
    void openInFinder(const DownloadItem& item);
    void retryItem(const DownloadItem& item);
    void setAutoClearIntervalForTesting(int ms) { m_autoClear.setInterval(ms); }
    bool isAutoClearRunning() const { return m_autoClear.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildHeader(QVBoxLayout* layout);
    void syncRows();
    void refreshHeader();
    void refreshConfirmation();
    void showHistory();
    QueueItemRow* makeRow(const DownloadItem& item);
    void updateRow(QueueItemRow* row, const DownloadItem& item);
    bool isWaitingForAnswer(const QUuid& id) const;
    // What a row's button acts on: the item as it is in the queue now, if it is still there.
    void withLiveItem(const QUuid& id, const std::function<void(const DownloadItem&)>& action);

    PopoverContext m_context;
    PopoverState& m_popoverState;
    QSet<QUuid> m_selectedItems;
    std::unique_ptr<QueueItemEditor> m_editor;
    QHash<QUuid, QueueItemRow*> m_rows;
    ScrollBatches* m_batches = nullptr;
    QTimer m_autoClear;

    ClearQueueConfirmation* m_confirmation = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_processAll = nullptr;
    QPushButton* m_processSelected = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_historyButton = nullptr;
    QPushButton* m_trash = nullptr;
    QPointer<QWidget> m_history;
};

}  // namespace kestrune
