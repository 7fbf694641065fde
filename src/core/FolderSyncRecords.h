#pragma once

#include "core/JsonValues.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace kestrune {

// A watched folder bound to an NLE project file and a bin inside it.
struct FolderSync {
    QUuid id;
    QString folderPath;
    QString projectPath;
    QString premiereBinRoot;  // empty: a bin named after the watched folder
    bool isEnabled = true;
    std::optional<TimeStamp> lastSyncDate;
    QSet<QString> syncedFileHashes;  // keys of files whose import the NLE confirmed

    bool operator==(const FolderSync&) const = default;
};

OrderedJson toJson(const FolderSync& sync);
// Appends the compact JSON of toJson(sync) to text, without a document node per synced key.
void appendJson(QByteArray& text, const FolderSync& sync);
// Every key but lastSyncDate is required; null or missing lastSyncDate reads as none.
std::optional<FolderSync> folderSyncFromJson(const Json& json);

// Live status of a sync; never persisted. Equal when the case and its payload are equal. It holds
// what happened, not words: a view says it in the interface language.
struct FolderSyncStatus {
    enum class Kind { syncing, completed, error, idle, waiting };
    // What a syncing status is at: a file being looked at, or files handed to the editor.
    enum class Step { lookingAt, importing, importingInto };
    enum class Failure { folderUnreadable };  // the folder cannot be listed, or is gone

    Kind kind = Kind::idle;
    double progress = 0;     // syncing: 0...1
    Step step = Step::lookingAt;  // syncing
    QString currentFile;     // syncing a file: its name; waiting: the first that waits
    QString bin;             // importing into a bin: its path in the project
    std::int64_t fileCount = 0;  // completed and importing: files handed to the job server; waiting: files that wait
    Failure failure = Failure::folderUnreadable;  // error

    static FolderSyncStatus syncing(double progress, const QString& currentFile);
    static FolderSyncStatus importing(double progress, std::int64_t fileCount);
    static FolderSyncStatus importingInto(double progress, const QString& bin, std::int64_t fileCount);
    static FolderSyncStatus completed(std::int64_t fileCount);
    static FolderSyncStatus error(Failure failure);
    static FolderSyncStatus idle();
    // Files that are there but still being written (or may be): sent once their writer is done.
    static FolderSyncStatus waiting(const QString& firstFile, std::int64_t fileCount);

    bool operator==(const FolderSyncStatus& other) const;
};

}  // namespace kestrune
