/*
 * Decides when the project step may go on: an existing project needs just its path, a new one a
 * root folder and a usable name.
 */
#include "ui/cardkeep/CardkeepProjectChoice.h"

#include "core/PathChecks.h"
#include "ui/cardkeep/CardkeepNameCheck.h"

namespace kestrune {

QString CardkeepProjectChoice::trimmedName() const { return PathChecks::trimSpacesAndTabs(newProjectName); }

std::optional<QString> CardkeepProjectChoice::nameError() const { return folderNameRefusal(trimmedName(), rootFileSystem); }

bool CardkeepProjectChoice::canConfirm() const {
    if (!isNewProject) return selectedProjectPath.has_value();
    // Blankness is tested separately because nameError() reports nothing for a blank name.
    return !trimmedName().isEmpty() && selectedProjectRootPath.has_value() && !nameError();
}

}  // namespace kestrune
