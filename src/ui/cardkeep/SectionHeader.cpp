/*
 * Builds a heading row whose badge can change later, while the help button is decided once at
 * construction. The badge label exists even when there is nothing to show, so setBadge() only has
 * to set its text and visibility.
 */
#include "ui/cardkeep/SectionHeader.h"

#include "ui/cardkeep/CardkeepHelpButton.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kestrune {

SectionHeader::SectionHeader(const QString& title, const QString& icon, const std::optional<QString>& badge,
                             const std::optional<QString>& helpText, QWidget* parent)
    : QWidget(parent), m_title(textLabel(title, 13, QFont::DemiBold, this)), m_badge(textLabel({}, 10, QFont::Medium, this)) {
    setObjectName(QStringLiteral("SectionHeader"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* symbol = symbolLabel(icon, 12, this, palette::accent());
    symbol->setObjectName(QStringLiteral("icon"));
    row->addWidget(symbol);
    m_title->setObjectName(QStringLiteral("title"));
    row->addWidget(m_title);
    m_badge->setObjectName(QStringLiteral("badge"));
    const QColor accent = palette::accent();
    // Half the badge's height, which rounds its ends fully: the text height plus 2px of padding
    // above and below. A text 14px high gives (14 + 4) / 2 = 9.
    const int radius = (m_badge->fontMetrics().height() + 4) / 2;
    // HexArgb keeps the 15% opacity of the background; the plain name() would drop the alpha.
    m_badge->setStyleSheet(QStringLiteral("QLabel#badge { color: %1; background: %2; padding: 2px 5px; border-radius: %3px; }")
                               .arg(accent.name(), withOpacity(accent, 0.15).name(QColor::HexArgb))
                               .arg(radius));
    row->addWidget(m_badge);
    setBadge(badge);
    if (helpText) {
        m_help = new CardkeepHelpButton(*helpText, this);
        row->addWidget(m_help);
    }
}

// No value hides the badge, while an empty string still shows it, without text.
void SectionHeader::setBadge(const std::optional<QString>& badge) {
    m_badge->setText(badge.value_or(QString()));
    m_badge->setVisible(badge.has_value());
}

QString SectionHeader::title() const { return m_title->text(); }

}  // namespace kestrune
