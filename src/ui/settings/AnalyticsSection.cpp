/*
 * Builds a card with one toggle tied to the analyticsEnabled flag and a smaller explanatory note
 * below it.
 */
#include "ui/settings/AnalyticsSection.h"

#include "ui/common/Text.h"

namespace kestrune {

AnalyticsSection::AnalyticsSection(QWidget* parent) : SettingsSection(Card::solid, parent) {
    setObjectName(QStringLiteral("AnalyticsSection"));
    addToggle(uiText("settings.analytics"), SettingsFlag::analyticsEnabled, 13);
    addNote(uiText("settings.analytics.description"), 11);
}

}  // namespace kestrune
