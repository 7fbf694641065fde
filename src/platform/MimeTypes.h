#pragma once

#include <QString>
#include <optional>

namespace kestrune {

// The type of a file as a MIME type name taken from its extension alone ("audio/mpeg" for
// "a.mp3"). Callers test it for "audio", "video", "movie" or "image".
class MimeTypes {
public:
    // Nothing for a name without an extension or with one the MIME database does not know.
    // Only the last extension of the last path component counts; the disk is never touched.
    static std::optional<QString> nameForFile(const QString& pathOrFileName);
};

}  // namespace kestrune
