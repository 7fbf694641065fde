#include "core/FileNames.h"

namespace kestrune {

QString numberedName(const QString& name, int counter) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) return name + u'_' + QString::number(counter);
    return name.left(dot) + u'_' + QString::number(counter) + name.mid(dot);
}

}  // namespace kestrune
