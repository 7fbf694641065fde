#pragma once

#include "core/ItemStatus.h"

#include <QLabel>

#include <optional>

namespace kestrune {

// The small coloured capsule naming an item's status; a failed item's reason is its tooltip.
class StatusBadge : public QLabel {
    Q_OBJECT
public:
    explicit StatusBadge(QWidget* parent = nullptr);
    void setStatus(ItemStatus status, const std::optional<QString>& failureReason);
};

}  // namespace kestrune
