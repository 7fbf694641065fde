#pragma once

#include "cardkeep/CardkeepCardConfig.h"
#include "cardkeep/CardkeepFootageScan.h"
#include "ui/cardkeep/CardkeepCategoryBinEditor.h"
#include "core/FolderTemplate.h"
#include "ui/cardkeep/CardkeepTileImages.h"
#include "ui/common/Transitions.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrune {

class CardkeepCategoryBinEditor;
class CardkeepPathPreview;

// The wizard step for the card itself: what the scan recognised, what the project's footage folder
// already holds, the shoot days' dates, the video and photo bins and example destination paths.
// It edits the wizard's card configuration in place. The footage folder is walked on a worker
// each time the step appears; an answer for an earlier appearance is dropped. How many card files
// are there already is the path preview's answer: the copy's own decisions for these settings.
class CardkeepCardConfigView : public QWidget {
    Q_OBJECT
public:
    using FootageScanner = std::function<CardkeepFootageScan(const std::optional<QString>& projectPath)>;
    struct Services {
        FootageScanner footageScanner;            // empty: CardkeepFootageScan::run
        CardkeepTileImages::Request thumbnails;   // empty: the card thumbnail cache
        std::function<QDate()> today;             // empty: the current date
        std::optional<int> animationMs;           // bins coming and going; none: the usual, 0: at once
    };

    // The records belong to the wizard and must outlive the step.
    CardkeepCardConfigView(CardkeepCardConfig& cardConfig, const CardkeepProjectConfig& projectConfig,
                           const CardkeepScanResult& scanResult, FolderStructurePreset preset,
                           std::optional<CustomFolderTemplate> customTemplate, std::optional<QString> projectPath,
                           std::function<void()> onPreview, std::function<void()> onBack, Services services = {},
                           QWidget* parent = nullptr);
    ~CardkeepCardConfigView() override;

    const CardkeepFootageScan& footageScan() const { return m_footage; }
    bool isScanning() const { return m_scanning; }

    QWidget* banner() const { return m_banner; }
    QFrame* footageBox() const { return m_footageBox; }
    QLabel* footageDetail() const { return m_footageDetail; }
    QLabel* duplicatesLabel() const { return m_duplicates; }
    QList<QLabel*> dayLabels() const { return m_dayLabels; }
    QList<QDateEdit*> datePickers() const { return m_datePickers; }
    QCheckBox* dateSubfolderBox() const { return m_dateSubfolder; }
    CardkeepCategoryBinEditor* videoEditor() const { return m_videoEditor; }
    CardkeepCategoryBinEditor* photoEditor() const { return m_photoEditor; }
    CardkeepPathPreview* pathPreview() const { return m_pathPreview; }
    // The kind of disk the card goes to: bin names it cannot hold are refused where typed.
    void setDestinationFileSystem(FileSystemKind kind);
    QPushButton* previewButton() const { return m_preview; }

signals:
    void cardConfigChanged();
    // A footage scan's answer was shown.
    void footageScanFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildBanner(QWidget* parent);
    QFrame* buildFootageBox(QWidget* parent);
    QWidget* buildDaySection(QWidget* parent);
    QDateEdit* datePicker(QWidget* parent, int day);
    void startFootageScan();
    void showFootage();
    void edited(bool daysChanged);
    CardkeepCategoryBinEditor::Inputs editorInputs(const QList<CardkeepSourceFile>& files) const;

    CardkeepCardConfig& m_cardConfig;
    const CardkeepProjectConfig& m_projectConfig;
    const CardkeepScanResult& m_scanResult;
    std::optional<QString> m_projectPath;
    std::function<void()> m_onPreview;
    std::function<void()> m_onBack;
    Services m_services;

    CardkeepFootageScan m_footage;
    bool m_scanning = false;
    int m_scanSequence = 0;

    QWidget* m_banner = nullptr;
    QFrame* m_footageBox = nullptr;
    QLabel* m_footageDetail = nullptr;
    QWidget* m_duplicateRow = nullptr;
    QLabel* m_duplicates = nullptr;
    QList<QLabel*> m_dayLabels;
    QList<QDateEdit*> m_datePickers;
    QCheckBox* m_dateSubfolder = nullptr;
    CardkeepCategoryBinEditor* m_videoEditor = nullptr;
    CardkeepCategoryBinEditor* m_photoEditor = nullptr;
    CardkeepPathPreview* m_pathPreview = nullptr;
    QPushButton* m_preview = nullptr;
};

}  // namespace kestrune
