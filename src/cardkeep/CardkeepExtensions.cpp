/*
 * Sorts files by extension into video, audio, photo or other, and tells which ones to pass over.
 * The sets are built on first use and shared by all callers. The two judgements are independent:
 * category calls an "xml" file other, and only shouldIgnore rejects it. Neither function looks at
 * the folder names, which are just offered as a set.
 */
#include "cardkeep/CardkeepExtensions.h"

namespace kestrune {

const QSet<QString>& CardkeepExtensions::video() {
    static const QSet<QString> set{"mp4", "mov", "mxf", "braw", "r3d", "ari", "mts", "m2ts", "avi", "mkv", "dng"};
    return set;
}

const QSet<QString>& CardkeepExtensions::audio() {
    static const QSet<QString> set{"wav", "aif", "aiff", "mp3", "aac", "flac", "bwf", "rf64"};
    return set;
}

const QSet<QString>& CardkeepExtensions::photo() {
    static const QSet<QString> set{"jpg", "jpeg", "png", "tiff", "tif", "cr3", "cr2", "arw", "nef", "raf", "heic"};
    return set;
}

const QSet<QString>& CardkeepExtensions::ignoredFiles() {
    static const QSet<QString> set{".DS_Store", "Thumbs.db", ".Spotlight-V100", ".fseventsd", ".Trashes"};
    return set;
}

const QSet<QString>& CardkeepExtensions::ignoredExtensions() {
    static const QSet<QString> set{"xml", "idx", "cif", "thm", "lrf", "lrv", "scr", "cpf", "mif", "bin"};
    return set;
}

const QSet<QString>& CardkeepExtensions::ignoredFolderNames() {
    static const QSet<QString> set{"THMBNL", "THM", "MISC", "CLIPINFO", "CANONMSC"};
    return set;
}

// The set entries must be lower-case to be found after this conversion. An extension passed with
// its dot, such as ".mp4", ends up as other.
CardkeepFileCategory CardkeepExtensions::category(const QString& fileExtension) {
    const QString ext = fileExtension.toLower();
    if (video().contains(ext)) return CardkeepFileCategory::video;
    if (audio().contains(ext)) return CardkeepFileCategory::audio;
    if (photo().contains(ext)) return CardkeepFileCategory::photo;
    return CardkeepFileCategory::other;
}

bool CardkeepExtensions::shouldIgnore(const QString& fileName, const QString& fileExtension) {
    if (ignoredFiles().contains(fileName)) return true;
    if (ignoredExtensions().contains(fileExtension.toLower())) return true;
    // Covers hidden files in general, so among the names in ignoredFiles only "Thumbs.db" depends
    // on the exact look-up.
    if (fileName.startsWith(QLatin1Char('.'))) return true;
    // These are prefix tests in any case: "journal1.txt" is ignored, and so is "journal_a.mov",
    // whatever its extension.
    const QString upper = fileName.toUpper();
    return upper.startsWith(QLatin1String("JOURNAL")) || upper.startsWith(QLatin1String("STATUS.BIN"));
}

}  // namespace kestrune
