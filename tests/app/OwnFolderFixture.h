#pragma once

#include "cardkeep/CardkeepStructureBuilder.h"
#include "core/ProjectInfo.h"
#include "projects/PathResolver.h"

#include <QSet>
#include <QString>

namespace kestrune::test {

// Every kind of download a project takes.
inline constexpr AssetType kEveryDownloadType[] = {AssetType::music,   AssetType::sfx,           AssetType::vo,
                                                   AssetType::footage, AssetType::graphic,       AssetType::motionGraphic,
                                                   AssetType::stockFootage};

// The queue line of a download of each kind names the project's own folder and a folder in it.
void expectLinesInside(const PathResolver& resolver, const ProjectInfo& project, const QString& own);

// Every folder below `base` that a user sees.
QSet<QString> foldersBelow(const QString& base);

// A card with a clip, a sound recording and a photo, offloaded into `folder` as the wizard plans it
// for the open project it marks.
CardkeepStructureBuilder::Plan cardPlan(const QString& folder);

}  // namespace kestrune::test
