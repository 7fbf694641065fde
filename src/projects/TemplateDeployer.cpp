#include "projects/TemplateDeployer.h"

#include "core/PathChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kestrune {

namespace {

using Count = Result<int, DeployError>;

enum class Presence { absent, folder, other };

Presence presenceAt(const QString& path) {
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return Presence::absent;
    // A link to a folder is that folder; a dangling link or a file is in the way.
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)) return Presence::folder;
    return Presence::other;
}

DeployError inTheWay(const QString& path) { return {DeployError::Kind::notAFolder, path}; }

// Template names come from a scanned folder tree or an edited settings file: each must be one
// plain component, so nothing lands outside the target.
std::optional<DeployError> checkNames(const FolderNode& node) {
    for (const FolderNode& child : node.children) {
        const auto name = PathChecks::component(child.name);
        if (!name.ok()) return DeployError{DeployError::Kind::invalidFolderName, name.error().message()};
        if (auto error = checkNames(child)) return error;
    }
    return std::nullopt;
}

QString childPath(const QString& parent, const FolderNode& child) { return parent + '/' + child.name.trimmed(); }

// The first template path taken by something that is not a folder; below a missing folder
// nothing can be in the way.
std::optional<DeployError> findObstacle(const FolderNode& node, const QString& parent) {
    for (const FolderNode& child : node.children) {
        const QString path = childPath(parent, child);
        switch (presenceAt(path)) {
        case Presence::absent: break;
        case Presence::other: return inTheWay(path);
        case Presence::folder:
            if (auto obstacle = findObstacle(child, path)) return obstacle;
            break;
        }
    }
    return std::nullopt;
}

// Creates the folder when nothing is there; true when it was created by this call.
Result<bool, DeployError> createIfAbsent(const QString& path) {
    switch (presenceAt(path)) {
    case Presence::folder: return false;
    case Presence::other: return Result<bool, DeployError>::failure(inTheWay(path));
    case Presence::absent: break;
    }
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) return true;
    if (errno == EEXIST) {
        // Made meanwhile by someone else: fine when it is a folder.
        if (presenceAt(path) == Presence::folder) return false;
        return Result<bool, DeployError>::failure(inTheWay(path));
    }
    const int error = errno;
    return Result<bool, DeployError>::failure(
        {DeployError::Kind::fileSystem, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))), path,
         error});
}

Count createTree(const FolderNode& node, const QString& parent) {
    int created = 0;
    for (const FolderNode& child : node.children) {
        const QString path = childPath(parent, child);
        const auto made = createIfAbsent(path);
        if (!made.ok()) return Count::failure(made.error());
        created += *made ? 1 : 0;
        const Count below = createTree(child, path);
        if (!below.ok()) return below;
        created += *below;
    }
    return created;
}

FolderNode standardTree() {
    FolderNode root;
    for (const TemplateDeployer::StandardEntry& entry : TemplateDeployer::standardTemplate()) {
        FolderNode folder;
        folder.name = entry.name;
        for (const QString& name : entry.children) {
            FolderNode child;
            child.name = name;
            folder.children.push_back(child);
        }
        root.children.push_back(folder);
    }
    return root;
}

}  // namespace

QString DeployError::description() const {
    switch (kind) {
    case Kind::invalidTargetDirectory: return QStringLiteral("Target directory is not valid or does not exist");
    case Kind::invalidFolderName: return QStringLiteral("Invalid folder name in the template: %1").arg(detail);
    case Kind::fileSystem: return QStringLiteral("Could not create folder %1").arg(detail);
    case Kind::notAFolder: return QStringLiteral("%1 is in the way: it is not a folder").arg(detail);
    }
    return {};
}

const QList<TemplateDeployer::StandardEntry>& TemplateDeployer::standardTemplate() {
    static const QList<StandardEntry> entries = {
        {"01_Adobe", {}},    {"02_Footage", {}},      {"03_Audio", {}},   {"04_Graphics", {}},
        {"05_Subs", {}},     {"98_Documents", {}},    {"99_Exports", {}},
    };
    return entries;
}

Result<int, DeployError> TemplateDeployer::deploy(const QString& target, const DeployConfig& config) {
    // A relative path would resolve against whatever folder the program runs in.
    if (target.isEmpty() || !QDir::isAbsolutePath(target) || !QFileInfo(target).isDir()) {
        return Count::failure({DeployError::Kind::invalidTargetDirectory, target});
    }
    const QString folder = QDir::cleanPath(target);
    switch (config.folderStructurePreset) {
    case FolderStructurePreset::flat: return 0;
    case FolderStructurePreset::custom:
        if (config.customFolderTemplate) {
            if (auto error = checkNames(config.customFolderTemplate->folderTree)) return Count::failure(*error);
            return deployTree(folder, config.customFolderTemplate->folderTree);
        }
        break;
    case FolderStructurePreset::standard: break;
    }
    return deployTree(folder, standardTree());
}

Result<int, DeployError> TemplateDeployer::deployTree(const QString& target, const FolderNode& tree) {
    const QString parent = target == "/" ? QString() : target;
    if (auto obstacle = findObstacle(tree, parent)) return Count::failure(*obstacle);
    return createTree(tree, parent);
}

}  // namespace kestrune
