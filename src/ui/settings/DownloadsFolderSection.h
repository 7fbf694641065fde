#pragma once

#include "ui/settings/SettingsSection.h"

class QPushButton;

namespace kestrune {

class PathField;

class SettingsView;

// The watched Downloads folder: shown, chosen in the folder dialog or reset to the default; the
// watcher follows at once.
class DownloadsFolderSection : public SettingsSection {
    Q_OBJECT
public:
    DownloadsFolderSection(SettingsView& view, QWidget* parent = nullptr);
    void load(const SettingsState& state) override;

    PathField* field() const { return m_field; }
    QPushButton* browseButton() const { return m_browse; }
    QPushButton* resetButton() const { return m_reset; }

private:
    void browse();
    void reset();
    void commitFolder(const QString& folder);

    SettingsView& m_view;
    PathField* m_field;
    QPushButton* m_browse;
    QPushButton* m_reset;
};

}  // namespace kestrune
