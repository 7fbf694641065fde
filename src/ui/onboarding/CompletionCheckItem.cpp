/*
 * Lays out one checklist row whose symbol and colours are fixed at construction, so a changed
 * result needs a new item.
 */
#include "ui/onboarding/CompletionCheckItem.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kestrune {

CompletionCheckItem::CompletionCheckItem(bool isCompleted, const QString& text, QWidget* parent)
    : QWidget(parent), m_completed(isCompleted) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Both symbols are requested at size 18, so the texts of ticked and open rows line up.
    row->addWidget(isCompleted ? symbolLabel(QStringLiteral("checkmark.circle.fill"), 18, this, palette::green())
                               : symbolLabel(QStringLiteral("circle"), 18, this, palette::secondaryText()),
                   0, Qt::AlignVCenter);
    QLabel* line = textLabel(text, 14, QFont::Normal, this, isCompleted ? palette::primaryText() : palette::secondaryText());
    row->addWidget(line, 1, Qt::AlignVCenter);
}

}  // namespace kestrune
