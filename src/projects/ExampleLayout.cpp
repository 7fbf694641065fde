#include "projects/ExampleLayout.h"

#include "projects/PathResolver.h"

#include <QDir>
#include <QTemporaryDir>

namespace kestrune {

QList<ExampleLayout::Landing> ExampleLayout::whereDownloadsGo(const DeployConfig& settings) {
    QList<Landing> landings;
    // An empty project that exists, so the rules see what a new project holds: nothing.
    QTemporaryDir scratch;
    if (!scratch.isValid()) return landings;
    const QString project = QDir::cleanPath(scratch.path() + u'/' + QLatin1String(kProjectName));
    if (!QDir().mkpath(project)) return landings;
    const PathResolver resolver([settings] { return settings; });
    PlacementRequest request;
    request.project.name = QLatin1String(kProjectName);
    request.project.projectPath = project;
    request.project.rootPath = project;
    for (AssetType type : kAllAssetTypes) {
        if (type == AssetType::unknown) continue;
        request.assetType = type;
        // The queue's own decision, planned: nothing is made, so one empty project serves every type.
        const auto decision = resolver.decideDestination(request, PlacementMode::plan);
        if (!decision) continue;
        const QString folder = QDir::cleanPath(decision->folder);
        landings.append({type, folder == project ? QString() : QDir(project).relativeFilePath(folder)});
    }
    return landings;
}

}  // namespace kestrune
