#pragma once

#include <QColor>

namespace kestrune {

// The desktop's signal colours for success and warning texts and symbols.
inline const QColor kSystemGreen{0x34, 0xc7, 0x59};
inline const QColor kSystemOrange{0xff, 0x95, 0x00};
inline const QColor kSystemBlue{0x00, 0x7a, 0xff};

}  // namespace kestrune
