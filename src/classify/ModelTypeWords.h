#pragma once

#include "core/AssetType.h"

#include <QString>
#include <optional>

namespace kestrune {

// The asset type a language model named, compared as a whole word without case ("Voice",
// "stock footage"). "unknown" is a known word; "footage" and anything else give nothing.
std::optional<AssetType> assetTypeFromModelWord(const QString& word);

}  // namespace kestrune
