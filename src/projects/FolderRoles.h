#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace kestrune {

// What a folder's name alone says about it: the one place that judges a folder by its name. The
// reading of a project's folders (ProjectFolders) gives every folder its role from these; a
// placement asks that reading, and the card offload asks here whether a name holds its own words.

// The kinds of folder a project keeps its downloads and its own material in.
enum class FolderType {
    audio, music, sfx, vo, visuals, graphics, motionGraphics, stills, grade, vfx, footage, stockFootage,
    videoDownloads, subtitles, documents, exports, photos, productionAudio,
};

// How surely a name names a type: the whole name, a number before it aside ("03_Audio", "Sound
// Effects"), or words in it ("VoiceOver Takes", "Footage Day 2", "Soundeffekte").
enum class TypeMatch { wholeName, words };

struct NamedType {
    FolderType type;
    TypeMatch match;
    bool operator==(const NamedType&) const = default;
};

namespace folder_roles {

// The names under which the placement looks for and makes each category's folder, first name made
// first: "Audio" -> "03_Audio", "Audio".
const std::map<QString, QStringList>& languageMapping();
const QStringList& footageNames();  // "Footage", "Raw", "Materiaal"
extern const QString kStockFootageName;   // "StockFootage"
extern const QString kVideoDownloadsName;  // "4KYoutube downloader"

// A folder of the first kind may hold folders of the second: the kinds of sound hold each other
// ("03_Audio/02_SFX"), the visuals hold graphics, stills and stock footage ("04_Visuals/01_Graphics"),
// the footage folder holds stock footage ("02_Footage/StockFootage"); a kind holds itself.
bool mayHold(FolderType folder, FolderType wanted);

// The type a folder's name gives it, from the one vocabulary every placement reads
// (FolderVocabulary): a name names a kind only when every part of it is understood and the parts
// agree. Understood are the words of every language the program speaks in their usual forms
// ("Grafiken", "Foto's", "Vídeos"), its phrases ("Effets visuels" are visual effects), numbers,
// dates, a day or take with its number ("Tag 1"), a listed qualifier before its kind ("Background
// Music"), and compounds of such words ("Soundeffekte"). A name with a word the vocabulary does not
// know names nothing ("Video final" is footage and an export, "Spezialeffekte", "Screenshots"), nor
// one of two kinds ("Raw Audio"), nor a number alone ("03_2024"), nor a media file's name.
std::optional<NamedType> typeOfName(const QString& name);

// These read a name with the same vocabulary, in the same five languages.
// A folder the editor fills by itself: auto-saves, backups, previews, caches ("Sauvegarde
// automatique", "Media Cache"). One such word is enough: "Job Backup 2".
bool isEditorCacheName(const QString& name);
// Where an editor's project files are kept, and where the cut is made: "Premiere", "01_Adobe",
// "Resolve Projects", "Projektdateien", "Final Cut Pro", "01_Edit", "Schnitt", "Montaje", "Post".
bool isEditorFolderName(const QString& name);
// Of those, where the cut is made: "Edit", "Schnitt", "Montaje", "Post Production". Such a folder
// holding the user's material is the user's folder, not the editor's.
bool isEditFolderName(const QString& name);
// A kept version: "v2", "Version 3", "Revisions", "2024-05-01", "Old", "Alte Versionen", "Anciennes
// versions". A bare year ("2025") is not one.
bool isVersionFolderName(const QString& name);

// The name a project's files and folders are compared by: accents, case and separators aside, a
// version or copy mark taken off ("Spot_v3", "Spot (2)" and "spot" are alike). A year, a date, a
// job or episode number is part of the name, in brackets too: "Gala 2026" is not "Gala", "Messe
// (12)" is not "Messe".
QString projectName(const QString& fileOrFolderName);

// What a folder's name says it is to a project below it whose name (projectName) is `project`.
enum class ProjectPart {
    none,
    named,          // named like the project: "Spot" for "Spot_v3.prproj"
    namedVersion,   // so named, with a version or copy mark: "Launch_v07", "Spot (2)"
    editor,         // a bare editor, edit, post-production or project-file word, with a sequence number
                    // of one or two digits or a version mark: "Premiere", "01_Adobe", "Edit v2", "Prproj"
    projects,       // a bare "Projects", "Projekte", "Proyectos"
    version,        // a version word with a number: "v2", "Version 3", "Fassung 2"
    older,          // older versions: "Old", "Alt", "Archive", "Alte Versionen", "Revisions"
    cache,          // auto-saves, backups, caches: "Adobe Premiere Pro Auto-Save", "Backup"
    dated,          // a date, a period or a bare number: "2026-12-11", "Dezember 2026", "KW 50", "0142"
};
ProjectPart projectPartOfName(const QString& name, const QString& project);

// Whether a folder so named, holding nothing but the editor's things, is a part of the project
// below it rather than the job itself, kept where it is: directly in `above`, itself directly in
// `twoAbove`. Only names that cannot be a job's own pass; a date, a year, a number, a client's or
// show's name, the project's own name alone or joined to an edit word can each be the job.
bool isPartOfTheWay(const QString& name, const QString& above, const QString& twoAbove, const QString& project);

// A date or a period as people write them, in numbers or in words, or a bare number: "2026-12-11",
// "14.12.", "11-13.12.2026", "11 Dec 2026", "Dezember", "Mo 14.12.", "KW 50", "2026-W50",
// "Q4 2026", "H2 2026", "FY27", "P12", "0142".
bool isDateOrPeriod(const QString& name);

// The folder names of the program's own standard structure that nothing else makes: a folder
// holding one of them was laid out by the program.
bool isStructureName(const QString& name);

// Folders holding these subfolders were laid out with one of the program's structures: a name only
// the standard structure makes, or two of the user's own structure's top-level folders (`custom`)
// other than the names the placement makes by itself ("Camera" and "Sound" of Camera/Sound/Design).
bool laidOutWithAStructure(const QStringList& folderNames, const QStringList& custom);

// A folder the system or a network disk fills by itself: a NAS's "@eaDir", "#recycle" and
// "#snapshot", ".Trash-1000", "lost+found", "System Volume Information", "$RECYCLE.BIN".
bool isSystemFolderName(const QString& name);

// A folder's name as the project lists compare it: lower case, one leading "01_" and the blanks
// around it gone ("01_Footage" is "footage").
QString normalizedFolderName(const QString& name);
// A folder every project of a structure holds ("02_Footage", "Adobe", "Muziek"): listed as a
// project of its own it would only be noise.
bool isTemplateFolderName(const QString& name);

// The name ends in a media file's extension ("Drone Footage.mp4"): a network disk's folder of one
// file's thumbnails, named after the file. Its words name no kind of folder.
bool isMediaFileName(const QString& name);

}  // namespace folder_roles

}  // namespace kestrune
