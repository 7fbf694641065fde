#pragma once

#include "core/AssetType.h"
#include "core/FolderTemplate.h"

#include <QList>
#include <QString>

namespace kestrune {

// Where downloads go in a new project: the placement rules asked, for each asset type, where a
// download lands in an empty project laid out with the folder settings. A preview built from this
// shows what the queue will do, never a second set of rules.
class ExampleLayout {
public:
    static constexpr char kProjectName[] = "MyProject";

    struct Landing {
        AssetType type;
        QString folder;  // below the project's folder, "/"-separated; empty: the project folder itself
    };

    // One landing per asset type (unknown excepted), in the types' order; a type the rules cannot
    // place is left out. Planned in an empty temporary project: nothing is made.
    static QList<Landing> whereDownloadsGo(const DeployConfig& settings);
};

}  // namespace kestrune
