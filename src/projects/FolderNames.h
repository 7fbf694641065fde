#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune {

// In one Unicode form (a name written on another system may be decomposed), lowercased, trimmed, and without a leading "<digits>_" numbering, so "03_Audio" and " audio "
// compare alike. Both folder matchers compare names in this form.
QString normalizeFolderName(const QString& name);

// The name as the folder rules compare whole names: one Unicode form, a leading number ("02_", "02 ", "02-") off,
// lowercased, spaces, "_", "-" and "." left out. "02_Stock Footage" and "stockfootage" are alike.
QString bareFolderName(const QString& name);

// parent + "/" + name, without doubling the slash of the root folder.
QString childPath(const QString& parent, const QString& name);

}  // namespace kestrune
