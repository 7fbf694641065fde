#pragma once

#include <QString>

#include <ostream>

// gtest prints a QString as its text in failure messages, not as a list of UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
