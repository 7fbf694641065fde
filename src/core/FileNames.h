#pragma once

#include "platform/FileSystemType.h"

#include <QString>

namespace kestrune {

// The most one file or folder name can measure, in the measure of its disk (nameLength).
constexpr qsizetype kMaxNameLength = 255;

// A name as its disk measures it: UTF-16 units on FAT, exFAT and NTFS (as they store names, so an
// emoji counts two), UTF-8 bytes elsewhere (ext4 and the other POSIX disks).
qsizetype nameLength(const QString& name, FileSystemKind disk);

// The longest start of `text` within maxLength of the disk's measure, cut only between whole
// characters: never inside a surrogate pair or a UTF-8 sequence, nor between a letter and its
// accents. Only a single character longer than maxLength is cut between its code points.
QString cutToLength(const QString& text, qsizetype maxLength, FileSystemKind disk);

// `name` with `insert` put before its extension, shortened where the whole would not fit the disk:
// the part before the extension is cut, keeping the extension (the part from the last dot, up to
// 16 long); a name without one is cut at its end, before `insert`.
QString fittedName(const QString& name, FileSystemKind disk, const QString& insert = {});

// "clip.mov" -> "clip_2.mov", "notes" -> "notes_2"; a leading dot starts no extension. Shortened
// to fit the disk; without one, to 255 bytes, which fits every disk.
QString numberedName(const QString& name, int counter, FileSystemKind disk = FileSystemKind::posix);
// "clip.mov" -> "clip_v2.mov", "Stems" -> "Stems_v2", fitted the same way.
QString versionedName(const QString& name, int version, FileSystemKind disk = FileSystemKind::posix);

// The name of the program's own temporary beside `name`: the name with `suffix` after it, within
// the limit of every disk. A name too long for that keeps its start and takes a mark made from the
// whole name, the same in every run, so two long names never share a temporary.
QString temporaryName(const QString& name, const QString& suffix);

}  // namespace kestrune
