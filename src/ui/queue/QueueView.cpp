#include "ui/queue/QueueView.h"

#include "app/AppState.h"
#include "core/ItemStatus.h"
#include "ui/PopoverState.h"

#include <QFileInfo>
#include <QListWidget>
#include <QVBoxLayout>

namespace kestrune {

QueueView::QueueView(AppState& appState, PopoverState&, QWidget* parent)
    : PlaceholderView(QStringLiteral("QueueView"), parent), m_appState(appState), m_list(new QListWidget(this)) {
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFocusPolicy(Qt::NoFocus);
    contentLayout()->insertWidget(0, m_list, 1);
    connect(&m_appState, &AppState::queuedItemsChanged, this, &QueueView::reload);
    reload();
}

void QueueView::reload() {
    m_list->clear();
    for (const DownloadItem& item : m_appState.queuedItems()) {
        m_list->addItem(QFileInfo(item.path).fileName() + QStringLiteral("  ·  ") + rawValue(item.predictedType) +
                        QStringLiteral("  ·  ") + rawValue(item.status));
    }
}

}  // namespace kestrune
