#pragma once

#include "core/ThumbnailCache.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>

#include <cstdint>
#include <functional>
#include <list>

namespace kestrune {

// The thumbnail tiles of the file rows in view. Images are held only for rows painted lately:
// the least recently painted go once their bytes pass the bound, and a row that comes back asks
// the card cache again (which answers at once when it still holds the image). At most one request
// per path is in flight. Main thread.
class CardkeepTileImages : public QObject {
    Q_OBJECT
public:
    // Asks the card thumbnail cache for `path`; `done` runs on the main thread (at once on a hit).
    using Request = std::function<void(const QString& path, QObject* context, ThumbnailCache::Callback done)>;
    static constexpr std::int64_t kMaxBytes = 24LL * 1024 * 1024;

    // `request` empty: the program's card thumbnail cache.
    explicit CardkeepTileImages(Request request = {}, std::int64_t maxBytes = kMaxBytes, QObject* parent = nullptr);

    // The tile of `path`, `size` points square at `ratio` device pixels per point: the image
    // scaled to fill, clipped and rounded. Null while there is none; asks for it then.
    QPixmap tile(const QString& path, int size, qreal ratio);

    std::int64_t heldBytes() const { return m_bytes; }
    int heldCount() const { return static_cast<int>(m_entries.size()); }

signals:
    // An image for `path` arrived after tile() asked for it.
    void arrived(const QString& path);

private:
    struct Entry {
        QImage image;
        QPixmap tile;
        int tileSize = 0;
        qreal tileRatio = 0;
        std::list<QString>::iterator use;
    };
    void store(const QString& path, const QImage& image);
    static std::int64_t bytesOf(const Entry& entry);

    Request m_request;
    const std::int64_t m_maxBytes;
    QHash<QString, Entry> m_entries;
    std::list<QString> m_uses;  // most recent first
    std::int64_t m_bytes = 0;
    QSet<QString> m_inFlight;
    QString m_answeringNow;  // the path whose request is being made, to tell an answer given at once
};

}  // namespace kestrune
