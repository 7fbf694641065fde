#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace kestrune {

class CardkeepTransfer;

// What a transfer's row and chip say about its state, in one place.
struct CardkeepTransferStatusText {
    // The status mark: none for a transfer that runs (or has not started).
    static std::optional<QString> symbol(const CardkeepTransfer& transfer);
    static QColor color(const CardkeepTransfer& transfer);
    // A finished transfer: "completed", or how many of its files failed.
    static QString finishedLine(const CardkeepTransfer& transfer);
    static bool hasFailures(const CardkeepTransfer& transfer);
    // The chip's percentage: whole percents, cut toward zero.
    static QString percent(double progress);
};

}  // namespace kestrune
