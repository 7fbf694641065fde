#pragma once

#include <QString>
#include <QUuid>

#include <QtGlobal>

namespace kestrune {

// A mounted volume a card offload can copy from. The id is new at every listing, so two listings
// of the same volumes never compare equal unless both are empty.
struct ExternalVolume {
    QUuid id;
    QString name;       // the volume label, else the last component of the mount point
    QString url;        // the mount point, an absolute path
    qint64 totalSize = 0;
    qint64 freeSpace = 0;
    bool isEjectable = false;

    friend bool operator==(const ExternalVolume&, const ExternalVolume&) = default;
};

}  // namespace kestrune
