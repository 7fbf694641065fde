/*
 * Paints each row from the model and the shared look, sending day headers and files down separate
 * paths. The rectangle helpers are the single source of a file row's geometry: painting uses them,
 * and the list view hit-tests against the same label rectangle, so what is drawn and what reacts
 * stay together. The look is read afresh at each paint. A change that alters row heights must also
 * go through lookChanged, or the view keeps its old layout.
 */
#include "ui/cardkeep/CardkeepFileRowDelegate.h"

#include "core/Localization.h"
#include "ui/cardkeep/CardkeepFileListModel.h"
#include "ui/cardkeep/CardkeepTileImages.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QApplication>
#include <QDateTime>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestrune {

namespace {

constexpr int kRowPadX = 8;
constexpr int kRowPadY = 4;
constexpr int kRowGap = 8;

QFont rowFont(int size, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

QFont rowMonospacedFont(int size) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(size);
    return font;
}

// Saving and restoring keeps the antialiasing, pen and brush set here from leaking into whatever
// the caller draws next.
void fillRowShape(QPainter* painter, const QRectF& rect, qreal radius, const QColor& color) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawRoundedRect(rect, radius, radius);
    painter->restore();
}

}  // namespace

// Model, tiles and look are kept by reference and must outlive the delegate; a temporary Look
// would leave m_look dangling.
CardkeepFileRowDelegate::CardkeepFileRowDelegate(const CardkeepFileListModel& model, CardkeepTileImages& tiles,
                                                 const Look& look, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_tiles(tiles), m_look(look) {}

// The dash stands for a missing entry only; a file assigned an empty name yields that empty name.
QString CardkeepFileRowDelegate::binLabelText(const QMap<QUuid, QString>& assignments, const QUuid& file) {
    const auto found = assignments.find(file);
    return found == assignments.end() ? QStringLiteral("\u2014") : *found;
}

// The width is a fixed hint; painting works from the rectangle in the option instead.
QSize CardkeepFileRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (m_model.rowAt(index.row()).isDay) return {200, kDayRowHeight};
    return {200, fileRowHeight()};
}

// With a thumbnail of 24 this is max(24, 16) + 8 + 2 = 34. Thumbnails under 16 no longer shrink
// the row, because the mark then sets the height, giving 26.
int CardkeepFileRowDelegate::fileRowHeight() const {
    // Rows lie 2 points apart; the gap is part of each row.
    return std::max(m_look.thumbnailSize, kMarkSize + 2) + 2 * kRowPadY + 2;
}

// One index is enough, since an item view answers sizeHintChanged by laying out all its items
// again. An empty model has no index to send and nothing to measure.
void CardkeepFileRowDelegate::lookChanged(const CardkeepFileListModel& model) {
    if (model.rowCount() > 0) emit sizeHintChanged(model.index(0));
}

// The 2 points taken off the bottom are the gap between rows. QRect::center() rounds down for even
// heights, hence the + 1: in a row 34 high at y 0 the body is 32 high with its centre at 15, so
// the mark starts at 9 and leaves 9 points above and below.
QRect CardkeepFileRowDelegate::markRect(const QRect& row) const {
    const QRect body = row.adjusted(0, 0, 0, -2);
    return {body.left() + kRowPadX, body.center().y() - kMarkSize / 2 + 1, kMarkSize, kMarkSize};
}

// QRect::right() is the last point inside, so + 1 steps past it. For a row at x 0 the mark covers
// 8 to 21 and the tile starts at 30.
QRect CardkeepFileRowDelegate::tileRect(const QRect& row) const {
    const QRect body = row.adjusted(0, 0, 0, -2);
    const int size = m_look.thumbnailSize;
    return {markRect(row).right() + 1 + kRowGap, body.top() + (body.height() - size) / 2, size, size};
}

