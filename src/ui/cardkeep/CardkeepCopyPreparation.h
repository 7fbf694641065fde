#pragma once

#include "cardkeep/CardkeepPlanRecords.h"
#include "cardkeep/CardkeepProjectConfig.h"
#include "core/FolderTemplate.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kestrune {

// Why "Start copy" stopped before the transfer: nothing was copied.
struct CardkeepStartFailure {
    enum class Kind {
        diskGone,           // the destination's disk was unplugged, or another one is in its place
        projectFolderGone,  // the project folder was renamed or removed; its disk is still there
        rootFolderGone,     // the same for the folder a new project was to be made in
        notAFolder,         // something other than a folder has a folder's name (`name`)
        notMade,            // a folder (`name`) could not be made (`reason`)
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

// Makes what the copy writes into, in order: a new project's folder and its template, the
// project's settings file, the destination folders. Stops at the first failure, and makes nothing
// when the destination is not where the copy was planned (its disk or its folder gone). Works on
// the disk: not on the main thread.
struct CardkeepCopyPreparation {
    QString projectPath;
    // The folder whose disk the copy was planned on (the root of a project still to be made, else
    // the project folder) and that disk, when a plan was made.
    QString destination;
    bool planned = false;
    std::optional<std::uint64_t> plannedDevice;
    bool makeProject = false;
    DeployConfig deploy;
    CardkeepProjectConfig projectConfig;
    QList<CardkeepFileMapping> mappings;
    bool skipDuplicates = true;
    QStringList emptyFolders;

    std::optional<CardkeepStartFailure> run() const;

private:
    std::optional<CardkeepStartFailure> checkDestination() const;
    QString shown(const QString& path) const;
};

}  // namespace kestrune
