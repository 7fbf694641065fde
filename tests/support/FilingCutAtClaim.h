#pragma once

#include "core/CopiedSource.h"
#include "core/DownloadItem.h"
#include "core/Logger.h"
#include "intake/FileProcessor.h"
#include "intake/ProcessingHistoryManager.h"
#include "support/MemorySettings.h"

#include <QString>

#include <memory>

#include <unistd.h>

namespace kestrune::test {

// In a forked child: files `item` as the program does, with its move log and history in
// `appSupport`, and ends the child (status 0) right after the download is claimed, as a cut there
// leaves it; status 1 when the filing never got there.
[[noreturn]] inline void fileUntilClaimedThenEnd(const DownloadItem& item, const QString& appSupport) {
    CopiedSource::setAfterClaimForTesting([](const QByteArray&) { ::_exit(0); });
    Logger log(appSupport + "/actions.log");
    ProcessingHistoryManager history(appSupport);
    FileProcessor::Dependencies dependencies;
    dependencies.settings = std::make_shared<MemorySettings>();
    dependencies.moveLog = &log;
    dependencies.history = &history;
    FileProcessor(std::move(dependencies)).place(item, false);
    ::_exit(1);
}

}  // namespace kestrune::test
