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

bool somethingAt(const QString& path) {
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Creates the folder when nothing is there; true when it was created by this call.
Result<bool, DeployError> createIfAbsent(const QString& path) {
    if (somethingAt(path)) return false;
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) return true;
    if (errno == EEXIST) return false;
    return Result<bool, DeployError>::failure(
        {DeployError::Kind::fileSystem, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)))});
}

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

Count createTree(const FolderNode& node, const QString& parent) {
    int created = 0;
    for (const FolderNode& child : node.children) {
        const QString path = parent + '/' + child.name.trimmed();
        const auto made = createIfAbsent(path);
        if (!made.ok()) return Count::failure(made.error());
        created += *made ? 1 : 0;
        const Count below = createTree(child, path);
        if (!below.ok()) return below;
        created += *below;
    }
    return created;
}

}  // namespace

QString DeployError::description() const {
    switch (kind) {
    case Kind::invalidTargetDirectory: return QStringLiteral("Target directory is not valid or does not exist");
    case Kind::invalidFolderName: return QStringLiteral("Invalid folder name in the template: %1").arg(detail);
    case Kind::fileSystem: return QStringLiteral("Could not create folder %1").arg(detail);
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
        if (config.customFolderTemplate) return deployCustomTemplate(folder, *config.customFolderTemplate);
        return deployStandardTemplate(folder);
    case FolderStructurePreset::standard: break;
    }
    return deployStandardTemplate(folder);
}

Result<int, DeployError> TemplateDeployer::deployStandardTemplate(const QString& target) {
    int created = 0;
    for (const StandardEntry& entry : standardTemplate()) {
        const QString path = target + '/' + entry.name;
        const auto made = createIfAbsent(path);
        if (!made.ok()) return Count::failure(made.error());
        created += *made ? 1 : 0;
        for (const QString& child : entry.children) {
            const auto madeChild = createIfAbsent(path + '/' + child);
            if (!madeChild.ok()) return Count::failure(madeChild.error());
            created += *madeChild ? 1 : 0;
        }
    }
    return created;
}

Result<int, DeployError> TemplateDeployer::deployCustomTemplate(const QString& target,
                                                                 const CustomFolderTemplate& folderTemplate) {
    if (auto error = checkNames(folderTemplate.folderTree)) return Count::failure(*error);
    return createTree(folderTemplate.folderTree, target == "/" ? QString() : target);
}

}  // namespace kestrune
