/*
 * Builds zip archives in memory for the tests. For each entry, makeZip appends a local header and
 * the data to the output and collects a matching directory record in a second buffer, which goes
 * after the last entry, followed by the end record. CRC and sizes come from the bytes themselves,
 * unless the entry is deflated and brings its own. zerosEntry makes such an entry, and writeZip
 * hands the finished archive to writeFile.
 */
#include "ZipFixture.h"

#include "support/TempHome.h"

#include <QtEndian>

#include <array>
#include <cstdint>

namespace kestrune::test {

namespace {

// Table-driven, one byte per step; the table is built on the first call and kept for later ones.
std::uint32_t crc32(const QByteArray& data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : data) crc = table[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void put16(QByteArray& out, std::uint16_t v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
void put32(QByteArray& out, std::uint32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

}  // namespace

QByteArray makeZip(const QList<ZipEntry>& entries, bool unixModes) {
    QByteArray out;
    QByteArray central;
    for (const ZipEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        const bool isFolder = name.endsWith('/');
        // The high bits give the file type (link, folder or regular file), the low nine the
        // permissions. isLink wins over a trailing slash.
        const std::uint32_t mode = entry.isLink ? 0120777 : isFolder ? 040755 : 0100644;
        const std::uint32_t crc = entry.deflated ? entry.deflated->first : crc32(entry.data);
        const auto stored = static_cast<std::uint32_t>(entry.data.size());
        const std::uint32_t size = entry.deflated ? entry.deflated->second : stored;
        const std::uint16_t method = entry.deflated ? 8 : 0;
        // Taken before the local header is appended, as the directory record must point at its
        // start. After a first entry with a 1-byte name and 3 bytes of data, the second gets 30 +
        // 1 + 3 = 34.
        const auto offset = static_cast<std::uint32_t>(out.size());

        put32(out, 0x04034b50);
        put16(out, 10);      // version needed
        put16(out, 0x0800);  // UTF-8 names
        put16(out, method);
        put16(out, 0);       // time
        put16(out, 0x5821);  // date 2024-01-01
        put32(out, crc);
        put32(out, stored);
        put32(out, size);
        put16(out, static_cast<std::uint16_t>(name.size()));
        put16(out, 0);
        out.append(name);
        out.append(entry.data);

        put32(central, 0x02014b50);
        put16(central, unixModes ? 0x031E : 0x001E);  // made by Unix (the mode below counts) or MS-DOS, version 3.0
        put16(central, 10);
        put16(central, 0x0800);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x5821);
        put32(central, crc);
        put32(central, stored);
        put32(central, size);
        put16(central, static_cast<std::uint16_t>(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // The Unix mode fills the upper 16 bits, so a folder gets 0x41ED0010. Without modes
        // nothing here marks a link.
        put32(central, (unixModes ? mode << 16 : 0x20) | (isFolder ? 0x10 : 0));
        put32(central, offset);
        central.append(name);
    }
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    out.append(central);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint16_t>(entries.size()));
    put16(out, static_cast<std::uint16_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

// Needs a size of at least 1, since size - 1 is unsigned. For 1000, one literal leaves 999: three
// copies cover 774 and 225 literals follow.
ZipEntry zerosEntry(const QString& name, std::uint32_t size, std::uint32_t crc) {
    // One fixed-Huffman block: a literal zero, then copies of 258 bytes at distance 1, then the
    // remainder as literals. Huffman codes go most significant bit first, the rest least first.
    QByteArray stream;
    std::uint32_t bits = 0;
    int count = 0;
    auto put = [&](std::uint32_t value, int n) {
        for (int i = 0; i < n; ++i) {
            bits |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                stream.append(static_cast<char>(bits));
                bits = 0;
                count = 0;
            }
        }
    };
    auto code = [&](std::uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) put((value >> i) & 1u, 1);
    };
    put(1, 1);  // last block
    put(1, 2);  // fixed codes
    // A copy at distance 1 repeats the byte before it, so one zero must be written out first.
    code(0x30, 8);  // literal 0
    std::uint32_t left = size - 1;
    for (; left >= 258; left -= 258) {
        // Length symbol 285 has no extra bits, so each copy costs 8 + 5 = 13 bits for 258 bytes.
        code(0xC5, 8);  // length 258
        code(0, 5);     // distance 1
    }
    for (; left > 0; --left) code(0x30, 8);
    code(0, 7);  // end of block
    // Flushes the last partial byte; its unused high bits stay zero.
    if (count > 0) stream.append(static_cast<char>(bits));
    return ZipEntry{name, stream, false, std::make_pair(crc, size)};
}

QString writeZip(const QString& path, const QList<ZipEntry>& entries, bool unixModes) {
    return writeFile(path, makeZip(entries, unixModes));
}

}  // namespace kestrune::test
