/*
 * Converts a music mode to its stored string and back; parsing compares against rawValue, so both
 * directions share one spelling.
 */
#include "core/MusicMode.h"

namespace kestrune {

QString rawValue(MusicMode mode) {
    switch (mode) {
    case MusicMode::mood: return "mood";
    case MusicMode::genre: return "genre";
    }
    return "mood";
}

std::optional<MusicMode> musicModeFromRaw(const QString& raw) {
    for (MusicMode m : kAllMusicModes)
        if (rawValue(m) == raw) return m;
    return std::nullopt;
}

}  // namespace kestrune
