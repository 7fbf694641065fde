#pragma once

#include <QString>
#include <array>
#include <optional>

namespace kestrune {

// The stock-media source a download was attributed to; the raw value is its display name and JSON form.
enum class DetectedSource {
    epidemicSound, artlist, freesound, adobeStock, shutterstock, iStock, gettyImages, pond5,
    depositphotos, youtube4K, unknown
};

inline constexpr std::array<DetectedSource, 11> kAllDetectedSources = {
    DetectedSource::epidemicSound, DetectedSource::artlist,      DetectedSource::freesound,
    DetectedSource::adobeStock,    DetectedSource::shutterstock, DetectedSource::iStock,
    DetectedSource::gettyImages,   DetectedSource::pond5,        DetectedSource::depositphotos,
    DetectedSource::youtube4K,     DetectedSource::unknown};

QString rawValue(DetectedSource source);
std::optional<DetectedSource> detectedSourceFromRaw(const QString& raw);

// Never stored; the rule classifier's results use the same three levels.
enum class DetectionConfidence { high, medium, low };

}  // namespace kestrune
