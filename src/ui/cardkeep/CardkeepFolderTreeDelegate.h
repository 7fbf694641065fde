#pragma once

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

class QTreeView;

namespace kestrune {

// Paints one row of the planned folder tree: guides, chevron or blank, folder symbol, name and the
// count badge (none for a folder without files below it).
class CardkeepFolderTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CardkeepFolderTreeDelegate(const QTreeView& view, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPixmap symbol(const QString& name, int size, const QColor& tint) const;

    const QTreeView& m_view;
    mutable QHash<QString, QPixmap> m_symbols;
};

}  // namespace kestrune
