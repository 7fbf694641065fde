/*
 * Words a failed write. A non-zero errorCode decides the reason, otherwise detail does; message()
 * puts the path in front, reasonText() leaves it out.
 */
#include "cardkeep/CardkeepRecordError.h"

#include "core/SystemErrorText.h"

#include <cstring>

namespace kestrune {

QString CardkeepRecordError::message() const {
    const QString reason = errorCode != 0 ? QString::fromLocal8Bit(std::strerror(errorCode)) : detail;
    return path.isEmpty() ? reason : path + ": " + reason;
}

QString CardkeepRecordError::reasonText() const { return errorCode != 0 ? systemErrorText(errorCode) : detail; }

}  // namespace kestrune
