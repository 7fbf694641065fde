/*
 * Switches between a list of transfers and a detail page for the selected one, and turns clicks on
 * those pages into calls on the transfer manager. Row taps and the back button change only the
 * shared selection; its signal leads to refreshDetail, which alone decides what the stack shows. A
 * change in the set of transfers rebuilds the list and then runs refreshDetail as well. The
 * callbacks of the detail pages hold a transfer's id, not a pointer, and look the transfer up
 * again when they need it, since it may have been removed by then.
 */
#include "ui/cardkeep/CardkeepDashboardView.h"

#include "app/VolumeDetector.h"
#include "cardkeep/CardkeepTransferManager.h"
#include "platform/FileManager.h"
#include "platform/Workspace.h"
#include "ui/cardkeep/CardkeepCopyingView.h"
#include "ui/cardkeep/CardkeepReportView.h"
#include "ui/cardkeep/CardkeepTransferRow.h"
#include "ui/cardkeep/CardkeepTransferSelection.h"
#include "ui/common/Labels.h"
#include "ui/common/Retire.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kestrune {

// The manager, the selection and the volume detector are kept as references and must outlive the
// view. The two path actions start with the desktop's own and can be replaced through the setters.
CardkeepDashboardView::CardkeepDashboardView(CardkeepTransferManager& transferManager, CardkeepTransferSelection& selection,
                                             VolumeDetector& volumeDetector, QWidget* parent)
    : QWidget(parent), m_manager(transferManager), m_selection(selection), m_volumes(volumeDetector),
      m_open([](const QString& path) { (void)Workspace::open(path); }),
      m_showFolder([](const QString& path) { FileManager::showFolders({path}); }) {
    setObjectName(QStringLiteral("CardkeepDashboardView"));
    m_stack = new QStackedLayout(this);

    m_listPage = new QWidget(this);
    auto* list = new QVBoxLayout(m_listPage);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    header->addWidget(textLabel(uiText(QStringLiteral("cardkeep.dashboard.title")), 13, QFont::DemiBold, m_listPage));
    header->addStretch();
    m_newImport = smallButton(uiText(QStringLiteral("cardkeep.dashboard.new_import")), m_listPage);
    m_newImport->setObjectName(QStringLiteral("newImport"));
    m_newImport->setIcon(Symbols::icon(QStringLiteral("plus.circle.fill")));
    connect(m_newImport, &QPushButton::clicked, this, &CardkeepDashboardView::onNewImport);
    header->addWidget(m_newImport);
    list->addLayout(header);
    list->addWidget(dividerLine(m_listPage));

    // This placeholder and the scroll area below share the same place and stretch; rebuildList
    // shows exactly one of them.
    m_empty = new QWidget(m_listPage);
    m_empty->setObjectName(QStringLiteral("empty"));
    auto* empty = new QVBoxLayout(m_empty);
    empty->setSpacing(12);
    empty->addStretch();
    empty->addWidget(symbolLabel(QStringLiteral("tray"), 30, m_empty, withOpacity(palette::secondaryText(), 0.4)), 0,
                     Qt::AlignCenter);
    m_emptyText = textLabel({}, 12, QFont::Normal, m_empty, palette::secondaryText());
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    empty->addWidget(m_emptyText, 0, Qt::AlignCenter);
    empty->addStretch();
    list->addWidget(m_empty, 1);

    auto* scroll = new QScrollArea(m_listPage);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(inner);
    m_rowsLayout->setContentsMargins(12, 12, 12, 12);
    m_rowsLayout->setSpacing(8);
    // The stretch stays the last item and pushes the rows to the top. Rows are therefore inserted
    // by index, not appended.
    m_rowsLayout->addStretch();
    scroll->setWidget(inner);
    m_listScroll = scroll;
    list->addWidget(scroll, 1);
    m_stack->addWidget(m_listPage);

    connect(&m_manager, &CardkeepTransferManager::transfersChanged, this, [this] {
        rebuildList();
        refreshDetail();
    });
    connect(&m_selection, &CardkeepTransferSelection::selectionChanged, this, &CardkeepDashboardView::refreshDetail);
    connect(&m_volumes, &VolumeDetector::externalVolumesChanged, this, &CardkeepDashboardView::updateEject);
    rebuildList();
    refreshDetail();
}

bool CardkeepDashboardView::showsList() const { return m_stack->currentWidget() == m_listPage; }

bool CardkeepDashboardView::showsEmptyState() const { return showsList() && !m_empty->isHidden(); }

QString CardkeepDashboardView::emptyText() const { return m_emptyText->text(); }

