#pragma once

#include "cardkeep/CardkeepPlanRecords.h"
#include "cardkeep/CardkeepProjectConfig.h"
#include "core/FolderTemplate.h"
#include "platform/FileSystem.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace kestrune {

// Why "Start copy" stopped before the transfer: nothing was copied.
struct CardkeepStartFailure {
    enum class Kind {
        diskGone,           // the destination's disk was unplugged
        diskSwapped,        // another disk is where the destination's was (or it was plugged in again)
        projectFolderGone,  // the project folder was renamed or removed; its disk is still there
        rootFolderGone,     // the same for the folder a new project was to be made in
        projectFolderAppeared,  // a folder of the new project's name (`name`) appeared: not this one's
        notAFolder,         // something other than a folder has a folder's name (`name`)
        notMade,            // a folder (`name`) could not be made (`reason`)
        settingsChanged,    // the settings file in `name` was made or changed since it was read
        settingsNotSaved,   // the project's settings file in `name` could not be written (`reason`)
        templateRefused,    // the folder template holds a name that cannot be made (`reason`)
    };
    Kind kind;
    QString name;    // the folder concerned, from the folder that holds the project
    QString reason;  // in the interface language

    // The notice in the interface language.
    QString text() const;

    bool operator==(const CardkeepStartFailure&) const = default;
};

// What the starts of one wizard made: a new try of a start that stopped may fill the project
// folder an earlier try made and replace the settings file it wrote. Shared with the workers that
// prepare the starts, whose answers may come too late to count.
class CardkeepStartRecord {
public:
    bool madeFolder(const FileStatus& folder) const;
    void noteFolder(const FileStatus& folder);
    // What an earlier try wrote into the project's settings file.
    std::optional<CardkeepProjectConfig::Seen> settingsWritten(const QString& projectPath) const;
    void noteSettings(const QString& projectPath, const CardkeepProjectConfig::Seen& written);
    // The settings file was read anew: what was read holds.
    void forgetSettings();

private:
    mutable std::mutex m_mutex;
    QList<FileStatus> m_folders;
    QHash<QString, CardkeepProjectConfig::Seen> m_settings;
};

// Makes what the copy writes into, in order: a new project's folder and its template, the
// project's settings file, the destination folders. Stops at the first failure, and makes nothing
// when the destination is not where the copy was planned (its disk or its folder gone). Never puts
// anything into a folder it did not make for a new project, and never replaces a settings file
// other than the one the wizard read. Works on the disk: not on the main thread.
struct CardkeepCopyPreparation {
    QString projectPath;
    // The folder whose disk the copy was planned on (the root of a project still to be made, else
    // the project folder), that disk and where it was mounted, when a plan was made.
    QString destination;
    bool planned = false;
    std::optional<std::uint64_t> plannedDevice;
    QString plannedMountPoint;
    bool makeProject = false;
    DeployConfig deploy;
    CardkeepProjectConfig projectConfig;
    // What the project's settings file held when the wizard read it.
    CardkeepProjectConfig::Seen settingsSeen;
    std::shared_ptr<CardkeepStartRecord> record = std::make_shared<CardkeepStartRecord>();
    QList<CardkeepFileMapping> mappings;
    bool skipDuplicates = true;
    QStringList emptyFolders;

    std::optional<CardkeepStartFailure> run() const;

private:
    std::optional<CardkeepStartFailure> checkDestination() const;
    std::optional<CardkeepStartFailure> makeProjectFolder() const;
    QString shown(const QString& path) const;
};

}  // namespace kestrune
