#pragma once

#include "core/PathChecks.h"

#include <QString>

#include <optional>

namespace kestrune {

// Why a typed name cannot name a folder (a project, a bin, a person) on the destination's disk, in
// the interface language; nothing when it can, or when it is blank (a blank field is simply not
// taken). The same check the planner makes, so a name taken here is never refused when the copy is
// planned.
std::optional<QString> folderNameRefusal(const QString& trimmedName, FileSystemKind destination);

// The reason of a refusal the planner or a check gave, in the interface language.
QString refusalReason(const PathCheckError& error);

}  // namespace kestrune
