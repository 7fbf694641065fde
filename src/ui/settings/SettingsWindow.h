#pragma once

#include "ui/settings/SettingsContext.h"

#include <QWidget>

namespace kestrune {

class SettingsView;

// The settings screen in a titled window of its own, as the tray menu opens it. One at a time:
// asking again brings the open one to the front. It has no back button: its close box ends it.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 700;
    static constexpr int kHeight = 700;

    // Opens the window, or raises the one that is open.
    static SettingsWindow* open(const SettingsContext& context);
    static SettingsWindow* current();

    SettingsView* view() const { return m_view; }

private:
    explicit SettingsWindow(const SettingsContext& context);
    SettingsView* m_view;
};

}  // namespace kestrune
