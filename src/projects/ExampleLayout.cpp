#include "projects/ExampleLayout.h"

#include "projects/PathResolver.h"

#include <QDir>
#include <QTemporaryDir>

namespace kestrune {

QList<ExampleLayout::Landing> ExampleLayout::whereDownloadsGo(const DeployConfig& settings) {
    QList<Landing> landings;
    QTemporaryDir scratch;
    if (!scratch.isValid()) return landings;
    const PathResolver resolver([settings] { return settings; });
    for (AssetType type : kAllAssetTypes) {
        if (type == AssetType::unknown) continue;
        // Each type into an empty project of its own, placed into as the queue's processor places:
        // what one download finds must not depend on what another made before it.
        const QString project =
            QDir::cleanPath(scratch.path() + u'/' + rawValue(type) + u'/' + QLatin1String(kProjectName));
        if (!QDir().mkpath(project)) continue;
        ProjectInfo info;
        info.name = QLatin1String(kProjectName);
        info.projectPath = project;
        info.rootPath = project;
        const auto target = resolver.resolveTarget(info, type, QString(), MusicMode::mood, std::nullopt);
        if (!target) continue;
        const QString folder = QDir::cleanPath(target->url.toLocalFile());
        landings.append({type, folder == project ? QString() : QDir(project).relativeFilePath(folder)});
    }
    return landings;
}

}  // namespace kestrune
