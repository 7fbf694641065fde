/*
 * Lays out one line of a summary, with symbol and label on the left and the figure and optional
 * note pushed to the right; the texts are fixed at construction and read back from the labels.
 */
#include "ui/cardkeep/ReportStatRow.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kestrune {

ReportStatRow::ReportStatRow(const QString& icon, const QColor& color, const QString& label, const QString& value,
                             const QString& detail, QWidget* parent)
    : QWidget(parent), m_value(textLabel(value, 14, QFont::Bold, this)) {
    setObjectName(QStringLiteral("ReportStatRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(symbolLabel(icon, 14, this, color));
    row->addWidget(textLabel(label, 12, QFont::Normal, this));
    row->addStretch();
    m_value->setObjectName(QStringLiteral("value"));
    QFont font = m_value->font();
    font.setFamily(QStringLiteral("monospace"));
    m_value->setFont(font);
    row->addWidget(m_value);
    // An empty note gets no label at all, so the row keeps no spacing for it and m_detail stays
    // null.
    if (!detail.isEmpty()) {
        m_detail = textLabel(detail, 10, QFont::Normal, this, palette::secondaryText());
        m_detail->setObjectName(QStringLiteral("detail"));
        row->addWidget(m_detail);
    }
}

QString ReportStatRow::value() const { return m_value->text(); }

// Gives a null string for a row built without a note.
QString ReportStatRow::detail() const { return m_detail ? m_detail->text() : QString(); }

}  // namespace kestrune
