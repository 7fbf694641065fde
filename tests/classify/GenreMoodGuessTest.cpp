/*
 * Checks that a file name gives at most one genre and one mood, each taken from the first matching
 * row of its own table, with upper and lower case treated alike.
 */
#include "classify/GenreMoodGuess.h"

#include <gtest/gtest.h>

using namespace kestrune;

TEST(GenreMoodGuess, FirstMatchingRowOfEachTable) {
    // Genre and mood are guessed independently, so an empty field here demands that nothing was
    // guessed for it.
    struct Case {
        QString name;
        std::optional<QString> genre;
        std::optional<QString> mood;
    };
    const std::vector<Case> cases = {
        {"Deep House Sunset.wav", "House", {}},
        {"Epic Trailer.mp3", "Cinematic", "Epic"},
        {"Trap Beat.mp3", "Hip Hop", {}},
        {"Funny Chase.mp3", {}, "Happy"},  // "fun" of row 1 lies inside "funny"
        {"Uplifting Corporate.mp3", {}, "Happy"},
        {"Synth Bass Groove.wav", "Electronic", {}},  // row 1 before "bass" of row 5
        {"Dark Drum & Bass.mp3", "Dubstep", "Dark"},  // "bass" of row 5 before row 6
        {"MELANCHOLY JAZZ.MP3", "Jazz", "Sad"},
        {"Untitled 03.wav", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const GenreMoodGuess guess = guessGenreMoodFromFilename(c.name);
        EXPECT_EQ(guess.genre, c.genre);
        EXPECT_EQ(guess.mood, c.mood);
    }
}
