#include "ui/cardkeep/CardkeepCopyPreparation.h"

#include "cardkeep/CardkeepStructureBuilder.h"
#include "core/SystemErrorText.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemType.h"
#include "projects/TemplateDeployer.h"
#include "ui/common/Text.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace kestrune {

QString CardkeepStartFailure::text() const {
    switch (kind) {
    case Kind::diskGone: return uiText(QStringLiteral("cardkeep.start.destination_gone"));
    case Kind::diskSwapped: return uiText(QStringLiteral("cardkeep.start.destination_swapped"));
    case Kind::projectFolderGone: return uiFormat(QStringLiteral("cardkeep.start.project_gone %@"), {name});
    case Kind::rootFolderGone: return uiFormat(QStringLiteral("cardkeep.start.root_gone %@"), {name});
    case Kind::projectFolderAppeared: return uiFormat(QStringLiteral("cardkeep.start.project_appeared %@"), {name});
    case Kind::notAFolder: return uiFormat(QStringLiteral("cardkeep.start.not_a_folder %@"), {name});
    case Kind::notMade: return uiFormat(QStringLiteral("cardkeep.start.not_made %@ %@"), {name, reason});
    case Kind::settingsChanged: return uiFormat(QStringLiteral("cardkeep.start.settings_changed %@"), {name});
    case Kind::settingsNotSaved: return uiFormat(QStringLiteral("cardkeep.start.settings_not_saved %@ %@"), {name, reason});
    case Kind::templateRefused: return uiFormat(QStringLiteral("cardkeep.start.template_refused %@"), {reason});
    }
    return {};
}

bool CardkeepStartRecord::madeFolder(const FileStatus& folder) const {
    std::lock_guard lock(m_mutex);
    const auto same = [&folder](const FileStatus& made) { return made.device == folder.device && made.inode == folder.inode; };
    return folder.kind == FileKind::directory && std::any_of(m_folders.begin(), m_folders.end(), same);
}

void CardkeepStartRecord::noteFolder(const FileStatus& folder) {
    std::lock_guard lock(m_mutex);
    m_folders.append(folder);
}

std::optional<CardkeepProjectConfig::Seen> CardkeepStartRecord::settingsWritten(const QString& projectPath) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_settings.constFind(projectPath);
    return it == m_settings.constEnd() ? std::nullopt : std::optional(*it);
}

void CardkeepStartRecord::noteSettings(const QString& projectPath, const CardkeepProjectConfig::Seen& written) {
    std::lock_guard lock(m_mutex);
    m_settings.insert(projectPath, written);
}

void CardkeepStartRecord::forgetSettings() {
    std::lock_guard lock(m_mutex);
    m_settings.clear();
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
    // The planned disk is not there: another one mounted where it was (or it was mounted again, a
    // new mount all the same), or nothing but the folder it was mounted on.
    const auto notThePlannedDisk = [this] {
        const bool swapped = !plannedMountPoint.isEmpty() && FileSystemType::mountPointOf(destination) == plannedMountPoint;
        return CardkeepStartFailure{swapped ? Kind::diskSwapped : Kind::diskGone, {}, {}};
    };
    const std::optional<std::uint64_t> device = FileSystem::deviceOf(destination);
    if (device) {
        if (device != plannedDevice) return notThePlannedDisk();
        if (QFileInfo(destination).isDir()) return std::nullopt;
        return CardkeepStartFailure{Kind::notAFolder, name, {}};
    }
    // Gone from where it was: its disk is still there when the nearest folder above it is on it.
    QString above = QFileInfo(destination).path();
    while (!QFileInfo::exists(above) && above != QFileInfo(above).path()) above = QFileInfo(above).path();
    if (!plannedDevice || FileSystem::deviceOf(above) != plannedDevice) return notThePlannedDisk();
    return CardkeepStartFailure{makeProject ? Kind::rootFolderGone : Kind::projectFolderGone, name, {}};
}

std::optional<CardkeepStartFailure> CardkeepCopyPreparation::makeProjectFolder() const {
    using Kind = CardkeepStartFailure::Kind;
    // A new project folder only directly inside its existing root, and only one this start made:
    // a folder of that name that appeared since it was chosen (a colleague's project on a shared
    // disk) is not this project's to fill.
    const int error = QDir::cleanPath(QFileInfo(projectPath).path()) == destination
                          ? FileSystem::makePathBelow(destination, projectPath, true) : EINVAL;
    const FileStatus there = FileSystem::status(projectPath);
    if (error == EEXIST && !record->madeFolder(there))
        return CardkeepStartFailure{QFileInfo(projectPath).isDir() ? Kind::projectFolderAppeared : Kind::notAFolder,
                                    shown(projectPath), {}};
    if (error && error != EEXIST) return CardkeepStartFailure{Kind::notMade, shown(projectPath), systemErrorText(error)};
    record->noteFolder(there);
    return std::nullopt;
}

std::optional<CardkeepStartFailure> CardkeepCopyPreparation::run() const {
    using Kind = CardkeepStartFailure::Kind;
    if (planned)
        if (auto failure = checkDestination()) return failure;
    if (makeProject) {
        // The whole template is held to the root's disk before the project folder is made for it.
        if (const auto refused = TemplateDeployer::checkTemplate(deploy, FileSystemType::of(destination)))
            return CardkeepStartFailure{Kind::templateRefused, {}, refused->detail};
        if (auto failure = makeProjectFolder()) return failure;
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
    // Written only over what the wizard read (or an earlier try wrote): settings made or changed
    // since by someone else stay as they are.
    CardkeepProjectConfig::Seen written;
    const CardkeepProjectConfig::Seen seen = record->settingsWritten(projectPath).value_or(settingsSeen);
    if (const auto saved = projectConfig.save(projectPath, seen, &written); !saved) {
        if (saved.error().errorCode == EEXIST) return CardkeepStartFailure{Kind::settingsChanged, shown(projectPath), {}};
        return CardkeepStartFailure{Kind::settingsNotSaved, shown(projectPath), saved.error().reasonText()};
    }
    record->noteSettings(projectPath, written);
    if (const auto created =
            CardkeepStructureBuilder::shared().createFolderStructure(projectPath, mappings, skipDuplicates, emptyFolders);
        !created)
        return CardkeepStartFailure{Kind::notMade, shown(created.error().path), created.error().reasonText()};
    return std::nullopt;
}

}  // namespace kestrune
