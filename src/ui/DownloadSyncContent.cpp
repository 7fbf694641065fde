/*
 * Switches the download tab between the queue and the empty state, building the new content from
 * scratch at each switch. Changes to the items matter only when the queue becomes empty or stops
 * being so, whereas ownership and watch changes rebuild only the empty state, whose texts depend
 * on them.
 */
#include "ui/DownloadSyncContent.h"

#include "app/AppState.h"
#include "ui/common/Retire.h"
#include "ui/EmptyDownloadSyncView.h"
#include "ui/PopoverState.h"
#include "ui/queue/QueueView.h"

#include <QVBoxLayout>

namespace kestrune {

DownloadSyncContent::DownloadSyncContent(const PopoverContext& context, PopoverState& popoverState, QWidget* parent)
    : QWidget(parent), m_context(context), m_popoverState(popoverState), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("DownloadSyncContent"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(m_context.appState, &AppState::queuedItemsChanged, this, [this] {
        // Equal values mean the content no longer fits: queue shown (true) and list empty (true)
        // rebuilds, while queue shown with three items left (true, false) keeps the view and its
        // state.
        if (m_showingQueue == m_context.appState->queuedItems().isEmpty()) rebuild();
    });
    connect(m_context.appState, &AppState::ownershipChanged, this, [this] {
        if (!m_showingQueue) rebuild();
    });
    connect(m_context.appState, &AppState::watchStatusChanged, this, [this] {
        if (!m_showingQueue) rebuild();
    });
    rebuild();
}

void DownloadSyncContent::rebuild() {
    retire(m_content);
    m_showingQueue = !m_context.appState->queuedItems().isEmpty();
    if (m_showingQueue) {
        m_content = new QueueView(m_context, m_popoverState, this);
    } else {
        // Read at each rebuild, so the introduction gives way once the flag is stored.
        const bool firstImportCompleted =
            m_context.defaults().boolValue(PopoverContext::kFirstImportCompletedKey, false);
        m_content = new EmptyDownloadSyncView(!firstImportCompleted, m_context.todayRecords, m_context.appState, this);
        // A clear-all question left from the last items must not greet the next download.
        m_popoverState.setShowingClearConfirmation(false);
    }
    m_layout->addWidget(m_content);
}

}  // namespace kestrune
