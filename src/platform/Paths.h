#pragma once

#include <QString>
#include <QStringList>

namespace kestrune {

// The folders the program uses, all derived from HOME and the XDG variables at the time of the call.
class Paths {
public:
    // $XDG_DATA_HOME/Kestrune (the Application Support folder of the program).
    static QString applicationSupport();
    // The folder that holds the program folder ($XDG_DATA_HOME); the old product folder lives here too.
    static QString applicationSupportParent();
    static QString downloads();
    static QString documents();
    static QString home();
    // $XDG_CONFIG_HOME, and the program's folder in it.
    static QString configHome();
    static QString configFolder();
    // The program's own resources: an override, else $KESTRUNE_RESOURCES, else the installed share
    // folder, else resources/ of the source tree.
    static QString resources();
    static void setResourcesOverride(const QString& folder);
    // Where removable and network volumes are mounted (macOS's "/Volumes/").
    static QStringList mountRoots();
};

}  // namespace kestrune
