#pragma once

#include "ui/settings/SettingsSection.h"

class QLabel;

namespace kestrune {

// Genre and mood detection from names and, optionally, by web scraping of the supported
// providers. Hidden parts keep their values.
class GenreMoodDetectionSection : public SettingsSection {
    Q_OBJECT
public:
    static const QStringList& providers();

    explicit GenreMoodDetectionSection(QWidget* parent = nullptr);
    void load(const SettingsState& state) override;

    QWidget* options() const { return m_options; }
    QWidget* providersBlock() const { return m_providers; }
    QWidget* webScrapingRow() const { return m_webRow; }

private:
    void updateVisibility();

    QWidget* m_options;
    QWidget* m_providers;
    QWidget* m_webRow;
};

}  // namespace kestrune
