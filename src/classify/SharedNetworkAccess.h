#pragma once

class QNetworkAccessManager;

namespace kestrune {

// The one network access manager of the main thread that the classification strategies share,
// made on first use and owned by the application object. Main thread only.
QNetworkAccessManager& sharedNetworkAccess();

}  // namespace kestrune
