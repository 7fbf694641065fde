#pragma once

#include <QString>
#include <optional>

namespace kestrune {

struct GenreMoodGuess {
    std::optional<QString> genre;
    std::optional<QString> mood;
};

// Guesses a music genre and a mood from keywords in a file name (extension included); each is
// the first table row with a keyword inside the name, independently of the other.
GenreMoodGuess guessGenreMoodFromFilename(const QString& fileName);

}  // namespace kestrune
