#pragma once

#include "core/ItemStatus.h"

#include <QLabel>

namespace kestrune {

// A record's status as a small capsule in the status colour.
class HistoryStatusBadge : public QLabel {
    Q_OBJECT
public:
    explicit HistoryStatusBadge(ItemStatus status, QWidget* parent = nullptr);
    ItemStatus status() const { return m_status; }

private:
    ItemStatus m_status;
};

}  // namespace kestrune
