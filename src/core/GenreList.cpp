#include "core/GenreList.h"

#include "core/JsonValues.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>

namespace kestrune {

const GenreList& GenreList::shared() {
    static const GenreList list(Paths::resources());
    return list;
}

GenreList::GenreList(const QString& resourcesFolder) : m_genres(builtIn()) {
    QFile file(QDir(resourcesFolder).filePath(QLatin1String(kResourceName)));
    if (!file.open(QIODevice::ReadOnly)) return;
    // Any array of strings is taken as it is, even an empty one; anything else keeps the built-in list.
    if (const auto names = jsonStringArray(parseJson(file.readAll()))) m_genres = *names;
}

QStringList GenreList::builtIn() {
    return {"EDM",   "Hip Hop", "Pop",     "Rock",   "Cinematic", "Ambient",    "DnB",
            "House", "Orchestral", "Jazz", "Blues",  "Country",   "Folk",       "Reggae",
            "Latin", "World",   "Electronic", "Techno", "Trance", "Dubstep"};
}

}  // namespace kestrune
