#include "ui/cardkeep/CardkeepTransferStatusText.h"

#include "cardkeep/CardkeepTransfer.h"
#include "ui/common/SystemColors.h"
#include "ui/common/Text.h"

#include <cmath>

namespace kestrune {

bool CardkeepTransferStatusText::hasFailures(const CardkeepTransfer& transfer) {
    return transfer.report() && transfer.report()->failCount() > 0;
}

std::optional<QString> CardkeepTransferStatusText::symbol(const CardkeepTransfer& transfer) {
    if (transfer.report())
        return hasFailures(transfer) ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.circle.fill");
    if (transfer.isPaused()) return QStringLiteral("pause.circle.fill");
    return std::nullopt;
}

QColor CardkeepTransferStatusText::color(const CardkeepTransfer& transfer) {
    return transfer.report() && !hasFailures(transfer) ? kSystemGreen : kSystemOrange;
}

QString CardkeepTransferStatusText::finishedLine(const CardkeepTransfer& transfer) {
    if (!transfer.report()) return {};
    // A finished transfer with failures never reads as a plain success.
    if (hasFailures(transfer))
        return uiFormat(QStringLiteral("cardkeep.transfer.failed_count %lld %lld"),
                        {QString::number(transfer.report()->failCount()), QString::number(transfer.report()->totalFiles)});
    return uiText(QStringLiteral("cardkeep.transfer.completed"));
}

QString CardkeepTransferStatusText::percent(double progress) {
    const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    return uiFormat(QStringLiteral("%lld%%"), {QString::number(qint64(std::trunc(clamped * 100 + 1e-9)))});
}

}  // namespace kestrune
