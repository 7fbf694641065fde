#pragma once

#include "core/AssetType.h"
#include "core/FolderTemplate.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrune {

// Where downloads go in a new project: the project laid out as the folder settings lay out a new
// project (the standard structure's folders, a custom template's tree, nothing when flat), then
// the placement rules asked, for each asset type, where a download lands in it. A preview built
// from this shows what the queue will do, never a second set of rules.
class ExampleLayout {
public:
    static constexpr char kProjectName[] = "MyProject";

    struct Landing {
        AssetType type;
        QString folder;  // below the project's folder, "/"-separated; empty: the project folder itself
    };

    struct Example {
        QStringList folders;     // what the new project holds before any download, "/"-separated, sorted
        QList<Landing> landings;  // one per asset type (unknown excepted), in the types' order
    };

    // Planned in a temporary project: a type the rules cannot place is left out of the landings.
    static Example newProject(const DeployConfig& settings);
    static QList<Landing> whereDownloadsGo(const DeployConfig& settings) { return newProject(settings).landings; }
};

}  // namespace kestrune
