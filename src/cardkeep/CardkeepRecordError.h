#pragma once

#include <QString>

namespace kestrune {

// A card-offload file that could not be written: the path at fault and the errno, or a refused path.
struct CardkeepRecordError {
    QString path;
    int errorCode = 0;  // errno; 0 for a refused name
    QString detail;     // the refusal, when errorCode is 0

    QString message() const;
    // The reason alone, in the interface language.
    QString reasonText() const;
};

}  // namespace kestrune
