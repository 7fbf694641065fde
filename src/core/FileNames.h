#pragma once

#include <QString>

namespace kestrune {

// "clip.mov" -> "clip_2.mov", "notes" -> "notes_2"; a leading dot starts no extension.
QString numberedName(const QString& name, int counter);

}  // namespace kestrune