// Null while the list is shown, and also while the detail page is a report, because the cast then
// fails.
CardkeepCopyingView* CardkeepDashboardView::copyingView() const {
    return showsList() ? nullptr : qobject_cast<CardkeepCopyingView*>(m_detail.data());
}

CardkeepReportView* CardkeepDashboardView::reportView() const {
    return showsList() ? nullptr : qobject_cast<CardkeepReportView*>(m_detail.data());
}

// Null in two cases: nothing is selected, or the manager has no transfer for the selected id.
// refreshDetail treats both as a return to the list.
CardkeepTransfer* CardkeepDashboardView::selectedTransfer() const {
    const std::optional<QUuid>& id = m_selection.selectedTransferId();
    return id ? m_manager.transfer(*id) : nullptr;
}

// Reuses the rows of transfers that are still there. take moves each such row out of m_rows, so
// what is left afterwards belongs to transfers that are gone. With rows A, B and C and a manager
// now holding B and D, B is kept, D gets a new row, and A and C are retired.
void CardkeepDashboardView::rebuildList() {
    QHash<QUuid, CardkeepTransferRow*> kept;
    QList<CardkeepTransferRow*> order;
    for (CardkeepTransfer* transfer : m_manager.transfers()) {
        CardkeepTransferRow* row = m_rows.take(transfer->id());
        if (!row) {
            row = new CardkeepTransferRow(*transfer, m_rowsLayout->parentWidget());
            const QUuid id = transfer->id();
            // Connected only when the row is created: a reused row already has this connection,
            // and a second one would handle each tap twice.
            connect(row, &CardkeepTransferRow::onTap, this, [this, id] { m_selection.setSelectedTransferId(id); });
            // A transfer that stops reading a card may free it for ejecting.
            connect(transfer, &CardkeepTransfer::isRunningChanged, this, &CardkeepDashboardView::updateEject);
        }
        kept.insert(transfer->id(), row);
        order.append(row);
    }
    for (CardkeepTransferRow* gone : std::as_const(m_rows)) retire(gone);
    m_rows = std::move(kept);
    // The old rows leave the layout before the new order goes in, so indexes from 0 follow the
    // manager's order and end up ahead of the stretch. removeWidget takes a row out of the layout
    // without deleting it.
    for (CardkeepTransferRow* row : std::as_const(m_order)) m_rowsLayout->removeWidget(row);
    for (int i = 0; i < order.size(); ++i) m_rowsLayout->insertWidget(i, order[i]);
    m_order = std::move(order);
    // Right after a transfer was done, "none yet" would deny it happened.
    m_emptyText->setText(uiText(m_manager.hasRemovedTransfers() ? QStringLiteral("cardkeep.dashboard.empty_after")
                                                                : QStringLiteral("cardkeep.dashboard.empty")));
    m_empty->setVisible(m_order.isEmpty());
    m_listScroll->setVisible(!m_order.isEmpty());
}

// Can be called at any time and does nothing visible when the right page is already up. It
// compares the wanted transfer and page kind with what is shown and replaces the page only if one
// of them differs.
void CardkeepDashboardView::refreshDetail() {
    CardkeepTransfer* transfer = selectedTransfer();
    if (m_watched != transfer) {
        if (m_watched) disconnect(m_watched, nullptr, this, nullptr);
        m_watched = transfer;
        // The report replaces the copying view as soon as it arrives.
        if (transfer) connect(transfer, &CardkeepTransfer::reportChanged, this, &CardkeepDashboardView::refreshDetail);
    }
    if (!transfer) {
        if (m_detail) retire(m_detail);
        // Cleared by hand, because the guarded pointer would still lead to the retired page for as
        // long as that widget exists.
        m_detail = nullptr;
        m_stack->setCurrentWidget(m_listPage);
        return;
    }
    const bool wantsReport = transfer->report().has_value();
    // Keeping a matching page preserves what it shows, such as an eject message, when some other
    // transfer changes. When a report arrives for the shown transfer the id still matches but the
    // kind does not, so the page is rebuilt.
    if (m_detail && m_detailId == transfer->id() && m_detailIsReport == wantsReport) {
        updateEject();
        return;
    }
    if (m_detail) retire(m_detail);
    if (wantsReport) showReport(*transfer);
    else showCopying(*transfer);
    m_detailId = transfer->id();
    m_detailIsReport = wantsReport;
    // The show methods have put the new page into m_detail by now. It has to be in the stack
    // before it can become the current widget.
    m_stack->addWidget(m_detail);
    m_stack->setCurrentWidget(m_detail);
}

