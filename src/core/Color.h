#pragma once

#include <QString>

namespace kestrune {

// An opaque sRGB colour, components 0...1; the UI turns it into its own colour type.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    // "DE6B48", "#DE6B48" or " DE6B48 ": six characters after trimming non-alphanumerics at both ends,
    // read as hex up to the first non-hex character. Any other length gives black.
    static Color fromHex(const QString& hex);

    static const Color& brandBurntPeach();
    static const Color& brandSandyClay();
    static const Color& brandPowderBlush();
    static const Color& brandSkyBlue();
    static const Color& petalLavender();
    static const Color& petalRosePink();

    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace kestrune
