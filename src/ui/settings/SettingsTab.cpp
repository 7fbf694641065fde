/*
 * Keeps what belongs to each settings tab in one table: its raw value, the text key of its title
 * and its symbol name. The lookups index that table by the enum's number, while the raw-value
 * search walks it row by row.
 */
#include "ui/settings/SettingsTab.h"

#include "ui/common/Text.h"

namespace kestrune {

namespace {

struct TabRow {
    SettingsTab tab;
    const char* raw;
    const char* title;
    const char* symbol;
};

constexpr TabRow kTabs[] = {
    {SettingsTab::general, "General", "settings.tab.general", "gear"},
    {SettingsTab::classification, "Classification", "settings.tab.classification", "waveform"},
    {SettingsTab::websites, "Websites", "settings.tab.websites", "globe"},
    {SettingsTab::updates, "Updates", "settings.tab.updates", "arrow.triangle.2.circlepath"},
    {SettingsTab::feedback, "Feedback", "settings.tab.feedback", "bubble.left.and.text.bubble.right"},
};

// The enum value is the row number, so the rows must stand in the order of SettingsTab: updates is
// 3 and reads the fourth row. A new tab needs its row at the same place.
const TabRow& tabRow(SettingsTab tab) { return kTabs[static_cast<int>(tab)]; }

}  // namespace

const QList<SettingsTab>& allSettingsTabs() {
    static const QList<SettingsTab> tabs = [] {
        QList<SettingsTab> list;
        for (const TabRow& entry : kTabs) list.append(entry.tab);
        return list;
    }();
    return tabs;
}

QString rawValue(SettingsTab tab) { return QString::fromLatin1(tabRow(tab).raw); }

// A linear search over the rows; text that matches no row gives nullopt, not a default tab.
std::optional<SettingsTab> settingsTabFromRaw(const QString& raw) {
    for (const TabRow& entry : kTabs)
        if (raw == QLatin1String(entry.raw)) return entry.tab;
    return std::nullopt;
}

QString titleKey(SettingsTab tab) { return QString::fromLatin1(tabRow(tab).title); }
QString symbolName(SettingsTab tab) { return QString::fromLatin1(tabRow(tab).symbol); }
QString localizedName(SettingsTab tab) { return uiText(titleKey(tab)); }

}  // namespace kestrune
