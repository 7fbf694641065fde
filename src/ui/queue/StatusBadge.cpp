#include "ui/queue/StatusBadge.h"

#include "ui/common/AssetTypeText.h"

namespace kestrune {

StatusBadge::StatusBadge(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("statusBadge"));
    QFont caption = font();
    caption.setPixelSize(10);
    caption.setWeight(QFont::Medium);
    setFont(caption);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusBadge::setStatus(ItemStatus status, const std::optional<QString>& failureReason) {
    const QColor tint = statusColor(status);
    QColor fill = tint;
    fill.setAlphaF(0.2f);
    setText(displayName(status));
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; padding: 1px 6px; }")
                      .arg(tint.name(), fill.name(QColor::HexArgb)));
    // Only a failed item explains itself; a reason left over from an earlier attempt is not shown.
    setToolTip(status == ItemStatus::failed ? failureReason.value_or(QString()) : QString());
}

}  // namespace kestrune
