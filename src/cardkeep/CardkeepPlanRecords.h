#pragma once

#include "cardkeep/CardkeepScanRecords.h"
#include "core/PathChecks.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace kestrune {

// One node of the planned destination tree; lives in memory only.
struct CardkeepTargetFolder {
    QUuid id;
    QString relativePath;
    QString displayName;
    qint64 fileCount = 0;  // files planned directly in this node
    qint64 totalSize = 0;
    QList<CardkeepTargetFolder> children;

    qint64 totalFileCount() const {
        qint64 total = fileCount;
        for (const auto& child : children) total += child.totalFileCount();
        return total;
    }
};

// One planned copy; lives in memory only.
struct CardkeepFileMapping {
    CardkeepSourceFile source;
    QString destinationPath;
    QString targetFolderName;
    bool isDuplicate = false;
    QStringList twinPaths;             // files of the same name and size already in the project
    std::optional<PathCheckError> planError;  // a refused folder name: the file is never copied
};

}  // namespace kestrune

Q_DECLARE_TYPEINFO(kestrune::CardkeepTargetFolder, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(kestrune::CardkeepFileMapping, Q_RELOCATABLE_TYPE);
