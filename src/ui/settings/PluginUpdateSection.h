#pragma once

#include "ui/settings/SettingsSection.h"

#include <optional>

class QLabel;
class QPushButton;

namespace kestrune {

class PluginInstaller;
class SettingsView;
class UpdateManager;
class SetupManager;

// The companion pieces the program carries: the Premiere Pro panel (with an update when the
// carried one is newer or none is installed) and the browser extension (handed out by hand).
// The cards are read afresh at every redraw.
class PluginUpdateSection : public SettingsSection {
    Q_OBJECT
public:
    PluginUpdateSection(SettingsView& view, PluginInstaller& installer, QWidget* parent = nullptr);

    bool isUpdating() const { return m_isUpdating; }
    const std::optional<QString>& updateError() const { return m_updateError; }
    bool updateSuccess() const { return m_updateSuccess; }

    QPushButton* updateButton() const { return m_updateButton; }
    QLabel* premiereStatus() const { return m_premiereStatus; }
    QLabel* premiereCheck() const { return m_premiereCheck; }
    QPushButton* instructionsButton() const { return m_instructions; }
    QLabel* errorLine() const { return m_error; }
    QWidget* successRow() const { return m_success; }

    void redraw();

private:
    UpdateManager& m_updates;
    SetupManager& m_setup;
    PluginInstaller& m_installer;
    bool m_isUpdating = false;
    std::optional<QString> m_updateError;
    bool m_updateSuccess = false;

    QLabel* m_premiereStatus;
    QPushButton* m_updateButton;
    QWidget* m_spinner;
    QLabel* m_premiereCheck;
    QLabel* m_chromeStatus;
    QPushButton* m_instructions;
    QLabel* m_error;
    QWidget* m_success;
};

}  // namespace kestrune
