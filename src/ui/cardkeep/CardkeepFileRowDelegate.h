#pragma once

#include <QHash>
#include <QMap>
#include <QPixmap>
#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QUuid>

namespace kestrune {

class CardkeepFileListModel;
class CardkeepTileImages;

// Paints the card file browser's rows: a day header (chevron, calendar, day name, date, count) or
// a file row (selection mark, thumbnail tile, name elided in the middle, size and, with bins, the
// bin-menu label), and tells where the mark and the label lie.
class CardkeepFileRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // What the rows show besides their file; owned by the browser's host.
    struct Look {
        const QSet<QUuid>* selected = nullptr;
        const QMap<QUuid, QString>* assignments = nullptr;
        QStringList binNames;
        int thumbnailSize = 24;
    };
    static constexpr int kDayRowHeight = 26;
    static constexpr int kMarkSize = 14;
    static constexpr int kSizeWidth = 55;
    static constexpr int kBinLabelWidth = 80;

    CardkeepFileRowDelegate(const CardkeepFileListModel& model, CardkeepTileImages& tiles, const Look& look,
                            QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    int fileRowHeight() const;
    // The look changed (thumbnail size, bins): rows are measured and painted again.
    void lookChanged(const CardkeepFileListModel& model);

    // Within a file row's rectangle.
    QRect markRect(const QRect& row) const;
    QRect tileRect(const QRect& row) const;
    // Empty without bin names.
    QRect binLabelRect(const QRect& row) const;
    // The label's text: the file's bin, else "—".
    static QString binLabelText(const QMap<QUuid, QString>& assignments, const QUuid& file);

private:
    void paintDay(QPainter* painter, const QRect& rect, int day) const;
    void paintFile(QPainter* painter, const QStyleOptionViewItem& option, int file) const;
    QRect sizeRect(const QRect& row) const;
    QPixmap symbol(const QString& name, int size, const QColor& tint) const;

    const CardkeepFileListModel& m_model;
    CardkeepTileImages& m_tiles;
    const Look& m_look;
    mutable QHash<QString, QPixmap> m_symbols;
};

}  // namespace kestrune
