#pragma once

#include "ui/settings/SettingsSection.h"

class QLineEdit;
class QPushButton;

namespace kestrune {

class EntryRows;
class SettingsView;

// The folders searched for editing projects: one row each with Delete, and an entry field with
// Browse and Add. Entries are kept exactly as typed (a folder name may end in a blank).
class ProjectRootsSection : public SettingsSection {
    Q_OBJECT
public:
    ProjectRootsSection(SettingsView& view, QWidget* parent = nullptr);
    void load(const SettingsState& state) override;

    EntryRows* rows() const { return m_rows; }
    QLineEdit* field() const { return m_field; }
    QPushButton* browseButton() const { return m_browse; }
    QPushButton* addButton() const { return m_add; }

private:
    // The configured folders, each one not there marked so.
    void showRoots();
    void add();
    void remove(const QString& root);
    void browse();

    SettingsView& m_view;
    EntryRows* m_rows;
    QLineEdit* m_field;
    QPushButton* m_browse;
    QPushButton* m_add;
};

}  // namespace kestrune
