#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace kestrune {

// The symbols the views name (the SF Symbols names of the design, "arrow.down.circle") as icons
// of the desktop's icon theme, with the style's built-in icons where the theme has none.
class Symbols {
public:
    static QIcon icon(const QString& name);
    static QPixmap pixmap(const QString& name, int size);
    // The one-colour form of a symbol (the theme's symbolic icon where it has one), for tinting.
    static QPixmap glyph(const QString& name, int size);
};

// The brand and system colours the views use.
namespace palette {
QColor brandBurntPeach();
QColor brandSkyBlue();
QColor brandSandyClay();
QColor accent();
QColor primaryText();
QColor secondaryText();
QColor controlBackground();
QColor windowBackground();
// The system's standard colours in their light appearance.
QColor green();
QColor orange();
QColor red();
}  // namespace palette

}  // namespace kestrune
