#pragma once

#include "ui/settings/SettingsSection.h"

#include <functional>

class QLabel;

namespace kestrune {

class SettingsView;

// What happens around downloads, imports and log-in: seven switches and whether the Resolve
// bridge runs (or is not part of this installation), read whenever the section is shown or one of its switches changes.
class WindowBehaviorSection : public SettingsSection {
    Q_OBJECT
public:
    WindowBehaviorSection(SettingsView& view, QWidget* parent = nullptr);
    void load(const SettingsState& state) override;

    bool bridgeShownRunning() const { return m_running; }
    QLabel* bridgeText() const { return m_bridgeText; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void readBridge();

    std::function<bool()> m_isBridgeRunning;
    std::function<bool()> m_isBridgeIncluded;
    QLabel* m_dot;
    QLabel* m_bridgeText;
    bool m_running = false;
};

}  // namespace kestrune
