/*
 * Lays out a tag as a label and a small remove button in one row and paints the capsule behind
 * them. A click only leaves the chip as removeRequested; nothing here hides or deletes it, so
 * whoever shows the chip must act on the signal.
 */
#include "ui/common/TagChip.h"

#include "ui/common/Labels.h"
#include "ui/common/Capsule.h"
#include "ui/common/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kestrune {

TagChip::TagChip(const QString& text, QWidget* parent)
    : QWidget(parent),
      m_text(text),
      m_label(textLabel(text, 11, QFont::Medium, this, palette::accent())),
      m_remove(new QToolButton(this)) {
    setObjectName(QStringLiteral("TagChip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(3);
    m_remove->setObjectName(QStringLiteral("removeTag"));
    m_remove->setAutoRaise(true);
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    m_remove->setIcon(QIcon(tintedSymbol(QStringLiteral("xmark.circle.fill"), 10, palette::secondaryText())));
    m_remove->setIconSize(QSize(10, 10));
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addWidget(m_remove, 0, Qt::AlignVCenter);
    // Fixed in both directions holds the chip at its size hint, so a wider row cannot stretch the
    // capsule.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_remove, &QToolButton::clicked, this, &TagChip::removeRequested);
}

// Child widgets paint after their parent, so the label and button land on top of this fill.
void TagChip::paintEvent(QPaintEvent*) {
    fillCapsule(this, withOpacity(palette::accent(), 0.15));
}

}  // namespace kestrune
