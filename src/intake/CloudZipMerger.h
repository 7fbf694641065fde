#pragma once

#include "core/CloudZipGroup.h"
#include "core/JsonValues.h"
#include "intake/Unzipper.h"
#include "platform/Result.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

namespace kestrune {

struct CloudZipGroupStatus {
    enum class Kind { waitingForMore, allPartsReceived };
    Kind kind = Kind::waitingForMore;
    QString baseName;
    std::int64_t received = 0;  // distinct parts
    std::int64_t expected = 0;
};

struct CloudZipMergerError {
    enum class Kind { groupNotFound, mergeFailed, alreadyMerging };
    Kind kind;
    QString detail;  // the base name, or the failure's message

    QString description() const;
};

// Collects the parts of split cloud-drive downloads and merges each group into one folder of the
// Downloads folder: when all parts are there (the caller merges at once) or when no part has
// arrived for a while (the periodic check offers the group through onGroupReady).
class CloudZipMerger : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 5000;
    static constexpr double kTimeoutSeconds = 30.0;
    static constexpr const char* kTempPartMarker = "_kestrune_temp_part_";

    struct Options {
        int checkIntervalMs = kCheckIntervalMs;
        double timeoutSeconds = kTimeoutSeconds;
        std::function<QString()> downloadsFolder;  // default: the user's Downloads folder
        std::function<TimeStamp()> clock;          // default: now()
    };

    static CloudZipMerger& shared();

    explicit CloudZipMerger(Options options);
    CloudZipMerger();

    // Called on the main thread with a group's base name and origin while the group is idle.
    std::function<void(const QString& baseName, const std::optional<QString>& originURL)> onGroupReady;

    // Registers one part archive; any thread. A part number the group already has is ignored.
    CloudZipGroupStatus addPart(const QString& partPath, const std::optional<QString>& originURL);
    // A part's file was renamed: the group takes it from its new path. False when no group holds it.
    bool movePart(const QString& oldPath, const QString& newPath);

    // Extracts the group's parts, in part order, into one new folder of the Downloads folder and
    // returns the placed files. Blocks; meant for a worker thread. A group is merged by one call at
    // a time; parts that arrive meanwhile stay for a later merge into the same folder. `claim` hears
    // of every folder before the merge creates it.
    Result<QStringList, CloudZipMergerError> mergeGroup(const QString& baseName,
                                                        const Unzipper::FolderClaim& claim = {});

    // The groups the periodic check would offer now.
    QList<std::pair<QString, std::optional<QString>>> readyGroups() const;

    // Something a merge placed has left its folder (it was filed into a project): the folders the
    // merges made around it that are now empty go, innermost first, up to the merge's folder.
    // Nothing else is removed: no folder the merges did not make, none that holds anything, none
    // that was replaced meanwhile. Any thread.
    void releaseEmptyFolders(const QString& leftPath);

private:
    struct PendingGroup {
        CloudZipGroup group;
        bool merging = false;
        QString destination;  // set by the first merge
    };

    void checkIdleGroups();
    QString placeFile(const QString& file, const QString& relativePath, const QString& destination,
                      QStringList& madeFolders, bool& failed) const;
    // Removes the folder when it is one the merges made, still the same and empty; false when it stays.
    bool removeMadeFolderLocked(const QString& folder);

    Options m_options;
    mutable QMutex m_lock;
    QMap<QString, PendingGroup> m_pendingGroups;
    QHash<QString, std::pair<std::uint64_t, std::uint64_t>> m_madeFolders;  // path: device and inode
    QTimer* m_timeoutTimer = nullptr;
};

}  // namespace kestrune
