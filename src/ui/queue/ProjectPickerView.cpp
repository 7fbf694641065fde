#include "ui/queue/ProjectPickerView.h"

#include "ui/common/Text.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

ProjectPickerView::ProjectPickerView(std::optional<DownloadItem> item, std::function<void()> onDismiss, QWidget* parent)
    : PlaceholderView(QStringLiteral("ProjectPickerView"), parent), m_item(std::move(item)) {
    if (m_item) contentLayout()->insertWidget(1, new QLabel(QFileInfo(m_item->path).fileName(), this), 0, Qt::AlignCenter);
    auto* close = new QPushButton(uiText("common.close"), this);
    close->setObjectName(QStringLiteral("dismissButton"));
    connect(close, &QPushButton::clicked, this, [onDismiss = std::move(onDismiss)] {
        if (onDismiss) onDismiss();
    });
    contentLayout()->insertWidget(contentLayout()->count() - 1, close, 0, Qt::AlignCenter);
}

}  // namespace kestrune
