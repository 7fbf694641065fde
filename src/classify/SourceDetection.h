#pragma once

#include "core/AssetType.h"
#include "core/DetectedSource.h"
#include "core/DownloadMetadata.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

// What the download intake recognised about a file's origin. The default value is "nothing found".
struct SourceDetectionResult {
    DetectedSource source = DetectedSource::unknown;
    std::optional<AssetType> assetType;
    DetectionConfidence confidence = DetectionConfidence::low;
    std::optional<QString> scrapedGenre;
    std::optional<QString> scrapedMood;
    std::optional<QString> sfxCategory;
    std::optional<QString> originUrl;  // not read by the classifier
};

// How the classifier asks the download intake which stock site a file came from. The intake
// provides the real detector; until it is wired in, NoSourceDetection answers for every file.
class SourceDetection {
public:
    using Completion = std::function<void(SourceDetectionResult)>;

    virtual ~SourceDetection() = default;

    // Never fails. With `enableScraping` the detector may use stock metadata the browser supplied.
    // `completion` runs once, later, on the main thread, unless `receiver` is destroyed first.
    virtual void detectWithScraping(const QString& path, const std::optional<DownloadMetadata>& metadata,
                                    bool enableScraping, QObject* receiver, Completion completion) = 0;
};

// Recognises nothing: source unknown, no type, low confidence.
class NoSourceDetection : public SourceDetection {
public:
    void detectWithScraping(const QString& path, const std::optional<DownloadMetadata>& metadata,
                            bool enableScraping, QObject* receiver, Completion completion) override;
};

}  // namespace kestrune
