#pragma once

#include "platform/FileSystemType.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune {

struct PathCheckError {
    enum class Kind {
        empty, containsSlash, containsNul, dotName, tooLong, outside,
        diskCharacter,  // a character the destination's file system cannot hold (`character`)
        diskTrailing,   // a dot at the end, which Windows' file systems refuse or drop
        diskDeviceName, // a Windows device name such as AUX (`character`), alone or with an extension
    };
    Kind kind;
    QString input;  // the name, mapping or path at fault
    QString character = {};  // diskCharacter: the one refused; diskDeviceName: the device's name as typed
    FileSystemKind fileSystem = FileSystemKind::posix;  // the disk kinds and tooLong: whose rule it is

    QString message() const;
    // Refused only by the rules of the destination's disk (its characters, its device names, its
    // measure): a name from outside is mapped to one it can hold instead.
    bool isDiskRule() const;

    bool operator==(const PathCheckError&) const = default;
};

// Checks for names and paths built from outside input (model answers, posted metadata, typed names,
// names read from project files), so that nothing is created outside the folder it was meant for.
class PathChecks {
public:
    // Spaces (any Unicode space separator) and tabs off both ends; line breaks stay. How typed
    // names are trimmed before they are checked.
    static QString trimSpacesAndTabs(const QString& text);

    // One path component: trimmed, non-empty, no "/" or NUL, not "." or "..", within the disk's
    // measure (kMaxNameLength, FileNames), and nothing the destination's file system cannot hold.
    // Gives the trimmed name. How a name the user types is judged: refused where typed, with the
    // reason.
    static Result<QString, PathCheckError> component(const QString& name,
                                                     FileSystemKind fileSystem = FileSystemKind::posix);

    // The name a disk of that kind can hold, for a name from outside (a download, a card file, a
    // site's label): every character it cannot hold becomes "_", a name of dots only becomes
    // underscores; on FAT, exFAT and NTFS dots and blanks at the end go and a device name takes
    // "_" ("AUX.wav" -> "AUX_.wav"); a name longer than the disk holds is shortened, keeping its
    // extension. Empty stays empty; nothing else is trimmed. Every writer and every preview of such
    // a name asks this.
    static QString nameOnDisk(const QString& name, FileSystemKind fileSystem);

    // The Windows device name a name stands for (CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any case,
    // alone or with any extension), as it stands in the name; nothing when it is none. Windows reads
    // the part before the first dot, blanks and dots at the end aside, as that device: NTFS refuses
    // such a name, and a FAT or exFAT disk takes it but Windows cannot open it.
    static std::optional<QString> deviceName(const QString& name);
    // folder + "/" + the name as the folder's disk can hold it (asks the mount table).
    static QString childOnDisk(const QString& folder, const QString& name);

    // A relative path of several components such as "Audio/Music": each piece checked as above.
    static Result<QStringList, PathCheckError> components(const QString& relativePath,
                                                          FileSystemKind fileSystem = FileSystemKind::posix);

    // The folder holding `path` (a clean absolute path): "/" for one directly in it.
    static QString parentOf(const QString& path);

    // Whole components: path equals root or begins with root + "/". A trailing "/" of root is ignored,
    // "/" holds every path, an empty root holds nothing. No cleaning: "/Work2/x" is not under "/Work".
    static bool isUnder(const QString& path, const QString& root);

    // isUnder after lexical cleaning of both ("/a/b/../c" -> "/a/c"); symlinks are not resolved.
    static bool liesInside(const QString& path, const QString& root);

    // base + the checked pieces of relativePath, refused when the result would leave base.
    static Result<QString, PathCheckError> joinInside(const QString& base, const QString& relativePath);
};

}  // namespace kestrune
