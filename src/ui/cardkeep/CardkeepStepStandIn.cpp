/*
 * Shows a wizard step as plain text: a navigation bar, one wrapped label per line, and a continue
 * button at the bottom right. An optional checkbox can be added below the lines after
 * construction. Back, continue and the checkbox are all passed on as signals, and the view takes
 * no decision of its own.
 */
#include "ui/cardkeep/CardkeepStepStandIn.h"

#include "ui/cardkeep/CardkeepNavBar.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

CardkeepStepStandIn::CardkeepStepStandIn(const QString& title, const QStringList& lines, const QString& continueTitle,
                                         QWidget* parent)
    : QWidget(parent), m_lines(lines) {
    setObjectName(QStringLiteral("CardkeepStepStandIn"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new CardkeepNavBar(title, true, this);
    connect(bar, &CardkeepNavBar::onBack, this, &CardkeepStepStandIn::onBack);
    column->addWidget(bar);
    auto* panel = new QWidget(this);
    // Kept as a member so that addSkipBox() can append below the lines later.
    m_content = new QVBoxLayout(panel);
    m_content->setContentsMargins(16, 12, 16, 12);
    m_content->setSpacing(8);
    for (const QString& line : lines) {
        auto* label = textLabel(line, 12, QFont::Normal, panel);
        label->setWordWrap(true);
        m_content->addWidget(label);
    }
    column->addWidget(panel);
    // Takes the spare height, which holds the text at the top and the button row at the bottom.
    column->addStretch();
    column->addWidget(dividerLine(this));
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 8, 12, 8);
    bottom->addStretch();
    m_continue = smallButton(continueTitle, this, true);
    m_continue->setObjectName(QStringLiteral("continue"));
    connect(m_continue, &QPushButton::clicked, this, &CardkeepStepStandIn::onContinue);
    bottom->addWidget(m_continue);
    column->addLayout(bottom);
}

// Meant to be called once: a second call would add another box and point m_skip at the new one.
// Until the first call skipBox() returns null.
QCheckBox* CardkeepStepStandIn::addSkipBox(bool checked) {
    m_skip = new QCheckBox(uiText(QStringLiteral("cardkeep.standin.skip_duplicates")), this);
    m_skip->setObjectName(QStringLiteral("skipDuplicates"));
    // Set before the connection is made, so the starting state does not emit
    // skipDuplicatesToggled().
    m_skip->setChecked(checked);
    connect(m_skip, &QCheckBox::toggled, this, &CardkeepStepStandIn::skipDuplicatesToggled);
    m_content->addWidget(m_skip);
    return m_skip;
}

}  // namespace kestrune
