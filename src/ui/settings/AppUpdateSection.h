#pragma once

#include "ui/settings/SettingsSection.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace kestrune {

class SettingsView;
class UpdateManager;
struct AppcastItem;

// The program's version, a check for updates and the automatic-check switch. A check's outcome
// is one line: checking, up to date, a newer version with a button to its download page, the
// failure, or why updates are off. Nothing is downloaded or installed here.
class AppUpdateSection : public SettingsSection {
    Q_OBJECT
public:
    AppUpdateSection(SettingsView& view, QWidget* parent = nullptr);

    QLabel* versionText() const { return m_version; }
    QPushButton* checkButton() const { return m_check; }
    QCheckBox* automaticToggle() const { return m_automatic; }
    QLabel* outcome() const { return m_outcome; }
    QPushButton* downloadButton() const { return m_download; }

private:
    void showOutcome(const QString& text, const QColor& color = QColor());
    void showUpdate(const AppcastItem& item);

    UpdateManager& m_updates;
    std::function<void(const QString&)> m_openUrl;
    QLabel* m_version;
    QPushButton* m_check;
    QCheckBox* m_automatic;
    QLabel* m_outcome;
    QPushButton* m_download;
    QString m_downloadUrl;
};

}  // namespace kestrune