void CardkeepDashboardView::showCopying(CardkeepTransfer& transfer) {
    auto* view = new CardkeepCopyingView(transfer, true, true, this);
    const QUuid id = transfer.id();
    // The paused state is read at the moment of the click, so the choice does not depend on what
    // the button showed when the page was built.
    connect(view, &CardkeepCopyingView::onPauseResume, this, [this, id] {
        CardkeepTransfer* shown = m_manager.transfer(id);
        if (!shown) return;
        if (shown->isPaused()) m_manager.resumeTransfer(id);
        else m_manager.pauseTransfer(id);
    });
    // The transfer is cancelled before it is removed, and the selection is cleared last so that no
    // id of a removed transfer stays selected.
    connect(view, &CardkeepCopyingView::onCancel, this, [this, id] {
        m_manager.cancelTransfer(id);
        m_manager.removeTransfer(id);
        m_selection.setSelectedTransferId(std::nullopt);
    });
    // Going back clears only the selection; the transfer is neither cancelled nor removed.
    connect(view, &CardkeepCopyingView::onBack, this, [this] { m_selection.setSelectedTransferId(std::nullopt); });
    connect(view, &CardkeepCopyingView::onNewImport, this, &CardkeepDashboardView::onNewImport);
    m_detail = view;
}

void CardkeepDashboardView::showReport(CardkeepTransfer& transfer) {
    // Needs a transfer that has a report, since the optional is dereferenced unchecked.
    // refreshDetail calls this only after testing for one.
    auto* view = new CardkeepReportView(*transfer.report(), this);
    view->setRecordError(transfer.recordError());
    const QUuid id = transfer.id();
    connect(view, &CardkeepReportView::onOpenFinder, this, [this, id] {
        if (CardkeepTransfer* shown = m_manager.transfer(id)) m_showFolder(shown->projectPath());
    });
    // The per-transfer report this transfer wrote: the fixed name holds only the latest one.
    view->openReportButton()->setEnabled(!transfer.reportPath().isEmpty());
    connect(view, &CardkeepReportView::onOpenReport, this, [this, id] {
        if (CardkeepTransfer* shown = m_manager.transfer(id); shown && !shown->reportPath().isEmpty())
            m_open(shown->reportPath());
    });
    connect(view, &CardkeepReportView::onDone, this, [this, id] {
        m_manager.removeTransfer(id);
        m_selection.setSelectedTransferId(std::nullopt);
    });
    connect(view, &CardkeepReportView::onEject, this, [this, id, view] {
        CardkeepTransfer* shown = m_manager.transfer(id);
        if (!shown) return;
        // The answer to an eject may come after the page has been replaced; the guard then drops
        // the message.
        QPointer<CardkeepReportView> guard(view);
        const auto status = m_volumes.ejectVolume(shown->volumePath(), view, [guard](const std::optional<QString>& error) {
            if (!guard) return;
            guard->setEjectMessage(error ? uiFormat(QStringLiteral("cardkeep.report.eject_failed %@"), {*error})
                                         : uiText(QStringLiteral("cardkeep.report.ejected")));
        });
        if (!status) view->setEjectMessage(uiText(QStringLiteral("cardkeep.report.eject_unsupported")));
    });
    m_detail = view;
    // Has to come after m_detail is set, because updateEject finds the report view through it.
    updateEject();
}

// Does nothing unless a report page is up for a selected transfer. The button is enabled only for
// a card that is mounted and that no running transfer reads. If two transfers share a card and one
// has finished, its report keeps the button off while the other runs.
void CardkeepDashboardView::updateEject() {
    auto* view = qobject_cast<CardkeepReportView*>(m_detail.data());
    CardkeepTransfer* transfer = selectedTransfer();
    if (!view || !transfer) return;
    if (!VolumeDetector::canEject()) {
        view->ejectButton()->setEnabled(false);
        view->ejectButton()->setToolTip(uiText(QStringLiteral("cardkeep.report.eject_unsupported")));
        return;
    }
    const QString card = transfer->volumePath();
    const QList<ExternalVolume>& volumes = m_volumes.externalVolumes();
    const bool mounted = std::any_of(volumes.begin(), volumes.end(), [&](const ExternalVolume& v) { return v.url == card; });
    const QList<CardkeepTransfer*>& transfers = m_manager.transfers();
    const bool busy = std::any_of(transfers.begin(), transfers.end(),
                                  [&](CardkeepTransfer* other) { return other->isRunning() && other->volumePath() == card; });
    view->ejectButton()->setEnabled(!card.isEmpty() && mounted && !busy);
    view->ejectButton()->setToolTip({});
}

}  // namespace kestrune
