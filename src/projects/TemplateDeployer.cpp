#include "projects/TemplateDeployer.h"

#include "core/PathChecks.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrune {

namespace {

using Count = Result<int, DeployError>;

// Paths are bytes here: the target may have a name no QString keeps. Shown decoded.
QString shown(const QByteArray& path) { return QFile::decodeName(path); }

enum class Presence { absent, folder, other };

Presence presenceAt(const QByteArray& path) {
    struct stat info;
    if (::lstat(path.constData(), &info) != 0) return Presence::absent;
    // A link to a folder is that folder; a dangling link or a file is in the way.
    if (::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)) return Presence::folder;
    return Presence::other;
}

DeployError inTheWay(const QByteArray& path) { return {DeployError::Kind::notAFolder, shown(path)}; }

// Template names come from a scanned folder tree or an edited settings file: each must be one
// plain component that the target's disk can hold, so nothing lands outside the target and the
// layout never stops halfway at a name the disk refuses.
std::optional<DeployError> checkNames(const FolderNode& node, FileSystemKind disk) {
    for (const FolderNode& child : node.children) {
        const auto name = PathChecks::component(child.name, disk);
        if (!name.ok()) return DeployError{DeployError::Kind::invalidFolderName, name.error().message()};
        if (auto error = checkNames(child, disk)) return error;
    }
    return std::nullopt;
}

QByteArray childPath(const QByteArray& parent, const FolderNode& child) {
    return parent + '/' + QFile::encodeName(child.name.trimmed());
}

// The first template path taken by something that is not a folder; below a missing folder
// nothing can be in the way.
std::optional<DeployError> findObstacle(const FolderNode& node, const QByteArray& parent) {
    for (const FolderNode& child : node.children) {
        const QByteArray path = childPath(parent, child);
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
Result<bool, DeployError> createIfAbsent(const QByteArray& path) {
    switch (presenceAt(path)) {
    case Presence::folder: return false;
    case Presence::other: return Result<bool, DeployError>::failure(inTheWay(path));
    case Presence::absent: break;
    }
    if (::mkdir(path.constData(), 0777) == 0) return true;
    if (errno == EEXIST) {
        // Made meanwhile by someone else: fine when it is a folder.
        if (presenceAt(path) == Presence::folder) return false;
        return Result<bool, DeployError>::failure(inTheWay(path));
    }
    const int error = errno;
    return Result<bool, DeployError>::failure(
        {DeployError::Kind::fileSystem, QStringLiteral("%1: %2").arg(shown(path), QString::fromLocal8Bit(std::strerror(error))),
         shown(path), error});
}

Count createTree(const FolderNode& node, const QByteArray& parent) {
    int created = 0;
    for (const FolderNode& child : node.children) {
        const QByteArray path = childPath(parent, child);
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

// The tree a configuration lays out; none for the flat preset.
std::optional<FolderNode> treeOf(const DeployConfig& config) {
    switch (config.folderStructurePreset) {
    case FolderStructurePreset::flat: return std::nullopt;
    case FolderStructurePreset::custom:
        if (config.customFolderTemplate) return config.customFolderTemplate->folderTree;
        break;
    case FolderStructurePreset::standard: break;
    }
    return standardTree();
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

std::optional<FolderNode> TemplateDeployer::plannedTree(const DeployConfig& config) { return treeOf(config); }

std::optional<DeployError> TemplateDeployer::checkTemplate(const DeployConfig& config, FileSystemKind disk) {
    const std::optional<FolderNode> tree = treeOf(config);
    return tree ? checkNames(*tree, disk) : std::nullopt;
}

Result<int, DeployError> TemplateDeployer::deploy(const QString& target, const DeployConfig& config) {
    return deployEncoded(QFile::encodeName(target), config);
}

Result<int, DeployError> TemplateDeployer::deployEncoded(const QByteArray& target, const DeployConfig& config) {
    // A relative path would resolve against whatever folder the program runs in.
    const int fd = target.startsWith('/') ? ::open(target.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (fd < 0) return Count::failure({DeployError::Kind::invalidTargetDirectory, shown(target)});
    const FileSystemKind disk = FileSystemType::ofOpenFolder(fd);
    ::close(fd);

    const std::optional<FolderNode> tree = treeOf(config);
    if (!tree) return 0;
    if (auto error = checkNames(*tree, disk)) return Count::failure(*error);
    // Latin-1 keeps every byte as one character, so cleaning never changes a name.
    QByteArray parent = QDir::cleanPath(QString::fromLatin1(target)).toLatin1();
    if (parent == "/") parent.clear();
    if (auto obstacle = findObstacle(*tree, parent)) return Count::failure(*obstacle);
    return createTree(*tree, parent);
}

}  // namespace kestrune
