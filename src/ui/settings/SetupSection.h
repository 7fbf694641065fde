#pragma once

#include "ui/common/ConfirmationSheet.h"
#include "ui/settings/SettingsSection.h"

#include <QPointer>

class QPushButton;

namespace kestrune {

class PluginInstaller;
class SettingsView;

// Running the first-run wizard again (after a confirmation) and reinstalling the Premiere Pro
// panel, which takes the same single install as the panel card's update.
class SetupSection : public SettingsSection {
    Q_OBJECT
public:
    SetupSection(SettingsView& view, PluginInstaller& installer, QWidget* parent = nullptr);

    QPushButton* resetButton() const { return m_reset; }
    QPushButton* reinstallButton() const { return m_reinstall; }
    ConfirmationSheet* resetConfirmation() const { return m_confirmation; }

private:
    SettingsView& m_view;
    QPushButton* m_reset;
    QPushButton* m_reinstall;
    QPointer<ConfirmationSheet> m_confirmation;
};

}  // namespace kestrune
