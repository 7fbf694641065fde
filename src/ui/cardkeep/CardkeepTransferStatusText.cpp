/*
 * Turns a transfer's report and pause flag into the mark, colour and wording shown for it.
 * outcome() is the base: a transfer without a report counts as not finished, and symbol(), color()
 * and finishedLine() all branch on its answer. Nothing is kept between calls, so each answer
 * reflects the transfer as it stands at that moment.
 */
#include "ui/cardkeep/CardkeepTransferStatusText.h"

#include "cardkeep/CardkeepTransfer.h"
#include "core/Localization.h"
#include "ui/common/SystemColors.h"
#include "ui/common/Text.h"

#include <cmath>

namespace kestrune {

std::optional<CardkeepTransferOutcome> CardkeepTransferStatusText::outcome(const CardkeepTransfer& transfer) {
    if (!transfer.report()) return std::nullopt;
    return transfer.report()->outcome();
}

// The outcome is asked before the pause flag, so a finished transfer shows its end mark even if
// isPaused() still holds.
std::optional<QString> CardkeepTransferStatusText::symbol(const CardkeepTransfer& transfer) {
    if (const auto ended = outcome(transfer)) {
        switch (*ended) {
        case CardkeepTransferOutcome::verified: return QStringLiteral("checkmark.circle.fill");
        case CardkeepTransferOutcome::failed: return QStringLiteral("exclamationmark.triangle.fill");
        case CardkeepTransferOutcome::cancelled: return QStringLiteral("xmark.circle.fill");
        }
    }
    if (transfer.isPaused()) return QStringLiteral("pause.circle.fill");
    return std::nullopt;
}

// An empty optional never equals verified, so running and paused transfers are orange too, like
// failed and cancelled ones.
QColor CardkeepTransferStatusText::color(const CardkeepTransfer& transfer) {
    return outcome(transfer) == CardkeepTransferOutcome::verified ? kSystemGreen : kSystemOrange;
}

QString CardkeepTransferStatusText::finishedLine(const CardkeepTransfer& transfer) {
    const auto ended = outcome(transfer);
    // Past this guard report() is set, which the dereference below relies on.
    if (!ended) return {};
    // Counted against the files the run took on, as the row's file count is.
    const CardkeepCopyReport& report = *transfer.report();
    const QString total = QString::number(report.totalFiles);
    switch (*ended) {
    case CardkeepTransferOutcome::verified: return uiText(QStringLiteral("cardkeep.transfer.completed"));
    case CardkeepTransferOutcome::failed:
        return uiFormat(QStringLiteral("cardkeep.transfer.failed_count %lld %lld"), {QString::number(report.failCount()), total});
    // The first number is what got through, where the failed line counts what did not: 4 of 10
    // files copied before a cancel gives 4 and 10, while 3 failures of 10 give 3 and 10.
    case CardkeepTransferOutcome::cancelled:
        return uiFormat(QStringLiteral("cardkeep.transfer.cancelled_count %lld %lld"), {QString::number(report.successCount()), total});
    }
    return {};
}

QString CardkeepTransferStatusText::fileCount(const CardkeepTransfer& transfer) {
    const qint64 files = transfer.report() ? transfer.report()->totalFiles : transfer.totalCount();
    return Localization::shared().plural(QStringLiteral("cardkeep.transfer.file_count"), files);
}

QString CardkeepTransferStatusText::percent(double progress) {
    // std::clamp hands NaN through, and casting that to an integer is undefined, so a progress
    // that is not finite becomes 0 first.
    const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    // The small nudge makes up for binary rounding: 0.29 * 100 comes out just under 29 and would
    // be cut to 28. It is too small to lift 0.999, which stays at 99.
    return uiFormat(QStringLiteral("%lld%%"), {QString::number(qint64(std::trunc(clamped * 100 + 1e-9)))});
}

}  // namespace kestrune
