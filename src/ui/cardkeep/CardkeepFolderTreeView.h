#pragma once

#include "cardkeep/CardkeepPlanRecords.h"

#include <QTreeView>

class QStandardItem;
class QStandardItemModel;

namespace kestrune {

// The planned destination tree, every folder open at first: rows of 22 points with one guide per
// level above, a chevron (or a blank for a folder without subfolders), the folder symbol, the name
// and the number of files below it. Opening a folder opens everything below it. It grows to show
// all its open rows; the step around it scrolls.
class CardkeepFolderTreeView : public QTreeView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 22;
    static constexpr int kRowSpacing = 2;
    static constexpr int kGuideWidth = 13;  // 6 + 1 + 6
    static constexpr int kChevronWidth = 12;
    enum Role { countRole = Qt::UserRole + 1 };

    explicit CardkeepFolderTreeView(const CardkeepTargetFolder& tree, QWidget* parent = nullptr);

    // Depth 0 for the root.
    static int depthOf(const QModelIndex& index);
    QRect chevronRect(const QModelIndex& index) const;
    int visibleRowCount() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void fitHeight();

    QStandardItemModel* m_model;
};

}  // namespace kestrune
