#pragma once

#include "classify/ClassificationStrategy.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace kestrune::test {

// Makes a media file with ffmpeg: `inputArguments` come before the output path. Returns the path,
// or an empty text when ffmpeg failed (its error output is printed).
QString makeMedia(const QString& path, const QStringList& inputArguments);

// A tiny WAV file of exactly `seconds` (8 kHz, 8 bit, mono).
QString makeWav(const QString& path, int seconds);

// ZIP archives (path, entry names), each entry a small file; one tool start for all of them.
bool makeZips(const std::vector<std::pair<QString, QStringList>>& archives);

// Runs a strategy and waits for its answer on the main thread.
AssetType classifyNow(ClassificationStrategy& strategy, const QString& path,
                      const std::optional<DownloadMetadata>& metadata = std::nullopt,
                      const std::optional<QString>& originUrl = std::nullopt);

}  // namespace kestrune::test
