#include "ui/queue/HistoryView.h"

#include "ui/common/Text.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

HistoryView::HistoryView(QList<HistoryItem> records, std::function<void()> onDismiss, QWidget* parent)
    : PlaceholderView(QStringLiteral("HistoryView"), parent), m_records(std::move(records)) {
    setFixedSize(kWidth, kHeight);
    auto* list = new QListWidget(this);
    for (const HistoryItem& record : m_records) list->addItem(record.filename);
    contentLayout()->insertWidget(0, list, 1);
    auto* close = new QPushButton(uiText("common.close"), this);
    close->setObjectName(QStringLiteral("dismissButton"));
    connect(close, &QPushButton::clicked, this, [onDismiss = std::move(onDismiss)] {
        if (onDismiss) onDismiss();
    });
    contentLayout()->addWidget(close, 0, Qt::AlignRight);
}

}  // namespace kestrune
