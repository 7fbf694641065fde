/*
 * Opens a help text in a popup under the button's control, built anew for each opening and deleted
 * when it closes. The guarded pointer to it is the only open state kept, so nothing has to be
 * reset when the popup closes by itself.
 */
#include "ui/cardkeep/CardkeepHelpButton.h"

#include "ui/common/Labels.h"
#include "ui/common/ScreenPlacement.h"
#include "ui/common/Symbols.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

CardkeepHelpButton::CardkeepHelpButton(const QString& text, QWidget* parent) : QToolButton(parent), m_text(text) {
    setObjectName(QStringLiteral("CardkeepHelpButton"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIcon(QIcon(tintedSymbol(QStringLiteral("questionmark.circle"), 12, withOpacity(palette::secondaryText(), 0.6))));
    setIconSize(QSize(12, 12));
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    connect(this, &QToolButton::clicked, this, &CardkeepHelpButton::toggle);
}

// The pointer clears itself once the popup is deleted. Visibility is tested too, because deletion
// after closing is deferred and a hidden popup can still exist for a moment.
bool CardkeepHelpButton::isPresented() const { return m_popup && m_popup->isVisible(); }

void CardkeepHelpButton::toggle() {
    if (isPresented()) {
        m_popup->close();
        return;
    }
    auto* popup = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
    popup->setObjectName(QStringLiteral("helpPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // The click that closes the popup must not reach the button again and reopen it.
    popup->setAttribute(Qt::WA_NoMouseReplay);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(12, 12, 12, 12);
    auto* label = textLabel(m_text, 12, QFont::Normal, popup);
    label->setWordWrap(true);
    // 250 less the 12 point margin on either side leaves 226 for the text.
    label->setMaximumWidth(kMaximumPopupWidth - 24);
    column->addWidget(label);
    popup->setMaximumWidth(kMaximumPopupWidth);
    // Sized before it is placed, so the placement can work with the final dimensions.
    popup->adjustSize();
    ScreenPlacement::placePopup(popup, this, 4, ScreenPlacement::Align::centre);
    m_popup = popup;
    popup->show();
}

}  // namespace kestrune