// In a row 300 wide at x 0 the label covers 212 to 291, leaving 8 points free at the right edge.
QRect CardkeepFileRowDelegate::binLabelRect(const QRect& row) const {
    if (m_look.binNames.isEmpty()) return {};
    const QRect body = row.adjusted(0, 0, 0, -2);
    return {body.right() - kRowPadX - kBinLabelWidth + 1, body.center().y() - 9 + 1, kBinLabelWidth, 18};
}

// The column moves right when there is no label. In a row 300 wide its last point is 203 beside a
// label starting at 212, and 291 without one.
QRect CardkeepFileRowDelegate::sizeRect(const QRect& row) const {
    const QRect body = row.adjusted(0, 0, 0, -2);
    const QRect label = binLabelRect(row);
    const int right = label.isEmpty() ? body.right() - kRowPadX : label.left() - kRowGap - 1;
    return {right - kSizeWidth + 1, body.top(), kSizeWidth, body.height()};
}

// The tint is part of the key with its alpha, so the same symbol in another colour or opacity gets
// its own entry. Entries stay for the delegate's lifetime.
QPixmap CardkeepFileRowDelegate::symbol(const QString& name, int size, const QColor& tint) const {
    const QString key = name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + tint.name(QColor::HexArgb);
    auto found = m_symbols.find(key);
    if (found == m_symbols.end()) found = m_symbols.insert(key, tintedSymbol(name, size, tint));
    return *found;
}

void CardkeepFileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const CardkeepFileListModel::Row& row = m_model.rowAt(index.row());
    if (row.isDay) paintDay(painter, option.rect, row.day);
    else paintFile(painter, option, row.file);
}

