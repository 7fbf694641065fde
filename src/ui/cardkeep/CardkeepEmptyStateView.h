#pragma once

#include <QWidget>

namespace kestrune {

// Shown while no card is mounted: a drive symbol and an invitation to connect one.
class CardkeepEmptyStateView : public QWidget {
    Q_OBJECT
public:
    explicit CardkeepEmptyStateView(QWidget* parent = nullptr);
};

}  // namespace kestrune
