#pragma once

#include "ui/settings/SettingsSection.h"

namespace kestrune {

// Whether sound effects go into category subfolders.
class SfxSubfoldersSection : public SettingsSection {
    Q_OBJECT
public:
    explicit SfxSubfoldersSection(QWidget* parent = nullptr);
};

}  // namespace kestrune
