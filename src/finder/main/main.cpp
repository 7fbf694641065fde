#include "finder/FinderAction.h"

#include "platform/StandardStreams.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    kestrune::StandardStreams::ensureOpen();
    QCoreApplication app(argc, argv);
    kestrune::SystemLog::open(QStringLiteral("kestrune-finder-action"));
    kestrune::FinderAction::Options options;
    options.workingFolder = QDir::currentPath();
    options.programPath = QCoreApplication::applicationFilePath();
    // Tests shorten the wait for the program's answer.
    bool ok = false;
    const int timeout = qEnvironmentVariableIntValue("KESTRUNE_FINDER_ACTION_TIMEOUT_MS", &ok);
    if (ok && timeout > 0) options.callTimeoutMs = timeout;
    kestrune::FinderAction action(options);
    return action.run(app.arguments().mid(1));
}
