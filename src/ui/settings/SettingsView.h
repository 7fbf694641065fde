#pragma once

#include "ui/common/PlaceholderView.h"

#include <functional>

namespace kestrune {

// The settings screen (700 wide in the popover). A placeholder with its back action until the
// settings' own part of the program brings the real one.
class SettingsView : public PlaceholderView {
    Q_OBJECT
public:
    explicit SettingsView(std::function<void()> onDismiss, QWidget* parent = nullptr);
};

}  // namespace kestrune
