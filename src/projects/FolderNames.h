#pragma once

#include <QString>
#include <QStringList>

namespace kestrune {

// Lowercased, trimmed, and without a leading "<digits>_" numbering, so "03_Audio" and " audio "
// compare alike. Both folder matchers compare names in this form.
QString normalizeFolderName(const QString& name);

// Names of the folder's non-hidden subfolders (symlinks to folders included), in the order the
// file system lists them. An unreadable or missing folder has none.
QStringList subfolderNames(const QString& folder);

}  // namespace kestrune
