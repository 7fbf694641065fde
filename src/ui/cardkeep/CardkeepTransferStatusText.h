#pragma once

#include "cardkeep/CardkeepCopyRecords.h"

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
    // A finished transfer: "completed", how many of its files failed, or that it was cancelled.
    static QString finishedLine(const CardkeepTransfer& transfer);
    // The files the run took on: the base of the finished line's counts.
    static QString fileCount(const CardkeepTransfer& transfer);
    // None while it has no report.
    static std::optional<CardkeepTransferOutcome> outcome(const CardkeepTransfer& transfer);
    // The chip's percentage: whole percents, cut toward zero.
    static QString percent(double progress);
};

}  // namespace kestrune
