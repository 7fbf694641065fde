#pragma once

#include <QString>

#include <optional>

namespace kestrune {

// A system error number as the user reads it, in the interface language: the string table's text
// for every error the program's file, disk and network work can meet, else a general text with
// the number. The C library's own words never reach the screen; for an error without a text of
// its own they go to the log.
QString systemErrorText(int error);

// The error number whose C library description is `description` (as strerror gives it), if any.
std::optional<int> systemErrorOfDescription(const QString& description);

}  // namespace kestrune
