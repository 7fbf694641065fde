#pragma once

#include "ui/settings/SettingsSection.h"

class QLineEdit;
class QPushButton;

namespace kestrune {

class EntryRows;
class SettingsView;

// The user's stock sites or the blacklisted sites: one row each with Delete, an entry field and
// Add. Entries are compared as Unicode text (canonically equal texts are equal; case counts).
// The built-in stock sites are neither shown nor ever removed here.
class WebsiteListSection : public SettingsSection {
    Q_OBJECT
public:
    enum class Kind { stock, blacklist };

    WebsiteListSection(Kind kind, SettingsView& view, QWidget* parent = nullptr);
    void load(const SettingsState& state) override;

    // The entry as it is stored: surrounding blanks, tabs and line breaks cut off (a domain never
    // holds them, and one with them would never match an address).
    static QString cleanedEntry(const QString& typed);
    static bool sameEntry(const QString& a, const QString& b);

    EntryRows* rows() const { return m_rows; }
    QLineEdit* field() const { return m_field; }
    QPushButton* addButton() const { return m_add; }

private:
    QStringList& list() const;
    QString& entry() const;
    void add();
    void remove(const QString& site);

    Kind m_kind;
    SettingsView& m_view;
    EntryRows* m_rows;
    QLineEdit* m_field;
    QPushButton* m_add;
};

}  // namespace kestrune