// Draws from the left with a running x, but places the count at the right edge first, because the
// date's width is bounded by where the count begins. For a row at x 0 the chevron sits at 4, the
// calendar at 20 and the name at 36.
void CardkeepFileRowDelegate::paintDay(QPainter* painter, const QRect& rect, int dayIndex) const {
    const CardkeepFileListModel::Day& day = m_model.days()[dayIndex];
    const QColor secondary = palette::secondaryText();
    const int cy = rect.center().y();
    int x = rect.left() + 4;
    const QString chevron = m_model.isDayExpanded(dayIndex) ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
    painter->drawPixmap(x, cy - 5, symbol(chevron, 10, secondary));
    x += 10 + 6;
    painter->drawPixmap(x, cy - 5, symbol(QStringLiteral("calendar"), 10, secondary));
    x += 10 + 6;
    const QString count = uiFormat(QStringLiteral("%lld"), {QString::number(day.files.size())});
    // The font has to be set before measuring, since fontMetrics() describes the painter's current
    // font.
    painter->setFont(rowFont(10));
    painter->setPen(secondary);
    const int countWidth = painter->fontMetrics().horizontalAdvance(count);
    const QRect countRect(rect.right() - kRowPadX - countWidth + 1, rect.top(), countWidth, rect.height());
    painter->drawText(countRect, Qt::AlignVCenter | Qt::AlignRight, count);

    painter->setFont(rowFont(11, QFont::Medium));
    painter->setPen(QApplication::palette().color(QPalette::WindowText));
    const QString name = day.day.displayName(true);
    const int nameWidth = painter->fontMetrics().horizontalAdvance(name);
    painter->drawText(QRect(x, rect.top(), nameWidth + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    x += nameWidth + 6;
    if (day.day.date) {
        painter->setFont(rowFont(10));
        painter->setPen(secondary);
        // The date is in seconds since the epoch, shown in local time. floor keeps moments before
        // 1970 from being rounded forward: -0.0005 s becomes -1 ms, where a plain cast would give
        // 0.
        const QString date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(*day.day.date * 1000.0))).toString(QStringLiteral("dd-MM-yyyy"));
        painter->drawText(QRect(x, rect.top(), countRect.left() - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, date);
    }
}

// Later steps draw over earlier ones, so the selection background comes first. The name is fitted
// last among the main columns, into what the tile and the size leave.
void CardkeepFileRowDelegate::paintFile(QPainter* painter, const QStyleOptionViewItem& option, int fileIndex) const {
    const CardkeepSourceFile& file = m_model.browsingOrder()[fileIndex];
    const QRect row = option.rect;
    const QRect body = row.adjusted(0, 0, 0, -2);
    const QColor accent = palette::accent();
    const QColor secondary = palette::secondaryText();
    // A null set counts as nothing selected.
    const bool selected = m_look.selected && m_look.selected->contains(file.id);
    if (selected) fillRowShape(painter, body, 5, withOpacity(accent, 0.15));

    const QRect mark = markRect(row);
    painter->drawPixmap(mark.topLeft(), selected ? symbol(QStringLiteral("checkmark.circle.fill"), kMarkSize, accent)
                                                 : symbol(QStringLiteral("circle"), kMarkSize, withOpacity(secondary, 0.4)));

    const QRect tile = tileRect(row);
    QPixmap image;
    // Other categories never ask for a tile. They share the placeholder below with videos and
    // photos whose image came back null.
    if (file.category == CardkeepFileCategory::video || file.category == CardkeepFileCategory::photo)
        image = m_tiles.tile(file.relativePath, tile.width(), painter->device()->devicePixelRatioF());
    if (!image.isNull()) {
        painter->drawPixmap(tile.topLeft(), image);
    } else {
        fillRowShape(painter, tile, 3, palette::controlBackground());
        // A tile of 24 gives an icon of 10; the lower bound keeps a very small tile from asking
        // for a symbol of size 0.
        const int iconSize = std::max(1, qRound(tile.width() * 0.4));
        const QString name = file.category == CardkeepFileCategory::video ? QStringLiteral("film") : QStringLiteral("photo");
        const QPixmap icon = symbol(name, iconSize, withOpacity(secondary, 0.5));
        painter->drawPixmap(tile.center().x() - iconSize / 2 + 1, tile.center().y() - iconSize / 2 + 1, icon);
    }

    const QRect size = sizeRect(row);
    painter->setFont(rowFont(10));
    painter->setPen(secondary);
    painter->drawText(size, Qt::AlignVCenter | Qt::AlignRight, Localization::shared().byteCount(file.fileSize));

    const int nameLeft = tile.right() + 1 + kRowGap;
    // In a row 300 wide with a label and a tile of 24, the name starts at 62 and the size at 149,
    // which leaves 79. The clamp gives a narrow row a width of 0 instead of a negative one.
    const QRect nameRect(nameLeft, body.top(), std::max(0, size.left() - kRowGap - nameLeft), body.height());
    painter->setFont(rowMonospacedFont(12));
    painter->setPen(QApplication::palette().color(QPalette::WindowText));
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                      painter->fontMetrics().elidedText(file.fileName, Qt::ElideMiddle, nameRect.width()));

    const QRect label = binLabelRect(row);
    // The map is dereferenced further down, so a null one has to end the painting here even when
    // bins exist.
    if (label.isEmpty() || !m_look.assignments) return;
    const bool assigned = m_look.assignments->contains(file.id);
    fillRowShape(painter, label, 4, assigned ? withOpacity(accent, 0.1) : palette::controlBackground());
    const QRect inner = label.adjusted(6, 2, -6, -2);
    const QPixmap chevron = symbol(QStringLiteral("chevron.up.chevron.down"), 7, secondary);
    painter->drawPixmap(inner.right() - 7 + 1, inner.center().y() - 3, chevron);
    painter->setFont(rowFont(10, assigned ? QFont::Medium : QFont::Normal));
    painter->setPen(assigned ? accent : secondary);
    // Leaves out the 7 points of the chevron and 3 of gap: of the label's 80 points, 68 remain
    // inside the padding and 58 for the text.
    const QRect text = inner.adjusted(0, 0, -(7 + 3), 0);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      painter->fontMetrics().elidedText(binLabelText(*m_look.assignments, file.id), Qt::ElideRight,
                                                        text.width()));
}

}  // namespace kestrune
