#pragma once

#include "core/AssetType.h"
#include "core/ItemStatus.h"

#include <QColor>
#include <QString>

namespace kestrune {

// How a type is shown wherever it is named: a fixed name ("Voice Over"; plain text, not a
// translation) and its symbol ("mic").
QString displayName(AssetType type);
QString iconName(AssetType type);

// A status as the badges show it: its translated name ("status.completed") and its colour.
QString displayName(ItemStatus status);
QColor statusColor(ItemStatus status);

}  // namespace kestrune
