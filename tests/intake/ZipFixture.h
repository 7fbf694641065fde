#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace kestrune::test {

// One entry of a zip written by the tests: a file, a folder (name ending in "/") or a link.
struct ZipEntry {
    QString name;
    QByteArray data;  // a link's target for links; the deflate stream of a deflated entry
    bool isLink = false;
    // A deflated entry: the CRC and size of what `data` expands to.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> deflated;
};

// A deflated entry of `size` zero bytes (a zip bomb when large): a real deflate stream, about
// 1/158 of the size, whose CRC the caller supplies.
ZipEntry zerosEntry(const QString& name, std::uint32_t size, std::uint32_t crc);
// CRC-32 of 1 GiB of zero bytes.
constexpr std::uint32_t kCrcOfOneGiBOfZeros = 0x5b64c2b0;

// A stored (uncompressed) zip archive with Unix modes (or, without `unixModes`, as made on Windows:
// no modes, so the umask decides), written byte by byte so that tests can build archives no
// well-behaved tool would make ("../" names, absolute names, links).
QByteArray makeZip(const QList<ZipEntry>& entries, bool unixModes = true);
QString writeZip(const QString& path, const QList<ZipEntry>& entries, bool unixModes = true);

}  // namespace kestrune::test
