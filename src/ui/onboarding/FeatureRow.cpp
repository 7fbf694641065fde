/*
 * Builds one static row: a symbol on the left and, beside it, a title above a wrapping
 * description.
 */
#include "ui/onboarding/FeatureRow.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

FeatureRow::FeatureRow(const QString& icon, const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    QLabel* symbol = symbolLabel(icon, 24, this, palette::accent());
    // The fixed width makes the texts of stacked rows start at the same place, 40 + 16 = 56 px in,
    // however wide each symbol is.
    symbol->setFixedWidth(40);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(title, 14, QFont::DemiBold, this));
    QLabel* line = textLabel(description, 12, QFont::Normal, this, palette::secondaryText());
    line->setWordWrap(true);
    texts->addWidget(line);
    row->addLayout(texts, 1);
}

}  // namespace kestrune
