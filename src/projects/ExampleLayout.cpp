#include "projects/ExampleLayout.h"

#include "projects/PathResolver.h"
#include "projects/TemplateDeployer.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

namespace kestrune {

ExampleLayout::Example ExampleLayout::newProject(const DeployConfig& settings) {
    Example example;
    QTemporaryDir scratch;
    if (!scratch.isValid()) return example;
    const QString project = QDir::cleanPath(scratch.path() + u'/' + QLatin1String(kProjectName));
    if (!QDir().mkpath(project)) return example;
    // Laid out as a new project is: the rules then see the folders the structure gives.
    if (!TemplateDeployer::deploy(project, settings)) return example;
    QDirIterator folders(project, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (folders.hasNext()) example.folders.append(QDir(project).relativeFilePath(folders.next()));
    example.folders.sort();

    const PathResolver resolver([settings] { return settings; });
    PlacementRequest request;
    request.project.name = QLatin1String(kProjectName);
    request.project.projectPath = project;
    request.project.rootPath = project;
    for (AssetType type : kAllAssetTypes) {
        if (type == AssetType::unknown) continue;
        request.assetType = type;
        // The queue's own decision, planned: nothing is made, so one project serves every type.
        const auto decision = resolver.decideDestination(request, PlacementMode::plan);
        if (!decision) continue;
        const QString folder = QDir::cleanPath(decision->folder);
        example.landings.append({type, folder == project ? QString() : QDir(project).relativeFilePath(folder)});
    }
    return example;
}

}  // namespace kestrune
