#pragma once

#include "ui/settings/SettingsSection.h"

namespace kestrune {

// Two switches about projects, each with its explanation.
class ProjectBehaviorSection : public SettingsSection {
    Q_OBJECT
public:
    explicit ProjectBehaviorSection(QWidget* parent = nullptr);
};

}  // namespace kestrune
