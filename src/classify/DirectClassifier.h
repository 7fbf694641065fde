#pragma once

#include "core/AssetType.h"
#include "core/DetectedSource.h"
#include "core/DownloadMetadata.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune {

struct DirectClassificationResult {
    std::optional<AssetType> assetType;  // absent only for a file type the rules do not know
    DetectionConfidence confidence = DetectionConfidence::low;
    QString reason;  // which rule fired
};

// Decides an asset type from a file name, its media metadata and its origin URL by fixed, ordered
// rules. Pure: no file access, no state; safe from any thread.
class DirectClassifier {
public:
    DirectClassifier();
    static DirectClassifier& shared();

    // `filename` is the last path component, extension included.
    DirectClassificationResult classify(const QString& filename,
                                        const std::optional<DownloadMetadata>& metadata,
                                        const std::optional<QString>& originUrl) const;

    const QSet<QString> audioExtensions;
    const QSet<QString> videoExtensions;
    const QSet<QString> imageExtensions;
    const QSet<QString> motionGraphicExtensions;
    const QStringList stemsKeywords;
    const QStringList sfxKeywords;
    const QStringList voKeywords;
    const QStringList musicKeywords;
    const QStringList stockFootageKeywords;
    const QStringList motionGraphicKeywords;
    const QStringList stockFootagePlatforms;

private:
    DirectClassificationResult classifyVideo(const QString& lower,
                                             const std::optional<DownloadMetadata>& metadata,
                                             const std::optional<QString>& origin) const;
    DirectClassificationResult classifyAudio(const QString& lower,
                                             const std::optional<DownloadMetadata>& metadata,
                                             const std::optional<QString>& origin) const;
};

}  // namespace kestrune
