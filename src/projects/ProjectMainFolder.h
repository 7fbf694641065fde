#pragma once

#include <QString>

namespace kestrune {

// The project's main folder: the folder its type folders ("02_Footage", "03_Audio") sit in or are
// made in. It is always the project's own folder or a folder above it that belongs to this project
// alone; never the root of several projects, never a folder that holds another project. What a
// folder holds decides, not a number in its name:
//  1. A Resolve project has no folder of its own: its root (the project's real folder).
//  2. A project outside its root: the folder of the project. A project in the root itself: the root.
//  3. Start at the project's own folder: a folder project itself, else the folder holding the
//     project file. That folder is an editor folder when it holds the project file and is named
//     like one ("Adobe", "Premiere", "Resolve"), or is numbered "01_" with type folders beside
//     it. An editor folder gives way to the folder above it when that folder holds no other
//     project and lies strictly inside the root; or is the root, when every other folder of the
//     root is a type or editor folder: then the root is this one project and the main folder.
//  4. From the start, climb to the first folder holding type folders, while the folder above lies
//     strictly inside the root and holds no other project. None found: the start.
// A project is held by a folder when a project file lies in it, in one of its subfolders or one
// level below that (editor backups and auto-saves aside). Type folders are known by name ("Audio",
// "Footage", "Visuals", their numbered and Dutch forms), editor folders by their editor's word.
// Reads the disk; creates nothing.
QString findProjectMainFolder(const QString& projectPath, const QString& configuredRootPath);

}  // namespace kestrune
