#include "finder/FinderAction.h"

#include "platform/StandardStreams.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <unistd.h>

int main(int argc, char* argv[]) {
    kestrune::StandardStreams::ensureOpen();
    QCoreApplication app(argc, argv);
    kestrune::SystemLog::open(QStringLiteral("kestrune-finder-action"));
    kestrune::FinderAction::Options options;
    // The working folder and the arguments as bytes: QString would turn a name that is not UTF-8
    // into another one.
    char* workingFolder = ::getcwd(nullptr, 0);
    options.workingFolder = workingFolder ? QByteArray(workingFolder) : QFile::encodeName(QDir::currentPath());
    std::free(workingFolder);
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QByteArray(argv[i]));
    options.programPath = QCoreApplication::applicationFilePath();
    // Tests shorten the wait for the program's answer.
    bool ok = false;
    const int timeout = qEnvironmentVariableIntValue("KESTRUNE_FINDER_ACTION_TIMEOUT_MS", &ok);
    if (ok && timeout > 0) options.callTimeoutMs = timeout;
    kestrune::FinderAction action(options);
    return action.run(arguments);
}
