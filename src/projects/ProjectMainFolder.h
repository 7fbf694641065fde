#pragma once

#include <QString>

namespace kestrune {

// Which folder is this project's own? Its main folder: the folder its type folders ("02_Footage",
// "03_Audio") sit in or are made in. Downloads are filed below it and nowhere else, so it is always
// the project's own folder or a folder above it that holds no other project; never the root of
// several projects. What a folder holds decides, and names count only as whole names (a leading
// number, case and separators aside): "Crawford Wedding" is no "raw" folder, "Music Video" no
// "music" folder.
//  1. A Resolve project has no folder of its own: its root (the project's real folder).
//  2. The project's own folder: a folder project itself, else the folder holding the project file.
//     Outside the root (paths compared with links resolved, so a root reached through a link and
//     a project reported by its real path agree): that folder. The root itself: the root.
//  3. An editor folder ("Premiere", "01_Adobe", "Resolve Projects"), and version folders inside it
//     ("v2", "2024-05-01"), pass on to the folder holding the editor folder when that folder holds
//     no other project: the root itself then is this one project and the main folder, whatever
//     else lies in it ("Renders"). When it holds other projects, the editor folder stays.
//  4. From there, climb to the first folder holding a type folder (the folder holding this project
//     never counts as one), while the folder above lies strictly inside the root and holds no other
//     project. None found: where the climb started.
// Another project is a project file in the folder or below it as deep as the project scanner
// looks, this project's own subfolder and editor backups aside. Reads the disk; creates nothing.
QString findProjectMainFolder(const QString& projectPath, const QString& configuredRootPath);

}  // namespace kestrune
