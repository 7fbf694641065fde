#pragma once

#include <QString>
#include <QStringList>

namespace kestrune {

// The genre names offered as music subfolders: "genre_list.json" of the resources folder, else the
// built-in list. Made once and never changed.
class GenreList {
public:
    static constexpr char kResourceName[] = "genre_list.json";

    static const GenreList& shared();
    explicit GenreList(const QString& resourcesFolder);

    const QStringList& genres() const { return m_genres; }
    static QStringList builtIn();

private:
    QStringList m_genres;
};

}  // namespace kestrune
