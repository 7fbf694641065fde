/*
 * Points Qt, the runtime folder and the home at throwaway places before the application object
 * exists, and picks the folder for screenshots.
 */
#include "support/TestEnvironment.h"

#include "support/TempHome.h"

#include <QDir>
#include <QTemporaryDir>

namespace kestrune::test {

void prepareProcessEnvironment() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static, so that the folder lasts until the process exits; a plain local would be deleted on
    // return while XDG_RUNTIME_DIR still named it.
    static QTemporaryDir runtime(QDir::tempPath() + "/kestrune-runtime-XXXXXX");
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    static TempHome processHome;
}

QString screensFolder() {
    QString build = qEnvironmentVariable("KESTRUNE_BUILD_DIR");
    if (build.isEmpty()) build = QDir::currentPath();
    const QString folder = build + "/screens";
    QDir().mkpath(folder);
    return folder;
}

}  // namespace kestrune::test
