#pragma once

#include "cardkeep/CardkeepCardConfig.h"
#include "cardkeep/CardkeepStructureBuilder.h"
#include "core/FolderTemplate.h"

#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kestrune {

// A few example destination paths, one or two sample files of each kind, so the effect of the
// settings shows before the copy starts. Each line is where the planner puts that very file; the
// base folders are looked up once each time the panel appears, so an edit touches no disk.
class CardkeepPathPreview : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        const CardkeepProjectConfig& projectConfig;
        const CardkeepCardConfig& cardConfig;
        const CardkeepScanResult& scanResult;
    };
    static constexpr int kBinsShown = 2;

    // The lines in display order: the project name, "/", and a path in the project; a line ending
    // in "/" names a folder the copy makes though no file goes there. Files whose destination the
    // planner refused have no line. Empty when the card has no video, audio or photo files.
    static QStringList examplePaths(const Inputs& inputs, const CardkeepStructureBuilder::BasePaths& basePaths,
                                    const std::optional<QString>& projectPath);

    // The records belong to the wizard and must outlive the panel.
    CardkeepPathPreview(const Inputs& inputs, FolderStructurePreset preset, std::optional<CustomFolderTemplate> customTemplate,
                        std::optional<QString> projectPath, QWidget* parent = nullptr);

    // Shows the lines for the inputs as they stand.
    void refresh();
    QStringList lines() const { return m_lines; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    const CardkeepStructureBuilder::BasePaths& basePaths() const { return m_basePaths; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void lookUpBasePaths();

    Inputs m_inputs;
    FolderStructurePreset m_preset;
    std::optional<CustomFolderTemplate> m_customTemplate;
    std::optional<QString> m_projectPath;
    CardkeepStructureBuilder::BasePaths m_basePaths;
    QStringList m_lines;
    bool m_expanded = true;
    QToolButton* m_disclosure;
    QWidget* m_content;
    QVBoxLayout* m_rows;
};

}  // namespace kestrune
