/*
 * Stacks a symbol, a title, a description and a button in a centred column, and passes the
 * button's click on as addRequested(). The constructor is protected, so a subclass supplies the
 * texts and the symbol.
 */
#include "ui/common/EmptyStateView.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

EmptyStateView::EmptyStateView(const QString& symbol, const QString& title, const QString& description,
                               const QString& buttonTitle, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    // This stretch and the one at the end share the spare height equally, which keeps the column
    // in the middle.
    column->addStretch();
    column->addWidget(symbolLabel(symbol, 40, this, withOpacity(palette::secondaryText(), 0.5)), 0, Qt::AlignCenter);
    column->addWidget(textLabel(title, 13, QFont::Medium, this, palette::secondaryText()), 0, Qt::AlignCenter);
    auto* text = textLabel(description, 11, QFont::Normal, this, withOpacity(palette::secondaryText(), 0.7));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setContentsMargins(20, 0, 20, 0);
    // Added without an alignment, unlike its neighbours, so it takes the column's full width and
    // wraps there.
    column->addWidget(text);
    m_addButton = smallButton(buttonTitle, this, true);
    m_addButton->setObjectName(QStringLiteral("emptyAddButton"));
    m_addButton->setIcon(QIcon(tintedSymbol(QStringLiteral("plus"), 12, Qt::white)));  // as its title
    column->addWidget(m_addButton, 0, Qt::AlignCenter);
    column->addStretch();
    connect(m_addButton, &QPushButton::clicked, this, &EmptyStateView::addRequested);
}

}  // namespace kestrune
