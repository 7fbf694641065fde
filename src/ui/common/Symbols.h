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
};

// The brand and system colours the views use.
namespace palette {
QColor brandBurntPeach();
QColor accent();
QColor secondaryText();
QColor controlBackground();
}  // namespace palette

}  // namespace kestrune
