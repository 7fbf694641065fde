#pragma once

#include "core/FolderTemplate.h"

#include <QAbstractListModel>
#include <QList>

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
    explicit FolderTreeListModel(QObject* parent = nullptr);
    void setTree(const std::optional<FolderNode>& tree);
    const QList<FlatFolder>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::optional<FolderNode> m_tree;
    QList<FlatFolder> m_rows;
};

}  // namespace kestrune
