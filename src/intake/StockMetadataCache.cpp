/*
 * Matches downloaded files to stock records posted shortly before. add() derives lookup keys from
 * a record, and one shared entry then stands in the address table, the name table and a queue in
 * order of arrival. Lookups normalise their input the same way, so keys meet only if both sides go
 * through the same functions. findForFile() goes from the strongest evidence to the weakest:
 * origin address, then name, then mere recency. Expired or surplus entries leave when a record is
 * added, and the queue decides which.
 */
#include "intake/StockMetadataCache.h"

#include <QRegularExpression>

namespace kestrune {

namespace {

// Texts that differ only in Unicode composition count as equal, so everything is compared in NFC.
QString canonical(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

// Covers tabs and Unicode space separators such as the no-break space, but not line breaks.
bool isHorizontalSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimHorizontalSpace(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text.at(start))) ++start;
    while (end > start && isHorizontalSpace(text.at(end - 1))) --end;
    return text.mid(start, end - start);
}

// An empty needle is never contained.
bool containsText(const QString& haystack, const QString& needle) {
    return !needle.isEmpty() && canonical(haystack).contains(canonical(needle));
}

// Eight characters count as 16 bytes plus the string object itself.
qint64 textBytes(const QString& text) { return qint64(sizeof(QString)) + text.size() * qint64(sizeof(QChar)); }

// What a record and its keys take in memory, near enough to bound a flood of them.
qint64 approximateBytes(const StockMetadata& m, const QStringList& urlKeys, const std::optional<QString>& nameKey) {
    qint64 bytes = 256;  // the entry, its pointers and the tables' nodes
    for (const auto* text : {&m.downloadUrl, &m.finalUrl, &m.filename, &m.startTime, &m.provider, &m.pageUrl,
                             &m.title, &m.album, &m.energy, &m.scrapedAt, &m.sentAt})
        if (*text) bytes += textBytes(**text);
    for (const auto* list : {&m.artists, &m.genres, &m.moods, &m.instruments, &m.videoThemes, &m.tags})
        if (*list)
            for (const QString& text : **list) bytes += textBytes(text);
    for (const QString& key : urlKeys) bytes += textBytes(key);
    if (nameKey) bytes += textBytes(*nameKey);
    return bytes;
}

// "/a/b/" gives "b". Without a slash, lastIndexOf() returns -1 and the whole text is kept; "/"
// alone gives an empty name.
QString lastPathComponent(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

}  // namespace

StockMetadataCache& StockMetadataCache::shared() {
    static StockMetadataCache instance;
    return instance;
}

StockMetadataCache::StockMetadataCache(Clock clock) : m_clock(std::move(clock)) {}

// "Song (1).MP3" becomes "song". The extension must go first, because the copy counter is matched
// only at the end of the text. One counter is removed per call: "a (1) (2).wav" keeps "a (1)".
QString StockMetadataCache::normalizeFilename(const QString& name) {
    static const QRegularExpression copyCounter(QStringLiteral("\\s*\\(\\d+\\)\\s*$"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    QString key = name.toLower();
    const qsizetype dot = key.lastIndexOf(u'.');
    if (dot >= 0) key.truncate(dot);
    key.replace(copyCounter, QString());
    return canonical(trimHorizontalSpace(key));
}

QString StockMetadataCache::normalizeUrl(const QString& text) {
    // Query and fragment go; everything else stays exactly as given (no re-encoding, no case change).
    qsizetype cut = text.size();
    // The earlier of the two marks decides, whichever it is: "a/b.wav?x=1#t" and "a/b.wav#t?x"
    // both give "a/b.wav".
    for (QChar mark : {QChar(u'?'), QChar(u'#')}) {
        const qsizetype at = text.indexOf(mark);
        if (at >= 0 && at < cut) cut = at;
    }
    return canonical(text.left(cut));
}

void StockMetadataCache::add(const StockMetadata& metadata) {
    QMutexLocker lock(&m_lock);
    auto entry = std::make_shared<CacheEntry>();
    entry->metadata = metadata;
    entry->receivedAt = m_clock();
    for (const auto& address : {metadata.downloadUrl, metadata.finalUrl})
        if (address) entry->urlKeys.append(normalizeUrl(*address));
    if (metadata.filename) entry->nameKey = normalizeFilename(*metadata.filename);
    // Measured once and stored, so removeOldest() subtracts exactly what was added here and
    // m_bytes stays the sum over the queue.
    entry->bytes = approximateBytes(metadata, entry->urlKeys, entry->nameKey);

    const EntryPointer stored = std::move(entry);
    // A key already present now points to the newer entry; the older one stays in the queue until
    // its turn to leave.
    for (const QString& key : stored->urlKeys) m_urlCache.insert(key, stored);
    if (stored->nameKey) m_filenameCache.insert(*stored->nameKey, stored);
    m_recentMetadata.push_back(stored);
    m_bytes += stored->bytes;
    for (const auto& callback : m_callbacks) callback(metadata);
    // Runs after the insert, so the new record counts towards the limits; one larger than
    // kMaxBytes pushes out everything, itself included.
    cleanupOldEntries();
}

void StockMetadataCache::cleanupOldEntries() {
    // Entries stand in the order added, so the expired and the surplus are all at the front.
    const TimeStamp cutoff = m_clock() - kExpirySeconds;
    // An entry exactly kExpirySeconds old goes: at time 1000 the cutoff is 400, so one received at
    // 400 leaves and one at 401 stays.
    while (!m_recentMetadata.empty() &&
           (!(m_recentMetadata.front()->receivedAt > cutoff) ||
            m_recentMetadata.size() > static_cast<size_t>(kMaxEntries) || m_bytes > kMaxBytes)) {
        removeOldest();
    }
}

// Needs m_lock held and a queue that is not empty.
void StockMetadataCache::removeOldest() {
    // This copy of the pointer keeps the entry, and the keys read from it below, alive after the
    // pop.
    const EntryPointer oldest = m_recentMetadata.front();
    m_recentMetadata.pop_front();
    m_bytes -= oldest->bytes;
    const auto release = [&oldest](QHash<QString, EntryPointer>& table, const QString& key) {
        const auto it = table.find(key);
        // Compares pointers, not contents, so a later record with the same key keeps its place. If
        // both addresses of a record gave one key, the second release finds nothing and does no
        // harm.
        if (it != table.end() && *it == oldest) table.erase(it);
    };
    for (const QString& key : oldest->urlKeys) release(m_urlCache, key);
    if (oldest->nameKey) release(m_filenameCache, *oldest->nameKey);
}

std::optional<StockMetadata> StockMetadataCache::findByUrl(const QString& address) const {
    QMutexLocker lock(&m_lock);
    const auto it = m_urlCache.constFind(normalizeUrl(address));
    if (it == m_urlCache.cend()) return std::nullopt;
    return (*it)->metadata;
}

std::optional<StockMetadata> StockMetadataCache::findByFilename(const QString& name) const {
    QMutexLocker lock(&m_lock);
    return findByFilenameLocked(name);
}

// The caller must hold m_lock: QMutex is not recursive, so findForFile() would deadlock if it went
// through findByFilename().
std::optional<StockMetadata> StockMetadataCache::findByFilenameLocked(const QString& name) const {
    const QString key = normalizeFilename(name);
    if (const auto it = m_filenameCache.constFind(key); it != m_filenameCache.cend()) return (*it)->metadata;

    QString keyWithSpaces = key;
    // Lets a file named "artist - song" match a title written as "artist song live".
    keyWithSpaces.replace(QStringLiteral(" - "), QStringLiteral(" "));
    // Newest first, and the first record to pass a test wins, even if an older one would fit more
    // closely.
    for (auto it = m_recentMetadata.crbegin(); it != m_recentMetadata.crend(); ++it) {
        const StockMetadata& r = (*it)->metadata;
        if (r.filename && normalizeFilename(*r.filename) == key) return r;
        if (!r.title) continue;
        const QString title = r.title->toLower();
        if (containsText(key, title)) return r;
        if (containsText(title, keyWithSpaces)) return r;
        const bool hasArtist = r.artists && !r.artists->isEmpty() && !r.artists->first().isEmpty();
        const QString combined = hasArtist ? r.artists->first() + QStringLiteral(" - ") + *r.title : *r.title;
        // Catches titles that normalising shortens: "Artist - Song (2).wav" has the key "artist -
        // song", which does not contain the title "song (2)", yet artist and title combined reduce
        // to that same key.
        if (normalizeFilename(combined) == key) return r;
    }
    return std::nullopt;
}

std::optional<StockMetadata> StockMetadataCache::findForFile(const QString& filePath,
                                                             const QStringList& originUrls) const {
    QMutexLocker lock(&m_lock);
    // The first address with a record wins, so the order of originUrls matters.
    for (const QString& address : originUrls) {
        if (const auto it = m_urlCache.constFind(normalizeUrl(address)); it != m_urlCache.cend()) return (*it)->metadata;
    }
    if (auto byName = findByFilenameLocked(lastPathComponent(filePath))) return byName;

    // Any file asked about shortly after a post belongs to the newest such post, whatever its name.
    const TimeStamp cutoff = m_clock() - kRecentWindowSeconds;
    for (auto it = m_recentMetadata.crbegin(); it != m_recentMetadata.crend(); ++it) {
        if ((*it)->receivedAt > cutoff) return (*it)->metadata;
    }
    return std::nullopt;
}

// A callback hears only of records added after it is registered, and stays for the life of the
// cache.
void StockMetadataCache::onMetadataReceived(Callback callback) {
    QMutexLocker lock(&m_lock);
    m_callbacks.append(std::move(callback));
}

StockMetadataCache::Stats StockMetadataCache::getStats() const {
    QMutexLocker lock(&m_lock);
    // The first two numbers count keys, not records: a record with two different addresses counts
    // twice, and records sharing a name count once.
    return {static_cast<int>(m_urlCache.size()), static_cast<int>(m_filenameCache.size()),
            static_cast<int>(m_recentMetadata.size()), m_bytes};
}

}  // namespace kestrune
