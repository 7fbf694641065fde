#pragma once

#include "ui/settings/SettingsSection.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrune {

class SettingsView;
class Spinner;

// Classification by the language model: the switch, the key (never shown in clear, stored when
// editing ends) and a test of the key, whose outcome the badge in the header shows.
class ClaudeClassificationSection : public SettingsSection {
    Q_OBJECT
public:
    ClaudeClassificationSection(SettingsView& view, QWidget* parent = nullptr);
    void load(const SettingsState& state) override;

    QLineEdit* keyField() const { return m_key; }
    QPushButton* testButton() const { return m_test; }
    QWidget* keyBlock() const { return m_keyBlock; }
    QLabel* badgeText() const { return m_badgeText; }
    QLabel* badgeSymbol() const { return m_badgeSymbol; }
    QWidget* badgeSpinner() const;
    QLabel* saveFailedLine() const { return m_saveFailed; }

private:
    void showStatus(const ClaudeConnectionStatus& status);

    SettingsView& m_view;
    QWidget* m_keyBlock;
    QLineEdit* m_key;
    QPushButton* m_test;
    QLabel* m_saveFailed;
    QWidget* m_badge;
    Spinner* m_badgeSpinner;
    QLabel* m_badgeSymbol;
    QLabel* m_badgeText;
};

}  // namespace kestrune
