#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kestrune::test {

// One entry of a zip written by the tests: a file, a folder (name ending in "/") or a link.
struct ZipEntry {
    QString name;
    QByteArray data;  // a link's target for links
    bool isLink = false;
};

// A stored (uncompressed) zip archive with Unix modes, written byte by byte so that tests can
// build archives no well-behaved tool would make ("../" names, absolute names, links).
QByteArray makeZip(const QList<ZipEntry>& entries);
QString writeZip(const QString& path, const QList<ZipEntry>& entries);

}  // namespace kestrune::test
