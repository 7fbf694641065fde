#pragma once

#include <QString>
#include <QStringList>

namespace kestrune {

// The mood names offered as music subfolders: "mood_list.json" of the resources folder, else the
// built-in list. Made once and never changed.
class MoodList {
public:
    static constexpr char kResourceName[] = "mood_list.json";

    static const MoodList& shared();
    explicit MoodList(const QString& resourcesFolder);

    const QStringList& moods() const { return m_moods; }
    static QStringList builtIn();

private:
    QStringList m_moods;
};

}  // namespace kestrune
