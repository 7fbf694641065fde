#pragma once

#include "core/AssetType.h"
#include "core/ItemStatus.h"

#include <QColor>
#include <QString>

namespace kestrune {

// A status as the badges show it: its translated name ("status.completed") and its colour.
QString displayName(ItemStatus status);
QColor statusColor(ItemStatus status);

}  // namespace kestrune
