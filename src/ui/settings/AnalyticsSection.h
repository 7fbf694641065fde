#pragma once

#include "ui/settings/SettingsSection.h"

namespace kestrune {

// The opt-in switch for anonymous usage analytics; the screen opts in or out.
class AnalyticsSection : public SettingsSection {
    Q_OBJECT
public:
    explicit AnalyticsSection(QWidget* parent = nullptr);
};

}  // namespace kestrune
