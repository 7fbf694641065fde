#pragma once

#include "core/AssetType.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace kestrune {

// Recognises, by name and in five languages, the project folder that already holds a kind of
// asset. Placement uses the found name as the top-level bin; the queue offers its subfolders.
class BinMatcher {
public:
    BinMatcher();
    static BinMatcher& shared();

    static QString normalizeName(const QString& name);

    // The name (as on disk, without the folders above it) of the first subfolder whose normalised
    // name equals, contains or lies inside one of the type's keywords, searched level by level
    // down to maxDepth + 1 levels below `folder`. `unknown` never matches.
    std::optional<QString> findMatchingFolder(AssetType type, const QString& folder, int maxDepth) const;
    std::optional<QString> findMatchingFolderRecursive(const QStringList& keywords, const QString& folder,
                                                       int maxDepth) const;

    const std::map<AssetType, QStringList>& categoryKeywords() const { return m_categoryKeywords; }

private:
    const std::map<AssetType, QStringList> m_categoryKeywords;
};

}  // namespace kestrune
