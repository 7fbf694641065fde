/*
 * Draws a status as a rounded label whose text and fill are both derived from the one status
 * colour.
 */
#include "ui/queue/HistoryStatusBadge.h"

#include "ui/common/AssetTypeText.h"

namespace kestrune {

HistoryStatusBadge::HistoryStatusBadge(ItemStatus status, QWidget* parent)
    : QLabel(displayName(status), parent), m_status(status) {
    const QColor colour = statusColor(status);
    QColor fill = colour;
    fill.setAlphaF(0.15);
    // The fill is written with its alpha, since the plain name() form would drop the 15 percent
    // and paint it solid.
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; padding: 1px 5px; "
                                 "font-size: 9px; font-weight: 500; }")
                      .arg(colour.name(), fill.name(QColor::HexArgb)));
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

}  // namespace kestrune
