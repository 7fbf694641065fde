#pragma once

#include "core/FolderTemplate.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

namespace kestrune {

// One row of a folder tree as a list: the node and how deep it lies (the root at 0).
struct FlatFolder {
    const FolderNode* node = nullptr;
    int depth = 0;
};

// The tree in pre-order: each node, then its children's lists in order. Points into `tree`.
QList<FlatFolder> flattenTree(const FolderNode& tree, int depth = 0);

// A scanned tree as rows for a list view, flattened once: thousands of folders stay one view.
class FolderTreeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kDepthRole = Qt::UserRole + 1;

    explicit FolderTreeListModel(QObject* parent = nullptr);
    void setTree(const std::optional<FolderNode>& tree);
    const QList<FlatFolder>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::optional<FolderNode> m_tree;
    QList<FlatFolder> m_rows;
};

// Draws a row indented by its depth, the folder symbol moving in with the name.
class FolderTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kIndent = 14;
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kestrune
