#include "core/MoodList.h"

#include "core/JsonValues.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>

namespace kestrune {

const MoodList& MoodList::shared() {
    static const MoodList list(Paths::resources());
    return list;
}

MoodList::MoodList(const QString& resourcesFolder) : m_moods(builtIn()) {
    QFile file(QDir(resourcesFolder).filePath(QLatin1String(kResourceName)));
    if (!file.open(QIODevice::ReadOnly)) return;
    // Any array of strings is taken as it is, even an empty one; anything else keeps the built-in list.
    if (const auto names = jsonStringArray(parseJson(file.readAll()))) m_moods = *names;
}

QStringList MoodList::builtIn() {
    return {"Angry",      "Busy & Frantic", "Changing Tempo", "Chasing",  "Dark",    "Dreamy",   "Epic",
            "Happy",      "Laid Back",      "Mysterious",     "Peaceful", "Relaxing", "Romantic", "Sad",
            "Scary",      "Sentimental",    "Sexy",           "Smooth",   "Suspense", "Quirky",   "Weird"};
}

}  // namespace kestrune
