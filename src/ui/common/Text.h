#pragma once

#include "core/Localization.h"

#include <QString>
#include <QStringList>

namespace kestrune {

// The interface text of a localisation key in the program's language.
inline QString uiText(const QString& key) { return Localization::shared().text(key); }
inline QString uiFormat(const QString& key, const QStringList& arguments) {
    return Localization::shared().format(key, arguments);
}
// A counted text in the language's plural form ("<key>.one", "<key>.other"); the count comes first.
inline QString uiPlural(const QString& key, qint64 count, const QStringList& more = {}) {
    return Localization::shared().plural(key, count, more);
}

}  // namespace kestrune
