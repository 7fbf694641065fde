/*
 * Turns a folder tree into flat rows for a list view and draws them indented. setTree stores the
 * tree and flattens it, data hands out each row's name, depth and look, and the delegate turns the
 * depth into an offset.
 */
#include "ui/onboarding/FolderTreeList.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"

#include <QFontDatabase>
#include <QIcon>

namespace kestrune {

namespace {

// A parent is appended before its children: a root holding A (with child B) and C gives root 0, A
// 1, B 2, C 1.
void appendFlat(const FolderNode& node, int depth, QList<FlatFolder>& out) {
    out.append({&node, depth});
    for (const FolderNode& child : node.children) appendFlat(child, depth + 1, out);
}

}  // namespace

QList<FlatFolder> flattenTree(const FolderNode& tree, int depth) {
    QList<FlatFolder> rows;
    appendFlat(tree, depth, rows);
    return rows;
}

FolderTreeListModel::FolderTreeListModel(QObject* parent) : QAbstractListModel(parent) {}

void FolderTreeListModel::setTree(const std::optional<FolderNode>& tree) {
    // An equal tree causes no reset, which would cost attached views their selection.
    if (tree == m_tree) return;
    beginResetModel();
    m_tree = tree;
    // Flattens the model's own copy, not the argument: the rows hold pointers to nodes, which must
    // live as long as the rows do.
    m_rows = m_tree ? flattenTree(*m_tree) : QList<FlatFolder>{};
    endResetModel();
}

// A list has no rows beneath a row, so a valid parent gets 0.
int FolderTreeListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant FolderTreeListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const FlatFolder& row = m_rows[index.row()];
    const bool root = row.depth == 0;
    switch (role) {
    case Qt::DisplayRole: return row.node->name;
    case kDepthRole: return row.depth;
    case Qt::DecorationRole: {
        // Both icons are made on first use and then shared by all rows and models, keeping the
        // colours of that moment.
        static const QIcon rootIcon(tintedSymbol(QStringLiteral("folder.fill"), 12, palette::accent()));
        static const QIcon folderIcon(tintedSymbol(QStringLiteral("folder"), 12, palette::secondaryText()));
        return root ? rootIcon : folderIcon;
    }
    case Qt::ForegroundRole: return root ? palette::primaryText() : palette::secondaryText();
    case Qt::FontRole: {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(11);
        return mono;
    }
    default: return {};
    }
}

void FolderTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem indented(option);
    // Only the left edge moves: at depth 2 the row starts 28 px further in and is that much
    // narrower.
    indented.rect.setLeft(option.rect.left() + index.data(FolderTreeListModel::kDepthRole).toInt() * kIndent);
    QStyledItemDelegate::paint(painter, indented, index);
}

QSize FolderTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Adds the same offset that paint uses, so an indented name still has its full width.
    return {size.width() + index.data(FolderTreeListModel::kDepthRole).toInt() * kIndent, size.height()};
}

}  // namespace kestrune
