/*
 * Builds the shell scripts that take the place of Python in the local model tests, and reads back
 * the log they leave. Each start appends one line, so tests can check which calls were made and in
 * what order.
 */
#include "LocalModelFixture.h"

#include "support/TempHome.h"

#include <QFile>

namespace kestrune::test {

QString writeScript(const QString& path, const QString& body) {
    writeFile(path, ("#!/bin/sh\n" + body).toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString makeFakeInterpreter(const QString& path, const QString& logPath, bool hasModule) {
    // Logging comes first, so module checks are recorded too. A "-c" call exits with 0 or 1 and
    // never reaches the exec line.
    return writeScript(path, QStringLiteral("log=\"%1\"\n"
                                            "line=\"\"; for a in \"$@\"; do line=\"$line$a|\"; done\n"
                                            "printf '%s\\n' \"$line\" >> \"$log\"\n"
                                            "if [ \"$1\" = \"-c\" ]; then exit %2; fi\n"
                                            "exec /bin/sh \"$@\"\n")
                                 .arg(logPath)
                                 .arg(hasModule ? 0 : 1));
}

QStringList interpreterCalls(const QString& logPath) {
    QStringList calls;
    for (const QString& line : QString::fromUtf8(readFile(logPath)).split('\n', Qt::SkipEmptyParts)) {
        QString call = line;
        // The script puts "|" after every argument, so the last one is dropped.
        if (call.endsWith('|')) call.chop(1);
        calls << call;
    }
    return calls;
}

}  // namespace kestrune::test
