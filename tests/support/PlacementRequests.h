#pragma once

#include "projects/PathResolver.h"

namespace kestrune::test {

// A download of `type` into `project`, with the mood and category a classifier would give it, so
// that music and sound effects land in a subfolder as they do for a user.
inline PlacementRequest placementRequest(const ProjectInfo& project, AssetType type) {
    PlacementRequest request;
    request.project = project;
    request.assetType = type;
    request.mood = "Happy";
    request.sfxCategory = "Whoosh";
    return request;
}

}  // namespace kestrune::test
