/*
 * Builds a whole queue for a test: stored settings, application state, processor and popover
 * controller. SetUp comes first, then startQueue makes the parts and links them through the shared
 * m_context; the helpers that use the controller or process items need that call. Results arrive
 * later, from workers and queued signals, so the helpers poll with waitFor instead of assuming
 * they are there. TearDown waits for running moves and then drops the parts in order.
 */
#include "QueueFixture.h"

// The state's fixture is shared with the application's tests.
#include "app/AppStateFixture.cpp"

#include "core/Localization.h"
#include "app/StatusItem.h"
#include "core/Logger.h"
#include "intake/ProcessingHistoryManager.h"

namespace kestrune::test {

void QueueFixture::SetUp() {
    AppStateFixture::SetUp();
    // The move log keeps the folder of the first test's home, which that test removed.
    QDir().mkpath(QFileInfo(Logger::shared().logPath()).path());
    UserDefaults::standard().set(Localization::kLanguagesKey, QStringList{QString::fromLatin1(language())});
    m_context.transitionMs = 0;  // rows and cards come and go at once; a test may turn it back on
}

void QueueFixture::TearDown() {
    // Moves still on a worker report to the processor; let them land first.
    waitUntilIdle(10'000);
    m_processor.reset();
    // The context holds a plain pointer to the detector, so the controller goes before it.
    // Deferred deletions are flushed ahead of the base's teardown, while the state is still there.
    m_controller.reset();
    m_detector.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AppStateFixture::TearDown();
}

void QueueFixture::startQueue(const QStringList& roots, bool realReveal, const std::function<void(Config&)>& settings) {
    Config config = Config::defaultValue();
    config.analyticsEnabled = true;
    config.projectRoots = roots;
    config.appLanguage = QString::fromLatin1(language());  // the start writes it for the texts
    // Runs after the values above are set and before they are stored, so a test can override any
    // of them.
    if (settings) settings(config);
    storeConfig(config);
    // The start-up's scan replaces the project lists; tests set their own after it.
    bool refreshed = false;
    // Connected before the start, so that a quick scan is not missed, and disconnected afterwards
    // because the lambda refers to a local variable.
    const auto connection =
        QObject::connect(m_state.get(), &AppState::projectListsRefreshed, [&refreshed] { refreshed = true; });
    startState();
    waitFor([&] { return refreshed; });
    QObject::disconnect(connection);
    m_context.appState = m_state.get();
    m_cards = std::make_unique<FakeCards>();
    m_detector = std::make_unique<VolumeDetector>(m_cards->options());
    m_context.volumeDetector = m_detector.get();
    m_context.todayRecords = [this] { return m_history->todayRecords(); };
    m_context.defaults = [] { return UserDefaults::standard(); };
    m_context.quickLook = m_quickLook;
    QueueProcessor::Dependencies dependencies;
    dependencies.appState = m_state.get();
    // The processor is made before the controller, so the pointer is looked up at call time and
    // may still be null.
    dependencies.closePopover = [this] {
        if (m_controller) m_controller->closeTrayPopover();
    };
    dependencies.playPetals = [this] { ++m_petals; };
    if (!realReveal) dependencies.reveal = [this](const QStringList& paths) { m_revealed.append(paths); };
    m_processor = std::make_unique<QueueProcessor>(dependencies);
    m_context.queueProcessor = m_processor.get();
    m_controller = std::make_unique<StatusBarController>(m_context, std::make_unique<StatusItem>(false));
}

QueueView* QueueFixture::showQueue() {
    m_controller->showPopover();
    waitFor([&] {
        auto* queue = m_controller->menuBarView().findChild<QueueView*>();
        return queue && queue->isVisible();
    });
    return m_controller->menuBarView().findChild<QueueView*>();
}

ProjectInfo QueueFixture::folderProject(const QString& name, const QString& root) {
    ProjectInfo project;
    project.id = QUuid::createUuid();
    project.name = name;
    project.rootPath = root.isEmpty() ? work() : root;
    project.projectPath = project.rootPath + "/" + name;
    QDir().mkpath(project.projectPath + "/03_Audio");
    QDir().mkpath(project.projectPath + "/02_Footage");
    return project;
}

DownloadItem QueueFixture::queuedFile(const QString& name, AssetType type, const std::optional<ProjectInfo>& project,
                                      const QByteArray& bytes) {
    DownloadItem item;
    item.id = QUuid::createUuid();
    item.path = writeFile(m_home.downloads() + "/" + name, bytes);
    item.predictedType = type;
    item.status = ItemStatus::queued;
    item.targetProject = project;
    // The whole list is read, extended and set again, so items queued earlier stay. The returned
    // item is a copy; use entry to see its later status.
    QList<DownloadItem> items = m_state->queuedItems();
    items.append(item);
    m_state->setQueuedItems(items);
    return item;
}

bool QueueFixture::waitUntilIdle(int timeoutMs) {
    // A test that did not call startQueue has nothing to wait for, and TearDown still comes
    // through here.
    if (!m_processor || !m_state) return true;
    return waitFor(
        [&] {
            if (m_processor->isBusy()) return false;
            for (const DownloadItem& item : m_state->queuedItems())
                if (item.status == ItemStatus::processing) return false;
            return true;
        },
        timeoutMs);
}

bool QueueFixture::processAndWait(const QList<DownloadItem>& items, int timeoutMs) {
    bool finished = false;
    const auto connection = QObject::connect(m_processor.get(), &QueueProcessor::batchFinished, [&] { finished = true; });
    m_processor->processItems(items);
    // The signal may come for one batch while others still run, hence the second wait. Each wait
    // has the full timeout, so 10'000 ms can add up to 20 s.
    const bool ok = waitFor([&] { return finished; }, timeoutMs) && waitUntilIdle(timeoutMs);
    QObject::disconnect(connection);
    return ok;
}

const DownloadItem* QueueFixture::entry(const QUuid& id) const {
    for (const DownloadItem& item : m_state->queuedItems())
        if (item.id == id) return &item;
    return nullptr;
}

QList<AnalyticsEvent> QueueFixture::events(const QString& type, int atLeast) {
    auto matching = [&] {
        QList<AnalyticsEvent> out;
        for (const AnalyticsEvent& event : m_analytics->queuedEvents())
            if (event.eventType == type) out.append(event);
        return out;
    };
    // A positive atLeast waits up to 5 s for that many events. On a timeout the shorter list is
    // returned, so callers check the size themselves.
    waitFor([&] { return matching().size() >= atLeast; }, atLeast > 0 ? 5000 : 200);
    return matching();
}

QList<HistoryItem> QueueFixture::history() const { return m_history->records(); }

QStringList QueueFixture::movesOf(const QUuid& id) const {
    const QString log = QString::fromUtf8(readFile(Logger::shared().logPath()));
    // Matches the bare id anywhere in a line, in either letter case, so braces around it in the
    // log do not matter.
    return log.split('\n', Qt::SkipEmptyParts).filter(id.toString(QUuid::WithoutBraces), Qt::CaseInsensitive);
}

}  // namespace kestrune::test
