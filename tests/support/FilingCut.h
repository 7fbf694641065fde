#pragma once

#include "core/CopiedSource.h"
#include "core/DownloadItem.h"
#include "core/Logger.h"
#include "intake/FileProcessor.h"
#include "intake/ItemMover.h"
#include "intake/ProcessingHistoryManager.h"
#include "intake/UnfinishedFilings.h"
#include "support/MemorySettings.h"

#include <QFileInfo>
#include <QString>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <unistd.h>

namespace kestrune::test {

// Where a filing is cut off (the process ends on the spot, as by SIGKILL or a quit that gives up).
enum class FilingCut {
    beforeItsMove,  // its approved entry names where it goes; nothing is moved yet
    quitInItsCopy,  // across disks: half-way through its copy a quit gives up on it and ends the process
    copyNamed,      // across disks: its copy just took its name, the download still stands
    claimed,        // the download is claimed, about to be judged and removed
    handedOver,     // it is in place and the mover returned; its record is not written
};

// A download at `source` approved for `project`, to go to `target`.
inline DownloadItem approvedFor(const QString& source, const ProjectInfo& project, const QString& target,
                                ItemStatus status = ItemStatus::processing) {
    DownloadItem item;
    item.id = newUuid();
    item.path = source;
    item.originUrl = QStringLiteral("https://artlist.io/song/4410/night-drive");
    item.predictedType = AssetType::music;
    item.status = status;
    item.targetProject = project;
    item.targetPath = target;
    return item;
}

// In a forked child: files `item` as the program does, with its approved entry, move log and
// history in `appSupport`, and ends the child (status 0) at `cut`; status 1 when the filing never
// got there.
[[noreturn]] inline void fileUntilCutThenEnd(const DownloadItem& item, const QString& appSupport,
                                             FilingCut cut = FilingCut::claimed) {
    UnfinishedFilings filings(appSupport);
    if (cut == FilingCut::beforeItsMove) {
        const QString project = QFileInfo(QFileInfo(item.targetProject->projectPath).path()).path();
        filings.filingTo(item.id, *item.targetPath, project, ProcessingHistoryManager::placementNote(item, now(), newUuid()));
        filings.waitForEntry(item.id);
        ::_exit(0);
    }
    if (cut == FilingCut::copyNamed) CopiedSource::setBeforeRemovalForTesting([](const QString&) { ::_exit(0); });
    std::promise<void> copying;
    if (cut == FilingCut::quitInItsCopy) {
        ItemMover::setMidCopyForTesting([&copying] {
            copying.set_value();
            for (;;) ::pause();  // a copy that does not end in the quit's bound
        });
    }
    if (cut == FilingCut::claimed) CopiedSource::setAfterClaimForTesting([](const QByteArray&) { ::_exit(0); });
    Logger log(appSupport + "/actions.log");
    ProcessingHistoryManager history(appSupport);
    FileProcessor::Dependencies dependencies;
    dependencies.settings = std::make_shared<MemorySettings>();
    dependencies.moveLog = &log;
    dependencies.history = &history;
    dependencies.filings = &filings;
    const FileProcessor processor(std::move(dependencies));
    if (cut == FilingCut::quitInItsCopy) {
        // The quit: what must be written is flushed, the copy is abandoned, the process ends.
        std::thread([&] { (void)processor.place(item, false); }).detach();
        if (copying.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready) ::_exit(1);
        filings.flush(QDeadlineTimer(UnfinishedFilings::kWriteBoundMs));
        ::_exit(0);
    }
    const bool placed = processor.place(item, false).ok();
    ::_exit(placed && cut == FilingCut::handedOver ? 0 : 1);
}

}  // namespace kestrune::test
