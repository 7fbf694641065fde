#pragma once

#include <QString>

namespace kestrune {

// A file's failure in the interface language. The copy records its failures in fixed English
// ("Copy failed: No space left on device", "Cancelled"), which its log keeps and reads back; what
// the user reads is this text of it. A message of another form is given unchanged.
QString cardkeepFailureText(const QString& message);

}  // namespace kestrune
