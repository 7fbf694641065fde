/*
 * Maps a recognised camera maker to a symbol and a name and shows them on a tinted capsule. The
 * mapping in look stands apart from the widget, so it can be used without building a badge; create
 * goes through it and builds a widget only when there is something to show.
 */
#include "ui/cardkeep/CardkeepBrandBadge.h"

#include "ui/common/Labels.h"
#include "ui/common/Capsule.h"
#include "ui/common/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kestrune {

std::optional<CardkeepBrandBadge::Look> CardkeepBrandBadge::look(CardkeepCameraBrand brand) {
    QString symbol;
    switch (brand) {
    case CardkeepCameraBrand::sony:
    case CardkeepCameraBrand::canon:
    case CardkeepCameraBrand::panasonic: symbol = QStringLiteral("video.fill"); break;
    case CardkeepCameraBrand::blackmagic:
    case CardkeepCameraBrand::red:
    case CardkeepCameraBrand::arri: symbol = QStringLiteral("film"); break;
    case CardkeepCameraBrand::dji: symbol = QStringLiteral("airplane"); break;
    case CardkeepCameraBrand::gopro: symbol = QStringLiteral("camera.fill"); break;
    case CardkeepCameraBrand::unknown: return std::nullopt;
    }
    // The switch has no default, so a brand without a case of its own would arrive here with an
    // empty symbol.
    return Look{rawValue(brand), symbol};
}

// Callers have to expect a null pointer, since a brand without a look gets no widget.
CardkeepBrandBadge* CardkeepBrandBadge::create(CardkeepCameraBrand brand, QWidget* parent) {
    const std::optional<Look> brandLook = look(brand);
    return brandLook ? new CardkeepBrandBadge(*brandLook, parent) : nullptr;
}

CardkeepBrandBadge::CardkeepBrandBadge(Look look, QWidget* parent) : QWidget(parent), m_look(std::move(look)) {
    setObjectName(QStringLiteral("CardkeepBrandBadge"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);
    row->addWidget(symbolLabel(m_look.symbol, 11, this, palette::accent()));
    row->addWidget(textLabel(m_look.name, 11, QFont::Medium, this, palette::accent()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The capsule lies behind the two labels, because child widgets are drawn after their parent.
void CardkeepBrandBadge::paintEvent(QPaintEvent*) {
    fillCapsule(this, withOpacity(palette::accent(), 0.15));
}

}  // namespace kestrune
