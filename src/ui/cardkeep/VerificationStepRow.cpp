/*
 * Builds a row of mark, label and "OK" text, then switches it between three states. The
 * constructor makes the widgets once, with one stack page for each state; setState() creates
 * nothing and only turns the page, recolours the label and shows or hides the "OK".
 */
#include "ui/cardkeep/VerificationStepRow.h"

#include "ui/common/Labels.h"
#include "ui/common/Spinner.h"
#include "ui/common/Symbols.h"
#include "ui/common/SystemColors.h"
#include "ui/common/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>

namespace kestrune {

VerificationStepRow::VerificationStepRow(const QString& label, QWidget* parent)
    : QWidget(parent), m_marks(new QStackedWidget(this)), m_label(textLabel(label, 12, QFont::Normal, this)),
      m_ok(textLabel(uiText(QStringLiteral("OK")), 10, QFont::Bold, this, kSystemGreen)) {
    setObjectName(QStringLiteral("VerificationStepRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The fixed box keeps the label from shifting when the page changes, since the symbols and the
    // spinner differ in size.
    m_marks->setFixedSize(18, 18);
    // Pages must be added in the order of Mark's values (0 circle, 1 spinner, 2 check), because
    // setState() uses the value as the page index.
    m_marks->addWidget(symbolLabel(QStringLiteral("circle"), 14, m_marks, withOpacity(palette::secondaryText(), 0.4)));
    auto* spinnerBox = new QWidget(m_marks);
    auto* spinnerLayout = new QHBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(new Spinner(11, spinnerBox), 0, Qt::AlignCenter);
    m_marks->addWidget(spinnerBox);
    m_marks->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"), 14, m_marks, kSystemGreen));
    row->addWidget(m_marks);
    m_label->setObjectName(QStringLiteral("label"));
    row->addWidget(m_label);
    row->addStretch();
    m_ok->setObjectName(QStringLiteral("ok"));
    row->addWidget(m_ok);
    setState(false, false);
}

void VerificationStepRow::setState(bool isComplete, bool isActive) {
    // Completion wins over activity: setState(true, true) gives complete, page 2.
    m_mark = isComplete ? Mark::complete : isActive ? Mark::active : Mark::pending;
    m_marks->setCurrentIndex(int(m_mark));
    setLabelColor(m_label, isComplete || isActive ? palette().color(QPalette::WindowText) : palette::secondaryText());
    m_ok->setVisible(isComplete);
}

}  // namespace kestrune
