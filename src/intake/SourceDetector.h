#pragma once

#include "classify/SourceDetection.h"
#include "core/DownloadMetadata.h"
#include "core/SettingsSource.h"
#include "intake/StockMetadataCache.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kestrune {

// Tells which stock site or tool a download came from: the video downloader's folder, the sites'
// file-name patterns, the download's where-from addresses and its media tags, tried in that order.
// With scraping, the stock record the browser posted for the file adds a sure music or
// sound-effect type with genre, mood or category. Keeps no state; reads the settings, the file's
// attributes and the cache afresh at every call.
class SourceDetector : public SourceDetection {
public:
    static constexpr const char* kArtlistDomain = "artlist.io";
    static constexpr const char* kEpidemicSoundDomain = "epidemicsound.com";

    // `settings` gives the video downloader's folder (null: none); `cache` null: the shared cache.
    explicit SourceDetector(std::shared_ptr<SettingsSource> settings, StockMetadataCache* cache = nullptr);

    SourceDetectionResult detect(const QString& path, const std::optional<DownloadMetadata>& metadata) const;
    // detect(), then with `enableScraping` the file's stock record, when there is one.
    SourceDetectionResult detectNow(const QString& path, const std::optional<DownloadMetadata>& metadata,
                                    bool enableScraping) const;
    // The classifier's entry: detectNow(), answered later on the main thread.
    void detectWithScraping(const QString& path, const std::optional<DownloadMetadata>& metadata,
                            bool enableScraping, QObject* receiver, Completion completion) override;

    // The file's where-from addresses, in stored order; empty when there are none.
    static QStringList getAllOriginURLs(const QString& path);
    // The one address that tells most about the source: a song page, a track page, else the first
    // that is no file or home-page address.
    static std::optional<QString> chooseOrigin(const QStringList& addresses);

    // Hints from a stock page's address; nothing when it gives none or does not parse.
    static std::optional<QString> extractSfxCategory(const QString& pageUrl);
    static std::optional<QString> extractMusicGenreFromUrl(const QString& pageUrl);
    static std::optional<QString> extractMusicMoodFromUrl(const QString& pageUrl);
    // First letter of every word upper case, the rest lower case.
    static QString capitalized(const QString& text);

private:
    std::optional<SourceDetectionResult> detectYoutube4K(const QString& path, const QString& extension) const;

    std::shared_ptr<SettingsSource> m_settings;
    StockMetadataCache* m_cache;
};

}  // namespace kestrune
