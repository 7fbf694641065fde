/*
 * Turns a media source into its display text and back, both directions sharing the one switch.
 */
#include "core/DetectedSource.h"

namespace kestrune {

QString rawValue(DetectedSource source) {
    switch (source) {
    case DetectedSource::epidemicSound: return "Epidemic Sound";
    case DetectedSource::artlist: return "Artlist";
    case DetectedSource::freesound: return "Freesound";
    case DetectedSource::adobeStock: return "Adobe Stock";
    case DetectedSource::shutterstock: return "Shutterstock";
    case DetectedSource::iStock: return "iStock";
    case DetectedSource::gettyImages: return "Getty Images";
    case DetectedSource::pond5: return "Pond5";
    case DetectedSource::depositphotos: return "Depositphotos";
    case DetectedSource::youtube4K: return "YouTube 4K";
    case DetectedSource::unknown: return "Unknown";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "Unknown";
}

std::optional<DetectedSource> detectedSourceFromRaw(const QString& raw) {
    // The match is exact, case included: "Pond5" is found, "pond5" gives nullopt rather than
    // unknown. An enumerator left out of kAllDetectedSources would never be found.
    for (DetectedSource s : kAllDetectedSources)
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

}  // namespace kestrune
