#include "ui/queue/QueueView.h"

#include "app/AppState.h"
#include "core/ItemStatus.h"
#include "ui/PopoverState.h"
#include "ui/common/Text.h"
#include "ui/queue/QueueProcessor.h"

#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

QueueView::QueueView(const PopoverContext& context, PopoverState&, QWidget* parent)
    : PlaceholderView(QStringLiteral("QueueView"), parent), m_context(context), m_list(new QListWidget(this)),
      m_processAll(new QPushButton(uiText("queue.process_all"), this)) {
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFocusPolicy(Qt::NoFocus);
    contentLayout()->insertWidget(0, m_list, 1);
    contentLayout()->insertWidget(1, m_processAll, 0, Qt::AlignHCenter);
    connect(m_processAll, &QPushButton::clicked, this, [this] {
        if (m_context.queueProcessor) m_context.queueProcessor->processItems(m_context.appState->queuedItems());
    });
    connect(m_context.appState, &AppState::queuedItemsChanged, this, &QueueView::reload);
    reload();
}

void QueueView::reload() {
    m_list->clear();
    for (const DownloadItem& item : m_context.appState->queuedItems()) {
        m_list->addItem(QFileInfo(item.path).fileName() + QStringLiteral("  ·  ") + rawValue(item.predictedType) +
                        QStringLiteral("  ·  ") + rawValue(item.status));
    }
}

}  // namespace kestrune
