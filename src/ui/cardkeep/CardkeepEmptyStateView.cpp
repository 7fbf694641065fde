#include "ui/cardkeep/CardkeepEmptyStateView.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

CardkeepEmptyStateView::CardkeepEmptyStateView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CardkeepEmptyStateView"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addStretch();
    column->addWidget(symbolLabel(QStringLiteral("externaldrive.badge.plus"), 40, this,
                                  withOpacity(palette::secondaryText(), 0.5)),
                      0, Qt::AlignCenter);
    auto* title = textLabel(uiText(QStringLiteral("cardkeep.empty.title")), 15, QFont::DemiBold, this);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title, 0, Qt::AlignCenter);
    auto* subtitle = textLabel(uiText(QStringLiteral("cardkeep.empty.subtitle")), 12, QFont::Normal, this,
                               palette::secondaryText());
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    // Across the whole width, centred by the label itself: an aligned item would keep the width of
    // its first line and cut the others off.
    column->addWidget(subtitle);
    column->addStretch();
}

}  // namespace kestrune
