#pragma once

#include <QString>
#include <QStringList>

namespace kestrune::test {

// A stand-in python3: a shell script that logs each argument list (one line, arguments joined by
// "|") and passes the module check when `hasModule`; any other call runs its first argument as a
// shell script with the remaining arguments.
QString makeFakeInterpreter(const QString& path, const QString& logPath, bool hasModule);

// The logged calls, one entry per start.
QStringList interpreterCalls(const QString& logPath);

// Writes an executable shell script.
QString writeScript(const QString& path, const QString& body);

}  // namespace kestrune::test
