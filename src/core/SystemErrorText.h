#pragma once

#include <QString>

#include <optional>

namespace kestrune {

// A system error number as the user reads it: the string table's text for the common errors of
// disks and files in the interface language, else the C library's own description.
QString systemErrorText(int error);

// The error number whose C library description is `description` (as strerror gives it), if any.
std::optional<int> systemErrorOfDescription(const QString& description);

}  // namespace kestrune
