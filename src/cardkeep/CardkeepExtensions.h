#pragma once

#include "cardkeep/CardkeepEnums.h"

#include <QSet>
#include <QString>

namespace kestrune {

// Which files on a camera card are media, and which are the camera's own housekeeping.
// Extensions are held lower-case without the dot; the sets are built once and never change.
class CardkeepExtensions {
public:
    static const QSet<QString>& video();
    static const QSet<QString>& audio();
    static const QSet<QString>& photo();
    static const QSet<QString>& ignoredFiles();        // exact, case-sensitive file names
    static const QSet<QString>& ignoredExtensions();
    static const QSet<QString>& ignoredFolderNames();  // upper-case folder names

    // Video before audio before photo; "dng" is video.
    static CardkeepFileCategory category(const QString& fileExtension);
    static bool shouldIgnore(const QString& fileName, const QString& fileExtension);
};

}  // namespace kestrune
