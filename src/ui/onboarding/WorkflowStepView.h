#pragma once

#include "core/FolderTemplate.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QVBoxLayout;

namespace kestrune {

class ElidedLabel;
class FolderTreeListModel;
class OnboardingState;
class SelectableCard;

// How the user's project folders are organised: a card per preset, an example of the standard or
// flat layout, and for a custom layout an example project of the user's, scanned and analysed.
// Leaving the custom card only hides that section: its state and running work stay.
class WorkflowStepView : public QWidget {
    Q_OBJECT
public:
    // One folder of the example project: its name, its depth below the project, and the asset
    // types whose downloads land in it.
    struct PreviewItem {
        QString name;
        int indent = 1;
        QStringList types;
    };
    // Where downloads go in an empty project of the preset, as the placement rules answer; the
    // first item is the project folder itself (indent 0).
    static QList<PreviewItem> exampleFor(FolderStructurePreset preset);

    WorkflowStepView(OnboardingState& state, QWidget* parent = nullptr);

    SelectableCard* card(FolderStructurePreset preset) const;
    // The example's rows, as shown: indentation, name, and the types that land there in brackets.
    QStringList exampleRows() const;
    QWidget* customSection() const { return m_custom; }
    QPushButton* selectButton() const { return m_select; }
    QPushButton* retryButton() const { return m_retry; }
    ElidedLabel* folderName() const { return m_folderName; }
    QWidget* scanningRow() const { return m_scanning; }
    QWidget* analyzingRow() const { return m_analyzing; }
    QWidget* treePreview() const { return m_tree; }
    FolderTreeListModel* treeModel() const { return m_treeModel; }
    QWidget* mappingBlock() const { return m_mapping; }
    QLabel* errorText() const { return m_errorText; }
    // The mapping rows as "label → path or not detected".
    QStringList mappingRows() const;

private:
    SelectableCard* makeCard(FolderStructurePreset preset, const QString& icon, const QString& key);
    QWidget* buildCustomSection();
    void showExample(FolderStructurePreset preset);
    void refresh();

    OnboardingState& m_state;
    QList<SelectableCard*> m_cards;
    QLabel* m_exampleTitle = nullptr;
    QWidget* m_example = nullptr;
    std::optional<FolderStructurePreset> m_examplePreset;
    QVBoxLayout* m_exampleRows = nullptr;
    QList<PreviewItem> m_shownExample;
    QLabel* m_explainer = nullptr;
    QWidget* m_custom = nullptr;
    ElidedLabel* m_folderName = nullptr;
    QPushButton* m_select = nullptr;
    QWidget* m_scanning = nullptr;
    QWidget* m_tree = nullptr;
    QListView* m_treeView = nullptr;
    FolderTreeListModel* m_treeModel = nullptr;
    QWidget* m_analyzing = nullptr;
    QWidget* m_mapping = nullptr;
    QList<ElidedLabel*> m_mappingPaths;
    QLabel* m_description = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorText = nullptr;
    QLabel* m_keptNote = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_revealedOutcome = nullptr;  // the analysis row, mapping or error last brought into view
};

}  // namespace kestrune
