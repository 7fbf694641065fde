#pragma once

#include <QLayout>
#include <QList>
#include <QPoint>
#include <QSize>

namespace kestrune {

// Lays its items out in rows, left to right, wrapping to a new row when the next item would pass
// the width. Items keep their ideal sizes and the tops of one row line up.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    struct Arrangement {
        QSize size;
        QList<QPoint> positions;  // one per item, in item order
    };

    // The first item of a row never wraps, so an item wider than `width` stands alone at x 0. The
    // width counts the spacing after the last item of the widest row. Width 0 gives one column.
    static Arrangement calculateLayout(int width, const QList<QSize>& itemSizes, int spacing);

    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 4);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;

    int spacing() const override { return m_spacing; }
    void setSpacing(int spacing) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The size with the width left open (one column).
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QSize> itemSizes() const;
    QSize withMargins(QSize size) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
};

}  // namespace kestrune
