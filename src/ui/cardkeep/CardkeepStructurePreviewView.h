#pragma once

#include "cardkeep/CardkeepCopyDecision.h"
#include "cardkeep/CardkeepPlanRecords.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kestrune {

class CardkeepFolderTreeView;

// The last step before the copy: how many files and bytes will be copied, the duplicates with the
// choice to skip them, and the planned folder tree.
class CardkeepStructurePreviewView : public QWidget {
    Q_OBJECT
public:
    // Files whose destination the planner refused are never copied: they are counted apart.
    struct Totals {
        qint64 totalFiles = 0;
        qint64 totalSize = 0;
        qint64 duplicateCount = 0;  // files whose bytes the copy finds in the project already
        qint64 duplicateSize = 0;
        qint64 inPlaceCount = 0;  // of those, files already where the copy puts them: never written again
        qint64 inPlaceSize = 0;
        qint64 refusedCount = 0;
        QList<PathCheckError> refusals;  // each once, in plan order
    };
    // The copy's own decisions for each mapping, never the planner's marks: with duplicates
    // skipped, what is in the project already; with them copied, what lies in place already.
    static Totals totalsOf(const QList<CardkeepFileMapping>& mappings, const CardkeepCopyDecider::BothWays& decisions);

    // `skipDuplicates` belongs to the wizard and must outlive the step.
    CardkeepStructurePreviewView(const CardkeepTargetFolder& tree, const Totals& totals, bool& skipDuplicates,
                                 std::function<void()> onStartCopy, std::function<void()> onBack, QWidget* parent = nullptr);

    // What the copy writes with the skip choice as it is now; the summary says the same.
    qint64 filesToCopy() const;
    qint64 bytesToCopy() const;

    QWidget* duplicateBox() const { return m_duplicateBox; }
    QWidget* refusedBox() const { return m_refusedBox; }
    QCheckBox* skipSwitch() const { return m_skip; }
    QWidget* copyCountRow() const { return m_copyRow; }
    QLabel* summaryCountLabel() const { return m_summaryCount; }
    QLabel* summarySizeLabel() const { return m_summarySize; }
    QLabel* copyCountLabel() const { return m_copyCount; }
    QLabel* copySizeLabel() const { return m_copySize; }
    QPushButton* startButton() const { return m_start; }
    CardkeepFolderTreeView* tree() const { return m_tree; }

signals:
    void skipDuplicatesChanged(bool skip);

private:
    void redraw();

    Totals m_totals;
    bool& m_skipDuplicates;
    std::function<void()> m_onStartCopy;
    std::function<void()> m_onBack;
    QWidget* m_duplicateBox = nullptr;
    QWidget* m_refusedBox = nullptr;
    QCheckBox* m_skip = nullptr;
    QLabel* m_summaryCount = nullptr;
    QLabel* m_summarySize = nullptr;
    QWidget* m_copyRow = nullptr;
    QLabel* m_copyCount = nullptr;
    QLabel* m_copySize = nullptr;
    QPushButton* m_start = nullptr;
    CardkeepFolderTreeView* m_tree = nullptr;
};

}  // namespace kestrune
