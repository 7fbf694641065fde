#pragma once

#include "ui/settings/SettingsSection.h"

class QComboBox;
class QLabel;

namespace kestrune {

class SettingsView;

// The interface language: a menu of five languages (flag and native name). A choice is handed to
// the screen, which asks for confirmation before anything changes.
class LanguageSection : public SettingsSection {
    Q_OBJECT
public:
    struct Language {
        const char* code;
        const char* name;  // shown as written, never translated
        const char* region;
    };
    static const QList<Language>& languages();
    // The two regional-indicator letters of a region ("GB").
    static QString flag(const char* region);

    LanguageSection(SettingsView& view, QWidget* parent = nullptr);
    void load(const SettingsState& state) override;

    QComboBox* menu() const { return m_menu; }
    QLabel* relaunchFailedLine() const { return m_failed; }

private:
    QComboBox* m_menu;
    QLabel* m_failed;
};

}  // namespace kestrune
