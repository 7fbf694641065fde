/*
 * Stacks a symbol, a number and a caption in a centred column, where only the number changes after
 * construction.
 */
#include "ui/cardkeep/ScanCountBadge.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

// The number's label starts empty and is filled by setCount() at the end, so the first count and
// later ones are formatted alike.
ScanCountBadge::ScanCountBadge(const QString& icon, qint64 count, const QString& label, QWidget* parent)
    : QWidget(parent), m_count(textLabel({}, 12, QFont::Medium, this)) {
    setObjectName(QStringLiteral("ScanCountBadge"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(symbolLabel(icon, 14, this, palette::accent()), 0, Qt::AlignHCenter);
    m_count->setObjectName(QStringLiteral("count"));
    column->addWidget(m_count, 0, Qt::AlignHCenter);
    column->addWidget(textLabel(label, 9, QFont::Normal, this, palette::secondaryText()), 0, Qt::AlignHCenter);
    setCount(count);
}

// The count goes in already converted to digits: 1250 is passed as "1250".
void ScanCountBadge::setCount(qint64 count) { m_count->setText(uiFormat(QStringLiteral("%lld"), {QString::number(count)})); }

QString ScanCountBadge::countText() const { return m_count->text(); }

}  // namespace kestrune
