#include "ui/cardkeep/CardkeepCopyPreparation.h"

#include "cardkeep/CardkeepStructureBuilder.h"
#include "core/SystemErrorText.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemType.h"
#include "projects/TemplateDeployer.h"
#include "ui/common/Text.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace kestrune {

QString CardkeepStartFailure::text() const {
    switch (kind) {
    case Kind::diskGone: return uiText(QStringLiteral("cardkeep.start.destination_gone"));
    case Kind::projectFolderGone: return uiFormat(QStringLiteral("cardkeep.start.project_gone %@"), {name});
    case Kind::rootFolderGone: return uiFormat(QStringLiteral("cardkeep.start.root_gone %@"), {name});
    case Kind::notAFolder: return uiFormat(QStringLiteral("cardkeep.start.not_a_folder %@"), {name});
    case Kind::notMade: return uiFormat(QStringLiteral("cardkeep.start.not_made %@ %@"), {name, reason});
    case Kind::settingsNotSaved: return uiFormat(QStringLiteral("cardkeep.start.settings_not_saved %@ %@"), {name, reason});
    case Kind::templateRefused: return uiFormat(QStringLiteral("cardkeep.start.template_refused %@"), {reason});
    }
    return {};
}

QString CardkeepCopyPreparation::shown(const QString& path) const {
    // Named from the folder that holds the project: "Shoot B", "Shoot B/02_Footage/Video".
    const QString holder = QFileInfo(projectPath).path();
    const QString relative = QDir(holder).relativeFilePath(path);
    return relative.startsWith(QLatin1String("..")) ? path : relative;
}

std::optional<CardkeepStartFailure> CardkeepCopyPreparation::checkDestination() const {
    using Kind = CardkeepStartFailure::Kind;
    // A project folder is named as the project; the root of a new one by its whole path.
    const QString name = makeProject ? destination : shown(destination);
    const std::optional<std::uint64_t> device = FileSystem::deviceOf(destination);
    if (device) {
        if (device != plannedDevice) return CardkeepStartFailure{Kind::diskGone, {}, {}};
        if (QFileInfo(destination).isDir()) return std::nullopt;
        return CardkeepStartFailure{Kind::notAFolder, name, {}};
    }
    // Gone from where it was: its disk is still there when the nearest folder above it is on it.
    QString above = QFileInfo(destination).path();
    while (!QFileInfo::exists(above) && above != QFileInfo(above).path()) above = QFileInfo(above).path();
    if (!plannedDevice || FileSystem::deviceOf(above) != plannedDevice) return CardkeepStartFailure{Kind::diskGone, {}, {}};
    return CardkeepStartFailure{makeProject ? Kind::rootFolderGone : Kind::projectFolderGone, name, {}};
}

std::optional<CardkeepStartFailure> CardkeepCopyPreparation::run() const {
    using Kind = CardkeepStartFailure::Kind;
    if (planned)
        if (auto failure = checkDestination()) return failure;
    if (makeProject) {
        // The whole template is held to the root's disk before the project folder is made for it.
        if (const auto refused = TemplateDeployer::checkTemplate(deploy, FileSystemType::of(destination)))
            return CardkeepStartFailure{Kind::templateRefused, {}, refused->detail};
        // A new project folder only directly inside its existing root.
        const int error = QDir::cleanPath(QFileInfo(projectPath).path()) == destination
                              ? FileSystem::makePathBelow(destination, projectPath) : EINVAL;
        if (error) return CardkeepStartFailure{Kind::notMade, shown(projectPath), systemErrorText(error)};
        if (const auto deployed = TemplateDeployer::deploy(projectPath, deploy); !deployed) {
            const DeployError& failure = deployed.error();
            switch (failure.kind) {
            case DeployError::Kind::invalidTargetDirectory:
                return CardkeepStartFailure{Kind::notAFolder, shown(projectPath), {}};
            case DeployError::Kind::notAFolder: return CardkeepStartFailure{Kind::notAFolder, shown(failure.detail), {}};
            case DeployError::Kind::fileSystem:
                return CardkeepStartFailure{Kind::notMade, shown(failure.path), systemErrorText(failure.errorCode)};
            case DeployError::Kind::invalidFolderName:
                return CardkeepStartFailure{Kind::templateRefused, {}, failure.detail};
            }
        }
    }
    if (const auto saved = projectConfig.save(projectPath); !saved)
        return CardkeepStartFailure{Kind::settingsNotSaved, shown(projectPath), saved.error().reasonText()};
    if (const auto created =
            CardkeepStructureBuilder::shared().createFolderStructure(projectPath, mappings, skipDuplicates, emptyFolders);
        !created)
        return CardkeepStartFailure{Kind::notMade, shown(created.error().path), created.error().reasonText()};
    return std::nullopt;
}

}  // namespace kestrune
