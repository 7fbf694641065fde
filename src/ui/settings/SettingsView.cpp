#include "ui/settings/SettingsView.h"

#include "ui/common/Text.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

SettingsView::SettingsView(std::function<void()> onDismiss, QWidget* parent)
    : PlaceholderView(QStringLiteral("SettingsView"), parent) {
    auto* back = new QPushButton(QStringLiteral("‹ ") + uiText("common.settings"), this);
    back->setObjectName(QStringLiteral("dismissButton"));
    back->setFlat(true);
    connect(back, &QPushButton::clicked, this, [onDismiss = std::move(onDismiss)] {
        if (onDismiss) onDismiss();
    });
    contentLayout()->insertWidget(0, back, 0, Qt::AlignLeft);
}

}  // namespace kestrune
