#include "cardkeep/CardkeepRecordError.h"

#include <cstring>

namespace kestrune {

QString CardkeepRecordError::message() const {
    const QString reason = errorCode != 0 ? QString::fromLocal8Bit(std::strerror(errorCode)) : detail;
    return path.isEmpty() ? reason : path + ": " + reason;
}

}  // namespace kestrune
