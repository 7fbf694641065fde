/*
 * Lays out a wizard step as three stacked parts: a navigation bar, a scroll area and a footer with
 * one button. Users of the frame add their widgets to column(), with content() as the parent, and
 * connect to button() themselves. Back is passed on as backClicked().
 */
#include "ui/cardkeep/CardkeepStepFrame.h"

#include "ui/cardkeep/CardkeepNavBar.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrune {

CardkeepStepFrame::CardkeepStepFrame(const QString& title, const QString& buttonTitle, int padding, int spacing,
                                     int footerPadding, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* navBar = new CardkeepNavBar(title, true, this);
    connect(navBar, &CardkeepNavBar::onBack, this, &CardkeepStepFrame::backClicked);
    outer->addWidget(navBar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // There is no sideways scrolling, so the step's widgets have to wrap or elide to fit the
    // width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(scroll);
    m_content->setObjectName(QStringLiteral("stepContent"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(spacing);
    scroll->setWidget(m_content);
    // The stretch gives the scroll area the spare height, which keeps the footer at the bottom and
    // outside the scrolled part.
    outer->addWidget(scroll, 1);

    auto* footer = new QWidget(this);
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(footerPadding, footerPadding, footerPadding, footerPadding);
    m_button = new QPushButton(buttonTitle, footer);
    m_button->setObjectName(QStringLiteral("stepButton"));
    m_button->setDefault(true);
    m_button->setCursor(Qt::PointingHandCursor);
    QFont font = m_button->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    m_button->setFont(font);
    const QColor accent = palette::accent();
    // The style sheet replaces the native look, so the disabled state needs its own rule or it
    // would look just like the enabled one. Its two colours are translucent and are written as
    // HexArgb to keep their alpha.
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                           " padding: 7px 12px; }"
                                           "QPushButton:disabled { background: %2; color: %3; }")
                                .arg(accent.name(), withOpacity(accent, 0.35).name(QColor::HexArgb),
                                     withOpacity(Qt::white, 0.8).name(QColor::HexArgb)));
    footerColumn->addWidget(m_button);
    outer->addWidget(footer);
}

}  // namespace kestrune
