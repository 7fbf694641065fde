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
// settings shows before the copy starts. Each line is where the copy puts that very file: the
// planner's place, named as the copy decides against the files already in the project. The base
// folders are looked up once each time the panel appears; in an existing project they and the
// copy's decisions read the disk, so they are made on a worker and the lines follow when they are back.
class CardkeepPathPreview : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        const CardkeepProjectConfig& projectConfig;
        const CardkeepCardConfig& cardConfig;
        const CardkeepScanResult& scanResult;
    };
    static constexpr int kBinsShown = 2;

    // What the panel shows for one set of inputs, and what the copy finds in place.
    struct Examples {
        // The lines in display order: the project name, "/", and a path in the project; a line
        // ending in "/" names a folder the copy makes though no file goes there. Files whose
        // destination the planner refused have no line. Empty when the card has no video, audio
        // or photo files.
        QStringList lines;
        // The lines of sample files whose bytes the copy finds in the project already: the line is
        // where they are (the twin it skips, or where it would go), not a new path.
        QList<qsizetype> linesInProject;
        // Card files whose bytes the copy finds in the project already (where they go, or as a
        // twin it skips), with duplicates skipped as the wizard starts out.
        qsizetype filesInProject = 0;
    };
    // With an existing project folder it reads the disk: not on the main thread.
    static Examples examples(const Inputs& inputs, const CardkeepStructureBuilder::BasePaths& basePaths,
                             const std::optional<QString>& projectPath);

    // The records belong to the wizard and must outlive the panel.
    CardkeepPathPreview(const Inputs& inputs, FolderStructurePreset preset, std::optional<CustomFolderTemplate> customTemplate,
                        std::optional<QString> projectPath, QWidget* parent = nullptr);

    // Shows the lines for the inputs as they stand.
    void refresh();
    QStringList lines() const { return m_lines; }
    // The lines of files already in the project, by their place in lines().
    QList<qsizetype> linesInProject() const { return m_linesInProject; }
    qsizetype filesInProject() const { return m_filesInProject; }
    // Lines for the latest inputs are still being decided on a worker.
    bool isDeciding() const { return m_deciding; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    const CardkeepStructureBuilder::BasePaths& basePaths() const { return m_basePaths; }

signals:
    // The lines and count for the latest inputs are shown.
    void answered();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void lookUpBasePaths();
    void showExamples(const Examples& examples);

    Inputs m_inputs;
    FolderStructurePreset m_preset;
    std::optional<CustomFolderTemplate> m_customTemplate;
    std::optional<QString> m_projectPath;
    CardkeepStructureBuilder::BasePaths m_basePaths;
    bool m_basePathsToRead = true;  // the panel appeared since they were last read
    QStringList m_lines;
    QList<qsizetype> m_linesInProject;
    qsizetype m_filesInProject = 0;
    quint64 m_generation = 0;  // only the answer to the latest inputs is shown
    bool m_deciding = false;
    bool m_expanded = true;
    QToolButton* m_disclosure;
    QWidget* m_content;
    QVBoxLayout* m_rows;
};

}  // namespace kestrune
