/*
 * Lays out a title with an optional back button before it, whose clicks are passed on to onBack.
 * The title's text lives only in its label, which setTitle writes and title reads.
 */
#include "ui/cardkeep/CardkeepNavBar.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kestrune {

CardkeepNavBar::CardkeepNavBar(const QString& title, bool hasBack, QWidget* parent)
    : QWidget(parent), m_title(textLabel(title, 14, QFont::DemiBold, this)) {
    setObjectName(QStringLiteral("CardkeepNavBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    // Without a back button nothing is reserved for it, and the title moves to the left margin.
    if (hasBack) {
        m_back = new QToolButton(this);
        m_back->setObjectName(QStringLiteral("backButton"));
        m_back->setAutoRaise(true);
        m_back->setCursor(Qt::PointingHandCursor);
        m_back->setIcon(QIcon(tintedSymbol(QStringLiteral("chevron.left"), 12, palette::accent())));
        m_back->setIconSize(QSize(12, 12));
        connect(m_back, &QToolButton::clicked, this, &CardkeepNavBar::onBack);
        row->addWidget(m_back);
    }
    m_title->setObjectName(QStringLiteral("title"));
    row->addWidget(m_title);
    // The stretch takes up the spare width, which keeps the button and title together at the left.
    row->addStretch();
}

void CardkeepNavBar::setTitle(const QString& title) { m_title->setText(title); }

QString CardkeepNavBar::title() const { return m_title->text(); }

}  // namespace kestrune
