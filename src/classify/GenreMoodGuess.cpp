/*
 * Guesses a genre and a mood by looking for known words in a file name. guessGenreMoodFromFilename
 * folds the name once and runs firstMatch over two constant tables, whose row order settles names
 * that fit several rows. The tables hold the label to return beside its lower-case keywords, so a
 * new row needs no other code, but its position decides which names it takes from later rows.
 */
#include "classify/GenreMoodGuess.h"

#include "classify/NameText.h"

#include <QStringList>
#include <utility>
#include <vector>

namespace kestrune {

namespace {

using KeywordTable = std::vector<std::pair<QString, QStringList>>;

// Order matters: the first row whose keyword the name contains wins.
const KeywordTable kGenres = {
    {"Electronic", {"edm", "electronic", "electro", "synth"}},
    {"House", {"house", "deep house", "tech house"}},
    {"Techno", {"techno", "minimal"}},
    {"Trance", {"trance", "psy"}},
    {"Dubstep", {"dubstep", "bass"}},
    {"DnB", {"dnb", "drum and bass", "drum & bass", "jungle"}},
    {"Hip Hop", {"hip hop", "hiphop", "hip-hop", "rap", "trap"}},
    {"Rock", {"rock", "guitar", "punk", "grunge", "metal"}},
    {"Pop", {"pop", "mainstream"}},
    {"Jazz", {"jazz", "swing", "bebop"}},
    {"Blues", {"blues", "bluesy"}},
    {"Country", {"country", "western", "americana"}},
    {"Folk", {"folk", "acoustic", "singer"}},
    {"Reggae", {"reggae", "ska", "dub"}},
    {"Latin", {"latin", "salsa", "bossa", "samba"}},
    {"World", {"world", "ethnic", "tribal", "african", "asian"}},
    {"Cinematic",
     {"cinematic", "epic", "trailer", "film", "movie", "orchestral", "orchestra", "score", "soundtrack"}},
    {"Ambient", {"ambient", "atmospheric", "drone", "texture"}},
};

// "Happy" stands twice: the plain words first, the energetic ones after "Epic".
const KeywordTable kMoods = {
    {"Happy", {"happy", "joy", "cheerful", "upbeat", "fun", "playful", "bright"}},
    {"Epic", {"epic", "heroic", "powerful", "grand", "triumphant", "majestic"}},
    {"Happy", {"energetic", "uplifting", "positive", "inspiring"}},
    {"Angry", {"angry", "aggressive", "intense", "fierce", "rage"}},
    {"Chasing", {"action", "chase", "pursuit", "driving", "urgent"}},
    {"Busy & Frantic", {"busy", "frantic", "hectic", "fast", "rush"}},
    {"Relaxing", {"relaxing", "relaxed", "calm", "soothing", "peaceful", "serene", "gentle", "soft"}},
    {"Dreamy", {"dreamy", "ethereal", "floating", "hazy"}},
    {"Smooth", {"smooth", "silky", "elegant", "sophisticated"}},
    {"Laid Back", {"chill", "chilled", "laid back", "laid-back", "lounge", "groovy", "cool"}},
    {"Sad", {"sad", "melancholic", "melancholy", "emotional", "somber"}},
    {"Romantic", {"romantic", "love", "loving", "tender", "intimate"}},
    {"Sentimental", {"sentimental", "nostalgic", "heartfelt", "touching"}},
    {"Dark", {"dark", "ominous", "sinister", "menacing", "gloomy"}},
    {"Mysterious", {"mysterious", "mystery", "enigmatic", "intriguing"}},
    {"Scary", {"scary", "horror", "creepy", "spooky", "eerie"}},
    {"Suspense", {"suspense", "suspenseful", "tense", "tension", "thriller"}},
    {"Quirky", {"quirky", "whimsical", "funny", "comedy", "humorous", "weird", "strange"}},
};

// Scans from the top and stops at the first hit; later rows are not weighed, even if they match
// more keywords. For "epic ambient.mp3" the genre scan stops at "Cinematic" through "epic" before
// it reaches "Ambient". Without a hit the answer is nullopt, not an empty string.
std::optional<QString> firstMatch(const KeywordTable& table, const QString& lower) {
    for (const auto& [result, keywords] : table) {
        if (NameText::containsAny(lower, keywords)) return result;
    }
    return std::nullopt;
}

}  // namespace

GenreMoodGuess guessGenreMoodFromFilename(const QString& fileName) {
    // Folding has to come first because the keywords are lower case; "EPIC" would otherwise miss
    // "epic".
    const QString lower = NameText::fold(fileName);
    // The values fill genre and then mood by position. Both have the same type, so the compiler
    // would not notice a swap.
    return {firstMatch(kGenres, lower), firstMatch(kMoods, lower)};
}

}  // namespace kestrune
