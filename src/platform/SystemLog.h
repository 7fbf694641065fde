#pragma once

#include <QString>

namespace kestrune {

// Diagnostic lines for the system log (syslog, under the program's name), also written to
// standard error so that a terminal or a test sees them.
class SystemLog {
public:
    // Opens the log under `ident` (the program name); lines before this go under the default ident.
    static void open(const QString& ident);
    static void write(const QString& line);
};

}  // namespace kestrune
