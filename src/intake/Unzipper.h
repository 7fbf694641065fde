#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kestrune {

struct UnzipperError {
    enum class Kind {
        unzipFailed,         // the tool exited with an error; message = its error output
        cannotCreateFolder,  // message = the system's error text
        cannotStart,         // the tool could not be run
    };
    Kind kind;
    QString message;
};

struct UnzipResult {
    QString folder;     // the folder the archive was extracted into
    QStringList files;  // the visible regular files in it, in walk order
};

// Extracts zip archives with the system's unzip tool into a folder of their own. The folder is
// always a new one ("Pack", else "Pack_1", "Pack_2"...), so an archive never mixes into a folder
// that already existed, and unzip never overwrites ("-n"); names that climb out ("../", absolute
// paths) or pass through links are kept inside by unzip itself.
class Unzipper {
public:
    static constexpr const char* kUnzipTool = "/usr/bin/unzip";
    static constexpr const char* kUnknownError = "Unknown error";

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

    // Regular files below folder, hidden names skipped (and hidden folders not entered); links are
    // neither listed nor followed.
    static QStringList visibleFiles(const QString& folder);
};

}  // namespace kestrune
