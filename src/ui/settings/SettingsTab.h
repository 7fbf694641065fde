#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kestrune {

// The settings screen's tabs, in the order of the tab bar.
enum class SettingsTab { general, classification, websites, updates, feedback };

const QList<SettingsTab>& allSettingsTabs();
QString rawValue(SettingsTab tab);
// The tab whose raw value is exactly `raw` (case and blanks count).
std::optional<SettingsTab> settingsTabFromRaw(const QString& raw);
QString titleKey(SettingsTab tab);
QString symbolName(SettingsTab tab);
QString localizedName(SettingsTab tab);

}  // namespace kestrune
