/*
 * Reads colours from hex text and provides the named palette. Each palette colour is parsed on its
 * first call and then returned by reference to the same static object.
 */
#include "core/Color.h"

#include <cstdint>

namespace kestrune {

namespace {

bool isAlphanumeric(QChar c) { return c.isLetterOrNumber() || c.isMark(); }

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

}  // namespace

Color Color::fromHex(const QString& hex) {
    qsizetype begin = 0;
    qsizetype end = hex.size();
    while (begin < end && !isAlphanumeric(hex.at(begin))) ++begin;
    while (end > begin && !isAlphanumeric(hex.at(end - 1))) --end;
    const QStringView trimmed = QStringView(hex).mid(begin, end - begin);
    // The length is tested after trimming, so the short form "#FFF" has three characters left and
    // gives black.
    if (trimmed.size() != 6) return Color{};

    std::uint32_t value = 0;
    for (QChar c : trimmed) {
        const int digit = hexDigit(c);
        // The digits read so far stay in the low bits: "12G456" stops at G with value 18, so red
        // and green are 0 and blue is 18/255.
        if (digit < 0) break;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    // "DE6B48" splits into 222, 107 and 72, each divided by 255.
    return Color{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, 1};
}

const Color& Color::brandBurntPeach() { static const Color c = fromHex(QStringLiteral("DE6B48")); return c; }
const Color& Color::brandSandyClay() { static const Color c = fromHex(QStringLiteral("E5B181")); return c; }
const Color& Color::brandPowderBlush() { static const Color c = fromHex(QStringLiteral("F4B9B2")); return c; }
const Color& Color::brandSkyBlue() { static const Color c = fromHex(QStringLiteral("7DBBC3")); return c; }
const Color& Color::petalLavender() { static const Color c = fromHex(QStringLiteral("C8A2C8")); return c; }
const Color& Color::petalRosePink() { static const Color c = fromHex(QStringLiteral("E8A0BF")); return c; }

}  // namespace kestrune
