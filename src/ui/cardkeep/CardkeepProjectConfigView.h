#pragma once

#include "cardkeep/CardkeepProjectConfig.h"
#include "cardkeep/CardkeepScanRecords.h"
#include "platform/FileSystemType.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kestrune {

class CardkeepBrandBadge;
class SegmentedControl;
class TagInputView;

// The wizard step that follows the card scan: the shoot-wide options (days and date source,
// cameras and their split, audio persons, photo categories). It edits the wizard's record in place
// and redraws from it; sections for media the card lacks are left out, and hidden fields keep
// their values.
class CardkeepProjectConfigView : public QWidget {
    Q_OBJECT
public:
    // `config` belongs to the wizard and must outlive the view.
    CardkeepProjectConfigView(CardkeepProjectConfig& config, const CardkeepScanResult& scanResult,
                              std::function<void()> onContinue, std::function<void()> onBack, QWidget* parent = nullptr);

    // Shows the record as it stands.
    void refresh();
    // The kind of disk the card goes to: persons it cannot hold are refused where typed.
    void setDestinationFileSystem(FileSystemKind kind);

    // The parts a user sees (nullptr where a section is left out).
    CardkeepBrandBadge* brandBadge() const { return m_brandBadge; }
    QWidget* generalSection() const { return m_general; }
    QWidget* videoSection() const { return m_video; }
    QWidget* audioSection() const { return m_audio; }
    QWidget* photoSection() const { return m_photos; }
    QCheckBox* multiDaySwitch() const { return m_multiDay; }
    QWidget* dateSourceBlock() const { return m_dateSourceBlock; }
    SegmentedControl* dateSourcePicker() const { return m_dateSource; }
    QCheckBox* multiCameraSwitch() const { return m_multiCamera; }
    QLabel* multiCameraHint() const { return m_multiCameraHint; }
    QWidget* splitModeBlock() const { return m_splitModeBlock; }
    SegmentedControl* splitModePicker() const { return m_splitMode; }
    QLabel* splitModeHint() const { return m_splitModeHint; }
    TagInputView* personsField() const { return m_persons; }
    QCheckBox* wildtrackSwitch() const { return m_wildtrack; }
    QCheckBox* audioPerDaySwitch() const { return m_audioPerDay; }
    TagInputView* categoriesField() const { return m_categories; }
    QCheckBox* splitRawSwitch() const { return m_splitRaw; }
    QPushButton* continueButton() const { return m_continue; }

signals:
    void configChanged();

private:
    QWidget* makeSection(const QString& titleKey, const QString& icon, std::optional<qsizetype> count);
    QCheckBox* makeSwitch(QWidget* section, const QString& key, bool CardkeepProjectConfig::*field);
    TagInputView* makeTagField(QWidget* section, const QString& titleKey, QStringList CardkeepProjectConfig::*field);
    void buildGeneral();
    void buildVideo(qsizetype count);
    void buildAudio(qsizetype count);
    void buildPhotos(qsizetype count);
    void edited();
    void redrawControls();

    CardkeepProjectConfig& m_config;
    std::function<void()> m_onContinue;
    std::function<void()> m_onBack;
    QWidget* m_content = nullptr;
    CardkeepBrandBadge* m_brandBadge = nullptr;
    QWidget* m_general = nullptr;
    QWidget* m_video = nullptr;
    QWidget* m_audio = nullptr;
    QWidget* m_photos = nullptr;
    QCheckBox* m_multiDay = nullptr;
    QWidget* m_dateSourceBlock = nullptr;
    SegmentedControl* m_dateSource = nullptr;
    QCheckBox* m_multiCamera = nullptr;
    QLabel* m_multiCameraHint = nullptr;
    QWidget* m_splitModeBlock = nullptr;
    SegmentedControl* m_splitMode = nullptr;
    QLabel* m_splitModeHint = nullptr;
    TagInputView* m_persons = nullptr;
    QCheckBox* m_wildtrack = nullptr;
    QCheckBox* m_audioPerDay = nullptr;
    TagInputView* m_categories = nullptr;
    QCheckBox* m_splitRaw = nullptr;
    QPushButton* m_continue = nullptr;
};

}  // namespace kestrune
