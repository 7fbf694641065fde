#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune::test {

// A project file's surroundings with its own folder known by construction, relative to a base
// folder: the folder the user made for the job, or where the climb stops on purpose lower.
struct OwnFolderLayout {
    QString label;           // what it was made of, for a failure's message
    QStringList entries;     // folders, and files as LayoutTree reads them
    QString projectFile;
    std::optional<QString> own;             // empty: the base itself; none: no folder of its own
    std::optional<QString> projectsFolder;  // none: no projects folder is set
    std::optional<QString> added;           // the projects folder a report adds; none: nothing may be added
    QStringList others;      // other projects' folders
    QString watched;         // a folder the program watches; empty: none
    bool homeIsBase = false;  // the base is the user's home folder, with its Documents, Desktop and Downloads
};

// Made below `base`, then read as every reader reads it: the folder the card wizard marks as the
// project's, the projects folder a report adds, where every kind of download goes and its queue
// line, and the card's plan all name the project's own folder and stay out of every other
// project; a file without a folder of its own gets nothing. Filed for real with `create`, every
// folder made lies in the own folder. False, with the failure told, when any does not.
bool landsInItsOwnFolder(const OwnFolderLayout& layout, const QString& base, const QString& home, bool create);

// Removes what the layout made below `base`, so that the next one starts from the same folder.
void clearLayout(const OwnFolderLayout& layout, const QString& base);

}  // namespace kestrune::test
