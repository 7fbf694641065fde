#pragma once

#include "platform/FileSystemType.h"

#include <QString>

#include <optional>

namespace kestrune {

// Where the card goes, as the project step edits it for the wizard: a new project (a name and the
// folder to make it in) or an existing project folder. Switching the mode keeps the other values.
struct CardkeepProjectChoice {
    bool isNewProject = true;
    QString newProjectName;
    std::optional<QString> selectedProjectPath;
    std::optional<QString> selectedProjectRootPath;
    // The kind of disk selectedProjectRootPath lies on, once known: it decides the names it takes.
    FileSystemKind rootFileSystem = FileSystemKind::posix;

    // The typed name as the new folder will be called: Unicode spaces and tabs trimmed, line breaks kept.
    QString trimmedName() const;
    // Why the typed name cannot name a folder on the root's disk; nothing when it can, or when it is blank.
    std::optional<QString> nameError() const;
    bool canConfirm() const;

    bool operator==(const CardkeepProjectChoice&) const = default;
};

}  // namespace kestrune
