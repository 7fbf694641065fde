#pragma once

#include "ui/settings/SettingsSection.h"

namespace kestrune {

class SegmentedControl;
class SettingsView;

// How music is sorted: by mood or by genre.
class MusicClassificationSection : public SettingsSection {
    Q_OBJECT
public:
    MusicClassificationSection(SettingsView& view, QWidget* parent = nullptr);
    void load(const SettingsState& state) override;
    SegmentedControl* picker() const { return m_picker; }

private:
    SegmentedControl* m_picker;
};

}  // namespace kestrune
