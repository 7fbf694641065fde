/*
 * Builds a solid card with one switch, bound to the useSfxSubfolders flag, and a small note naming
 * example category folders.
 */
#include "ui/settings/SfxSubfoldersSection.h"

#include "ui/common/Text.h"

namespace kestrune {

SfxSubfoldersSection::SfxSubfoldersSection(QWidget* parent) : SettingsSection(Card::solid, parent) {
    setObjectName(QStringLiteral("SfxSubfoldersSection"));
    addToggle(uiText("settings.sfx_subfolders"), SettingsFlag::useSfxSubfolders, 13);
    addNote(uiText("Impacts, Swooshes, Foley, Ambience, UI, ..."), 11);
}

}  // namespace kestrune
