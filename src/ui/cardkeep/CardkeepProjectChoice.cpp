#include "ui/cardkeep/CardkeepProjectChoice.h"

#include "core/PathChecks.h"
#include "ui/common/Text.h"

namespace kestrune {

QString CardkeepProjectChoice::trimmedName() const { return PathChecks::trimSpacesAndTabs(newProjectName); }

std::optional<QString> CardkeepProjectChoice::nameError() const {
    const QString name = trimmedName();
    if (name.isEmpty()) return std::nullopt;
    const auto checked = PathChecks::component(name);
    if (!checked) {
        switch (checked.error().kind) {
        case PathCheckError::Kind::containsSlash: return uiText(QStringLiteral("cardkeep.project.name.error.slash"));
        case PathCheckError::Kind::dotName: return uiText(QStringLiteral("cardkeep.project.name.error.dots"));
        default: return uiText(QStringLiteral("cardkeep.project.name.error.characters"));
        }
    }
    // The check trims line breaks too; the folder would keep them.
    if (*checked != name) return uiText(QStringLiteral("cardkeep.project.name.error.characters"));
    return std::nullopt;
}

bool CardkeepProjectChoice::canConfirm() const {
    if (!isNewProject) return selectedProjectPath.has_value();
    return !trimmedName().isEmpty() && selectedProjectRootPath.has_value() && !nameError();
}

}  // namespace kestrune
