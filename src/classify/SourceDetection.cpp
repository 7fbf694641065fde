/*
 * Answers every request with a default-constructed result, handed to the main thread's queue
 * instead of calling the completion directly.
 */
#include "classify/SourceDetection.h"

#include "platform/MainThread.h"

namespace kestrune {

void NoSourceDetection::detectWithScraping(const QString&, const std::optional<DownloadMetadata>&, bool,
                                           QObject* receiver, Completion completion) {
    postToMainThread(QPointer<QObject>(receiver),
                     [completion = std::move(completion)] { completion(SourceDetectionResult{}); });
}

}  // namespace kestrune
