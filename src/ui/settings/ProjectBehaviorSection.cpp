/*
 * Builds a card with two project switches and a note under each. The base class does the rest: it
 * fills both switches in load() and reports a user's change through flagEdited, so nothing is
 * saved here.
 */
#include "ui/settings/ProjectBehaviorSection.h"

#include "ui/common/Text.h"

namespace kestrune {

ProjectBehaviorSection::ProjectBehaviorSection(QWidget* parent) : SettingsSection(Card::faint, parent) {
    setObjectName(QStringLiteral("ProjectBehaviorSection"));
    addTitle(uiText("settings.project_behavior"));
    addToggle(uiText("settings.filter_server_projects"), SettingsFlag::filterServerProjectsToLocal);
    addNote(uiText("settings.filter_server_projects.description"));
    addToggle(uiText("settings.auto_add_project_root"), SettingsFlag::autoAddActiveProjectRoot);
    addNote(uiText("settings.auto_add_project_root.description"));
}

}  // namespace kestrune
