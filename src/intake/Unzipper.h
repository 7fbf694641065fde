#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kestrune {

struct UnzipperError {
    enum class Kind {
        unreadable,          // the archive could not be listed
        unzipFailed,         // the tool exited with an error (its output goes to the log)
        cannotCreateFolder,  // subject = the folder; systemError
        cannotStart,         // the tool could not be run
        refusedPlace,        // an entry is absolute or climbs out with ".."; subject = the entry
        refusedLink,         // an entry is a link; subject = the entry
        refusedName,         // an entry's name the target's disk cannot hold; subject = why
        refusedMeetingNames, // entries the archive's and the target's disks both take for one; subject = one
        refusedExpansion,    // more content than the ratio allows; bytes = the content
        refusedSpace,        // more content than the disk has room for; bytes = the content
    };
    Kind kind;
    QString archive;
    QString subject;
    int systemError = 0;
    qint64 bytes = 0;

    // The reason in the interface language, naming the archive by its file name.
    QString message() const;
};

struct UnzipResult {
    QString folder;     // the folder the archive was extracted into
    QStringList files;  // the visible regular files in it, in walk order
};

// Extracts zip archives with the system's unzip tool into a folder of their own. The folder is
// always a new one ("Pack", else "Pack_1", "Pack_2"...), so an archive never mixes into a folder
// that already existed, and unzip never overwrites ("-n"). The archive is listed first: one with
// absolute names, names that climb out (".."), links, or more content than the disk or a sane
// compression ratio allows is refused before anything is written. The extraction goes to a hidden
// temporary folder and is renamed into place whole; a failed one leaves nothing.
class Unzipper {
public:
    // An archive may declare at most this many times its own size as content (zip bombs).
    static constexpr qint64 kMaxExpansionRatio = 100;
    // Space left free on the disk after an extraction.
    static constexpr qint64 kFreeSpaceMargin = qint64(512) * 1024 * 1024;
    static constexpr int kExtractTimeoutMs = 30 * 60 * 1000;

    // Told about each folder name before it is created, and again when the name was taken after
    // all, so that a watcher can ignore the folder from its very first event.
    struct FolderClaim {
        std::function<void(const QString& folder)> willCreate;
        std::function<void(const QString& folder)> notCreated;
    };

    // Extracts archive into a new folder inside targetFolder (created when missing), named after
    // the archive without its extension.
    static Result<UnzipResult, UnzipperError> unzip(const QString& archive, const QString& targetFolder,
                                                    const FolderClaim& claim = {});

    // Creates targetFolder/name, or name_1, name_2... when taken; gives the created folder.
    static Result<QString, UnzipperError> claimFolder(const QString& targetFolder, const QString& name,
                                                      const FolderClaim& claim = {});

    // Runs unzip on archive into an existing folder and lists what is there afterwards.
    static Result<QStringList, UnzipperError> extractInto(const QString& archive, const QString& folder);

    // Whether the entries go in under their own names, or under names the disk can hold: they are
    // then extracted beside the archive and come over one by one ("Mix: Final.wav" as
    // "Mix_ Final.wav"; of "Kick.wav" and "kick.wav" on exFAT the later as "kick_2.wav").
    enum class Names { asTheyStand, mapped };
    // Lists the archive and refuses it when an entry is absolute, climbs with "..", or is a link,
    // when a name can be held neither by the disk of targetFolder nor by the archive's own, or
    // when its content would not fit on the disk of targetFolder (less the margin) or exceeds
    // kMaxExpansionRatio times the archive's size. Names that meet on that disk are mapped.
    static Result<Names, UnzipperError> checkEntries(const QString& archive, const QString& targetFolder);

    // Regular files below folder, hidden names skipped (and hidden folders not entered); links are
    // neither listed nor followed.
    static QStringList visibleFiles(const QString& folder);

    // Test hook: the space left free after an extraction, for disks smaller than the margin
    // (negative: kFreeSpaceMargin again).
    static void setFreeSpaceMarginForTesting(qint64 bytes);
};

}  // namespace kestrune
