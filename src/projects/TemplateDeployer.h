#pragma once

#include "core/FolderTemplate.h"
#include "platform/FileSystemType.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune {

struct DeployError {
    enum class Kind {
        invalidTargetDirectory,  // not an absolute path to an existing folder
        invalidFolderName,       // a template folder name that is not a single safe component
        fileSystem,              // a folder could not be created
        notAFolder,              // something other than a folder (a file, a dangling link) has a template folder's name
    };
    Kind kind;
    QString detail;  // the offending name's problem, the path in the way, or the path and the system's reason
    QString path = {};  // fileSystem: the folder that could not be made
    int errorCode = 0;  // fileSystem: the errno

    QString description() const;
};

// Creates the configured project folder structure inside a folder. Never deletes, renames or
// moves anything; folders already there (or links to folders) are left alone and not counted.
// Anything else under a template folder's name stops the deployment before a folder is made.
class TemplateDeployer {
public:
    struct StandardEntry {
        QString name;
        QStringList children;
    };
    static const QList<StandardEntry>& standardTemplate();
    // The folders a configuration lays out, its root standing for the target; none for the flat
    // preset.
    static std::optional<FolderNode> plannedTree(const DeployConfig& config);

    // The number of folders this call created. The target must be an absolute path to an existing
    // folder. Custom template names are all checked against what the target's disk can hold before
    // anything is created; on a file-system error the folders made so far stay.
    static Result<int, DeployError> deploy(const QString& target, const DeployConfig& config);
    // The same for a target given as the bytes the file system knows it by: a folder whose name is
    // not UTF-8 (an old archive's Latin-1 "Café") has no QString that names it.
    static Result<int, DeployError> deployEncoded(const QByteArray& target, const DeployConfig& config);

    // Why the configured template cannot be laid out on a disk of that kind (a folder name it
    // cannot hold, or one that is no plain name); nothing when it can. Asked before a project
    // folder is made for it.
    static std::optional<DeployError> checkTemplate(const DeployConfig& config, FileSystemKind disk);
};

}  // namespace kestrune
