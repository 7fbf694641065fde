#pragma once

#include "ui/settings/SettingsSection.h"

#include <QPointer>

class QLabel;
class QPushButton;

namespace kestrune {

class FolderTemplateSetup;
class SegmentedControl;
class SettingsView;

// How the folders inside a project are laid out: three presets, and for the custom one the
// template made from an example project, with its mapping and a re-analysis. Runs belong to the
// template setup, which outlives this section.
class FolderStructureSection : public SettingsSection {
    Q_OBJECT
public:
    // "5 Jun 2025 14:05" in the interface language's order.
    static QString analyzedAtText(TimeStamp time);

    FolderStructureSection(SettingsView& view, QWidget* parent = nullptr);
    void load(const SettingsState& state) override;

    SegmentedControl* presetPicker() const { return m_preset; }
    QWidget* emptyView() const { return m_empty; }
    QWidget* templateView() const { return m_template; }
    QPushButton* selectButton() const { return m_select; }
    QPushButton* changeButton() const { return m_change; }
    QPushButton* reanalyzeButton() const { return m_reanalyze; }
    QLabel* errorLine() const { return m_error; }
    QLabel* progressText() const { return m_progressText; }
    QList<QLabel*> mappingPaths() const { return m_paths; }

private:
    void chooseFolder();
    void redraw();

    SettingsView& m_view;
    QPointer<FolderTemplateSetup> m_setup;
    SegmentedControl* m_preset;
    QWidget* m_custom;
    QWidget* m_empty;
    QPushButton* m_select;
    QWidget* m_template;
    QLabel* m_folderName;
    QPushButton* m_change;
    QLabel* m_description;
    QLabel* m_analyzedAt;
    QList<QLabel*> m_paths;
    QPushButton* m_reanalyze;
    QWidget* m_progress;
    QLabel* m_progressText;
    QLabel* m_error;
};

}  // namespace kestrune
