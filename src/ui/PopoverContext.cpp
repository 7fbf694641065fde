/*
 * Fills a context with the program's shared instances. History and user defaults are wrapped in
 * functions, so they are fetched at each call; the fields not set here keep their header defaults.
 */
#include "ui/PopoverContext.h"

#include "app/AppState.h"
#include "app/VolumeDetector.h"
#include "intake/ProcessingHistoryManager.h"
#include "ui/queue/QueueProcessor.h"

namespace kestrune {

PopoverContext PopoverContext::shared() {
    PopoverContext context;
    context.appState = &AppState::shared();
    context.queueProcessor = &QueueProcessor::shared();
    context.volumeDetector = &VolumeDetector::shared();
    context.todayRecords = [] { return ProcessingHistoryManager::shared().todayRecords(); };
    context.defaults = [] { return UserDefaults::standard(); };
    return context;
}

}  // namespace kestrune
