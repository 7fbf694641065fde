#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune {

// The name as the folder rules compare whole names: one Unicode form, a leading number ("02_", "02 ", "02-") off,
// lowercased, spaces, "_", "-" and "." left out. "02_Stock Footage" and "stockfootage" are alike.
QString bareFolderName(const QString& name);

// parent + "/" + name, without doubling the slash of the root folder.
QString childPath(const QString& parent, const QString& name);

}  // namespace kestrune
