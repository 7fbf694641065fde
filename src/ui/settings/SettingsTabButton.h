#pragma once

#include "ui/settings/SettingsTab.h"

#include <QAbstractButton>

namespace kestrune {

// One button of the settings tab bar: the tab's symbol and name on a rounded background that
// shows the accent colour when the tab is selected.
class SettingsTabButton : public QAbstractButton {
    Q_OBJECT
public:
    SettingsTabButton(SettingsTab tab, QWidget* parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsTab m_tab;
    bool m_selected = false;
};

}  // namespace kestrune
