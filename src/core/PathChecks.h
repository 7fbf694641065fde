#pragma once

#include "platform/FileSystemType.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>

namespace kestrune {

struct PathCheckError {
    enum class Kind {
        empty, containsSlash, containsNul, dotName, tooLong, outside,
        diskCharacter,  // a character the destination's file system cannot hold (`character`)
        diskTrailing,   // a dot at the end, which Windows' file systems refuse or drop
    };
    Kind kind;
    QString input;  // the name, mapping or path at fault
    QString character = {};                               // diskCharacter: the one refused
    FileSystemKind fileSystem = FileSystemKind::posix;    // the disk kinds: whose rule it is

    QString message() const;

    bool operator==(const PathCheckError&) const = default;
};

// Checks for names and paths built from outside input (model answers, posted metadata, typed names,
// names read from project files), so that nothing is created outside the folder it was meant for.
class PathChecks {
public:
    // Spaces (any Unicode space separator) and tabs off both ends; line breaks stay. How typed
    // names are trimmed before they are checked.
    static QString trimSpacesAndTabs(const QString& text);

    // The most bytes (UTF-8, as the name is written to disk) one folder or file name can hold.
    static constexpr qsizetype kMaxNameBytes = 255;

    // One path component: trimmed, non-empty, no "/" or NUL, not "." or "..", at most kMaxNameBytes,
    // and nothing the destination's file system cannot hold. Gives the trimmed name. How a name the
    // user types is judged: refused where typed, with the reason.
    static Result<QString, PathCheckError> component(const QString& name,
                                                     FileSystemKind fileSystem = FileSystemKind::posix);

    // The name a disk of that kind can hold, for a name from outside (a download, a card file, a
    // site's label): every character it cannot hold becomes "_", a name of dots only becomes
    // underscores, and on FAT, exFAT and NTFS dots and blanks at the end go. Empty stays empty;
    // nothing else is trimmed. Every writer and every preview of such a name asks this.
    static QString nameOnDisk(const QString& name, FileSystemKind fileSystem);
    // folder + "/" + the name as the folder's disk can hold it (asks the mount table).
    static QString childOnDisk(const QString& folder, const QString& name);

    // A relative path of several components such as "Audio/Music": each piece checked as above.
    static Result<QStringList, PathCheckError> components(const QString& relativePath,
                                                          FileSystemKind fileSystem = FileSystemKind::posix);

    // Whole components: path equals root or begins with root + "/". A trailing "/" of root is ignored,
    // "/" holds every path, an empty root holds nothing. No cleaning: "/Work2/x" is not under "/Work".
    static bool isUnder(const QString& path, const QString& root);

    // isUnder after lexical cleaning of both ("/a/b/../c" -> "/a/c"); symlinks are not resolved.
    static bool liesInside(const QString& path, const QString& root);

    // base + the checked pieces of relativePath, refused when the result would leave base.
    static Result<QString, PathCheckError> joinInside(const QString& base, const QString& relativePath);
};

}  // namespace kestrune
