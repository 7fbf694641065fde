/*
 * Makes and keeps the tiles by path. A call to tile() either finds an entry or sends one request,
 * whose answer goes through store() into the hash, the use list and the byte count. These three
 * change together: every entry has one node in the list, and the count is the sum of bytesOf()
 * over the entries.
 */
#include "ui/cardkeep/CardkeepTileImages.h"

#include "cardkeep/CardkeepThumbnailCache.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrune {

namespace {

constexpr qreal kTileCornerRadius = 3;

QPixmap makeTile(const QImage& image, int size, qreal ratio) {
    // Works in device pixels: 32 points at ratio 2 give 64. At least 1, as a painter can't open on
    // a null pixmap.
    const int pixels = std::max(1, qRound(size * ratio));
    // Most of the way by sampling, the last halving smoothed: tiles are made while rows paint.
    const QImage coarse = image.width() > 4 * pixels && image.height() > 4 * pixels
                              ? image.scaled(2 * pixels, 2 * pixels, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation)
                              : image;
    const QImage filled = coarse.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap tile(pixels, pixels);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, pixels, pixels), kTileCornerRadius * ratio, kTileCornerRadius * ratio);
    painter.setClipPath(clip);
    // The overhang is cut evenly on both sides: an image filled to 85 by 64 for a 64 pixel tile
    // starts at x = -10.
    painter.drawImage(QPoint((pixels - filled.width()) / 2, (pixels - filled.height()) / 2), filled);
    painter.end();
    // Set after painting, since the painter would otherwise take the pixel coordinates above as
    // points.
    tile.setDevicePixelRatio(ratio);
    return tile;
}

}  // namespace

CardkeepTileImages::CardkeepTileImages(Request request, std::int64_t maxBytes, QObject* parent)
    : QObject(parent), m_request(std::move(request)), m_maxBytes(maxBytes) {
    if (!m_request)
        m_request = [](const QString& path, QObject* context, ThumbnailCache::Callback done) {
            CardkeepThumbnailCache::shared().thumbnail(path, context, std::move(done));
        };
}

std::int64_t CardkeepTileImages::bytesOf(const Entry& entry) {
    const std::int64_t tileBytes = std::int64_t(entry.tile.width()) * entry.tile.height() * 4;
    return ThumbnailCache::imageBytes(entry.image) + tileBytes;
}

QPixmap CardkeepTileImages::tile(const QString& path, int size, qreal ratio) {
    auto found = m_entries.find(path);
    if (found == m_entries.end()) {
        if (m_inFlight.contains(path)) return {};
        // Marked before the request, because an answer given at once removes the mark again.
        m_inFlight.insert(path);
        m_answeringNow = path;
        m_request(path, this, [this, path](const ThumbnailCache::Result& result) {
            m_inFlight.remove(path);
            // The mark is already gone here, so a later tile() asks again after a failure.
            if (!result || result->isNull()) return;  // the placeholder stays
            store(path, *result);
            // An answer given at once reaches the caller as the return value, so only later ones
            // are signalled.
            if (path != m_answeringNow) emit arrived(path);
        });
        m_answeringNow.clear();
        found = m_entries.find(path);
        if (found == m_entries.end()) return {};
    }
    Entry& entry = *found;
    // Splicing moves the node to the front and keeps entry.use valid.
    m_uses.splice(m_uses.begin(), m_uses, entry.use);
    if (entry.tileSize != size || entry.tileRatio != ratio) {
        // A new size is drawn from the image held: no new request.
        m_bytes -= bytesOf(entry);
        entry.tile = makeTile(entry.image, size, ratio);
        entry.tileSize = size;
        entry.tileRatio = ratio;
        m_bytes += bytesOf(entry);
    }
    return entry.tile;
}

void CardkeepTileImages::store(const QString& path, const QImage& image) {
    if (auto old = m_entries.find(path); old != m_entries.end()) {
        m_bytes -= bytesOf(*old);
        m_uses.erase(old->use);
        m_entries.erase(old);
    }
    m_uses.push_front(path);
    // Tile size 0 makes the next tile() draw it.
    Entry entry{image, {}, 0, 0, m_uses.begin()};
    m_bytes += bytesOf(entry);
    m_entries.insert(path, entry);
    // The one just stored stays, even alone above the bound.
    while (m_bytes > m_maxBytes && m_uses.size() > 1) {
        const QString oldest = m_uses.back();
        m_uses.pop_back();
        m_bytes -= bytesOf(m_entries.value(oldest));
        m_entries.remove(oldest);
    }
}

}  // namespace kestrune
