/*
 * Looks up a word given by a language model in a fixed table of accepted spellings.
 */
#include "classify/ModelTypeWords.h"

#include <QHash>

namespace kestrune {

std::optional<AssetType> assetTypeFromModelWord(const QString& word) {
    // Built on the first call and only read afterwards. Keys must be lower case, because the word
    // is lowered before the lookup.
    static const QHash<QString, AssetType> words = {
        {"music", AssetType::music},
        {"sfx", AssetType::sfx},
        {"vo", AssetType::vo},
        {"voice", AssetType::vo},
        {"voiceover", AssetType::vo},
        {"motiongraphic", AssetType::motionGraphic},
        {"motion graphic", AssetType::motionGraphic},
        {"motion-graphic", AssetType::motionGraphic},
        {"graphic", AssetType::graphic},
        {"stockfootage", AssetType::stockFootage},
        {"stock footage", AssetType::stockFootage},
        {"stock-footage", AssetType::stockFootage},
        {"unknown", AssetType::unknown},
    };
    // Spaces are not trimmed: "Music" is found, " music" is not.
    const auto it = words.constFind(word.toLower());
    if (it == words.constEnd()) return std::nullopt;
    return *it;
}

}  // namespace kestrune
