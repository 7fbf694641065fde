#pragma once

#include <QString>
#include <array>
#include <optional>

namespace kestrune {

// Whether music is sorted into mood or genre subfolders; stored as its raw string.
enum class MusicMode { mood, genre };

inline constexpr std::array<MusicMode, 2> kAllMusicModes = {MusicMode::mood, MusicMode::genre};

QString rawValue(MusicMode mode);
std::optional<MusicMode> musicModeFromRaw(const QString& raw);

}  // namespace kestrune
