#pragma once

#include "projects/FolderRoles.h"

#include <QList>
#include <QString>

namespace kestrune {

// The one vocabulary of folder words and the one way a folder's name is read with it. FolderRoles
// asks it what a name is; nothing else looks at a folder's words.
namespace folder_vocabulary {

// What one part of a name says.
enum class Sense {
    kind,           // a kind of material: "Music", "Beeldmateriaal", "Effets visuels"
    qualifier,      // keeps the kind after it: "Background" music, "Achtergrond"muziek
    marker,         // a day or a take, with its number: "Tag 1", "Take 4"
    takes,          // "Takes": the takes of the kind beside it
    versionMarker,  // "v", "rev" with a number: "v2"
    version,        // versions: "Version", "Versionen", "Fassung", "Revisions", "Iterations"
    old,            // what was before: "Old", "Archive", "Alte", "Anciennes"
    editorCache,    // what the editor fills by itself: "Auto-Save", "Media Cache", "Sauvegarde"
    editor,         // the editor's name: "Premiere", "Resolve", "01_Adobe", "Final Cut"
    edit,           // where the cut is made: "Edit", "Schnitt", "Montaje", "Post Production"
    maker,          // an editor's full name, which starts the names of the folders it makes
    projectFiles,   // "Fichiers de projet", "Archivos de proyecto"
    projects,       // "Projects", "Projekte", "Proyectos": project files, or projects
    files,          // "Files", "Dateien": says nothing of what the files are
    material,       // "Material" after its kind: "Videomaterial", "Tonmaterial"
    number,         // a number, a date or a letter that counts: "03", "2024-05-01", "4K", "Camera A"
    unknown,        // a word the vocabulary does not know
};

struct Part {
    Sense sense;
    FolderType type;  // the kind it names or, for a qualifier, the kind it keeps
    int digits = 0;   // a number's count of digits: a sequence ("01") is short, a year ("2026") is not
};

struct NameReading {
    QList<Part> parts;        // every part, in order
    bool understood = false;  // every part of the name is a word, phrase, number or marker it knows, in place
    bool whole = false;       // one word or phrase, a number before it aside: "03_Sound", "Effets sonores"
};

// A folder's name as the vocabulary reads it: accents and case aside, split into words at blanks,
// punctuation, numbers and case changes ("01_DroneFootage2"), the longest phrase first, a word the
// vocabulary lacks taken as a compound only when every part of it is a word it has ("Soundeffekte",
// "Geluidseffecten"). Nothing is guessed: a part it does not know stays unknown.
NameReading read(const QString& name);

// Accents off, in one Unicode form, so that "Música" and "Musica", composed or not, read alike.
QString withoutAccents(const QString& name);

}  // namespace folder_vocabulary

}  // namespace kestrune
