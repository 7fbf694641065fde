/*
 * Builds an item model from the folder tree and keeps the widget exactly as tall as its open rows.
 * Opening or closing a folder ends in fitHeight, which counts the visible rows again. Qt's
 * indentation and branch decoration are switched off because the delegate draws both, so presses
 * are matched to the chevron here by the same depth arithmetic.
 */
#include "ui/cardkeep/CardkeepFolderTreeView.h"

#include "ui/cardkeep/CardkeepFolderTreeDelegate.h"

#include <QMouseEvent>
#include <QStandardItemModel>

namespace kestrune {

namespace {

// Recurses through the subfolders; appendRow hands each child to its parent item. The caller must
// likewise attach the returned item to something that owns it.
QStandardItem* folderItemFor(const CardkeepTargetFolder& folder) {
    auto* item = new QStandardItem(folder.displayName);
    item->setEditable(false);
    item->setData(folder.totalFileCount(), CardkeepFolderTreeView::countRole);
    for (const CardkeepTargetFolder& child : folder.children) item->appendRow(folderItemFor(child));
    return item;
}

}  // namespace

CardkeepFolderTreeView::CardkeepFolderTreeView(const CardkeepTargetFolder& tree, QWidget* parent)
    : QTreeView(parent), m_model(new QStandardItemModel(this)) {
    setObjectName(QStringLiteral("CardkeepFolderTreeView"));
    m_model->appendRow(folderItemFor(tree));
    setModel(m_model);
    setItemDelegate(new CardkeepFolderTreeDelegate(*this, this));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    // Every row's rectangle now starts at the same x, and depthOf supplies the offset for both
    // drawing and hit testing.
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setExpandsOnDoubleClick(false);
    setStyleSheet(QStringLiteral("QTreeView { background: transparent; }"));
    // A folder opened again shows its subfolders open, as when it was first shown.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        expandRecursively(index);
        fitHeight();
    });
    connect(this, &QTreeView::collapsed, this, &CardkeepFolderTreeView::fitHeight);
    // Everything is opened before measuring, so the first height covers the whole tree.
    expandAll();
    fitHeight();
}

int CardkeepFolderTreeView::depthOf(const QModelIndex& index) {
    int depth = 0;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) ++depth;
    return depth;
}

// At depth 2 the area starts 26 points in and is 12 wide; the spacing below the row does not
// react.
QRect CardkeepFolderTreeView::chevronRect(const QModelIndex& index) const {
    const QRect row = visualRect(index);
    return {row.left() + depthOf(index) * kGuideWidth, row.top(), kChevronWidth, kRowHeight};
}

// indexBelow steps over the contents of closed folders, so only rows on show are counted; 5 of
// them make a height of 120.
int CardkeepFolderTreeView::visibleRowCount() const {
    int rows = 0;
    for (QModelIndex index = m_model->index(0, 0); index.isValid(); index = indexBelow(index)) ++rows;
    return rows;
}

void CardkeepFolderTreeView::fitHeight() { setFixedHeight(visibleRowCount() * (kRowHeight + kRowSpacing)); }

void CardkeepFolderTreeView::mousePressEvent(QMouseEvent* event) {
    // Only the chevron reacts.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || !m_model->hasChildren(index) || !chevronRect(index).contains(event->position().toPoint())) return;
    setExpanded(index, !isExpanded(index));
}

// Qt delivers the second press of a double click here, so two quick presses on a chevron toggle it
// once.
void CardkeepFolderTreeView::mouseDoubleClickEvent(QMouseEvent*) {}

}  // namespace kestrune
