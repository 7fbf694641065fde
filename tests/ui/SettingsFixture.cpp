#include "SettingsFixture.h"

// The setup fixture is shared with the projects' own tests (the application state fixture comes
// in with the queue's).
#include "projects/SetupFixture.cpp"

#include "core/Localization.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>

namespace kestrune::test {

// Finds the colour most of the symbol is drawn in. Pixels with an alpha below 200, such as soft
// edges, are left out, and the others count as opaque: 0xc8ff0000 and 0xffff0000 are the same red.
// A symbol without such pixels gives an invalid colour.
QColor inkOf(const QLabel* symbol) {
    const QImage image = symbol->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= 200) ++counts[image.pixel(x, y) | 0xff000000u];
    // Zero is never a key, since the keys all have full alpha, so its count reads as 0 and the
    // first real colour replaces it.
    QRgb most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(most)) most = it.key();
    return counts.isEmpty() ? QColor() : QColor::fromRgb(most);
}

// Samples one pixel, in the middle of the fourth row of the grabbed image. An image lower than
// four rows gives an invalid colour.
QColor fillOf(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, 3);
}

// Blocks the calling thread until release, so it must not be called on the thread that is to
// release it. Storing and removing do not wait.
Result<std::vector<KeyStoreItem>, KeyStoreError> HeldKeyStore::find(const KeyStoreAttributes& match) {
    while (m_held) QThread::msleep(1);
    return memory.find(match);
}

Result<QString, KeyStoreError> HeldKeyStore::store(const KeyStoreAttributes& attributes, const QString& label,
                                                   const QByteArray& secret) {
    return memory.store(attributes, label, secret);
}

Status<KeyStoreError> HeldKeyStore::remove(const QString& itemId) { return memory.remove(itemId); }

void HeldKeyStore::release() {
    m_held = false;
}

// Reads the memory store directly instead of through find, so it answers even while the store is
// held.
std::optional<QString> HeldKeyStore::key() {
    for (const KeyStoreItem& item : memory.items())
        if (item.attributes.value("account") == KeychainHelper::kClaudeApiKeyAccount) return QString::fromUtf8(item.secret);
    return std::nullopt;
}

int HeldCopier::copyFile(const QString& from, const QString& to) {
    while (held) QThread::msleep(2);
    // Counted after the hold and before the failure, so a held copy does not show yet and a failed
    // one does. A non-zero failWith is returned without copying anything.
    ++copies;
    if (failWith) return failWith;
    return Copier::copyFile(from, to);
}

void SettingsFixture::makeUpdates(const std::optional<QString>& feedUrl) {
    SetupEnvironment environment;
    environment.resourcesFolder = m_resources.path();
    environment.copier = m_copier;
    environment.showInFileManager = [this](const QString& path) { m_opened.append(path); };
    environment.openFolder = [this](const QString& path) { m_opened.append(path); };
    m_setup = std::make_unique<SetupManager>(environment);
    // No connection of this name is opened here, so the notifier gets a disconnected bus and
    // nothing appears on the desktop.
    m_notifier = std::make_unique<Notifier>(QDBusConnection(QStringLiteral("kestrune-no-bus")));
    UpdateManagerOptions options;
    options.updater.feedUrl = feedUrl;
    options.updater.currentVersion = QStringLiteral("1.0.0");
    options.buildNumber = QStringLiteral("42");
    // The options carry plain pointers, so the setup manager and the notifier are made first and
    // have to outlive the update manager.
    options.setup = m_setup.get();
    options.notifier = m_notifier.get();
    m_updates = std::make_unique<UpdateManager>(options);
}

void SettingsFixture::SetUp() {
    AppStateFixture::SetUp();
    // Has to be stored before the first use of Localization below, which settles the language for
    // the whole run.
    UserDefaults::standard().set(Localization::kLanguagesKey, QStringList{QString::fromLatin1(language())});
    // The language is chosen once a run: this one, whatever a test's settings say later.
    (void)Localization::shared();
    m_keychain = std::make_unique<KeychainHelper>(m_keyStore);
    m_proxyURL = m_proxy.baseUrl();
    FolderAnalysisSettings analysis;
    // Reads the member at each call, so a test can point the service elsewhere after SetUp.
    analysis.proxyURL = [this] { return m_proxyURL; };
    analysis.retryPauseMs = 10;
    m_templateService = std::make_unique<FolderTemplateService>(analysis);
}

// The view goes first, as it holds plain pointers to the services. The copier is let go before the
// wait, or a held copy would use up the full 10 seconds. Updates go before the setup manager they
// point to, and the key store is released before the keychain, whose worker may still be waiting
// in find.
void SettingsFixture::TearDown() {
    m_view.reset();
    m_copier->held = false;
    // An install still running in the pool finishes before its setup manager goes.
    QThreadPool::globalInstance()->waitForDone(10000);
    m_templates.reset();
    m_templateService.reset();
    m_updates.reset();
    m_setup.reset();
    m_keyStore->release();
    m_keychain.reset();
    AppStateFixture::TearDown();
}

void SettingsFixture::start(Config config) {
    storeConfig(config);
    // Connected before the state starts, so a refresh during the start is counted too.
    QSignalSpy refreshed(m_state.get(), &AppState::projectListsRefreshed);
    startState();
    m_templates = std::make_unique<FolderTemplateSetup>(*m_state, *m_templateService);
    // The refresh the start-up schedules, so that later counts are the tests' own.
    waitFor([&] { return refreshed.count() > 0; });
}

// A service that was not made is passed as null, for instance updates and setup without
// makeUpdates. The callbacks read the fixture's members when called, so a test can change an
// answer while the view is open.
SettingsContext SettingsFixture::context() {
    SettingsContext context;
    context.appState = m_state.get();
    context.keychain = m_keychain.get();
    context.loginItem = m_loginItem.get();
    context.analytics = m_analytics.get();
    context.defaults = [] { return UserDefaults::standard(); };
    context.relaunch.program = QStringLiteral("/opt/kestrune/bin/kestrune");
    context.relaunch.start = [this](const QString& program, const QStringList& arguments) {
        m_relaunches.append(QStringList{program} + arguments);
        // Set to false, this lets a test play a relaunch that does not start.
        return m_relaunchStarts;
    };
    context.relaunch.quit = [this] { ++m_quits; };
    context.isBridgeRunning = [this] { return m_bridgeRunning; };
    context.isBridgeIncluded = [this] { return m_bridgeIncluded; };
    context.testApiKey = [this](const QString& key, QObject* receiver, std::function<void(bool)> done) {
        // Without a handler from the test the request is dropped and done is not called, so the
        // check stays unanswered.
        if (m_testApiKey) m_testApiKey(key, receiver, std::move(done));
    };
    context.holdPopover = [this](PopoverBehavior behavior) { m_popoverBehaviors.append(behavior); };
    context.updates = m_updates.get();
    context.setup = m_setup.get();
    context.showOnboarding = [this] { ++m_onboardingShown; };
    context.openUrl = [this](const QString& url) { m_opened.append(url); };
    context.templates = m_templates.get();
    context.feedback.proxyURL = [this] { return m_proxyURL; };
    return context;
}

SettingsView& SettingsFixture::open(bool waitForKey) {
    m_view = std::make_unique<SettingsView>(context(), [this] { ++m_dismissed; });
    m_view->resize(700, 700);
    m_view->show();
    // A test that holds the key store passes false, because the read cannot end before the
    // release.
    if (waitForKey) {
        // The read is the first call on the key store's worker: a no-op behind it marks its end.
        bool answered = false;
        m_keychain->remove(QStringLiteral("unused"), m_view.get(), [&] { answered = true; });
        waitFor([&] { return answered; });
        QCoreApplication::processEvents();
    }
    return *m_view;
}

void SettingsFixture::saveScreen(const QString& name, QWidget* showing) {
    // Scrolls the widget into view with 16 px to spare above or below. With null the view is saved
    // as it is scrolled.
    if (showing) m_view->findChild<QScrollArea*>()->ensureWidgetVisible(showing, 0, 16);
    QCoreApplication::processEvents();
    m_view->grab().save(screensFolder() + "/" + name);
}

QStringList SettingsFixture::queuedEventTypes() const {
    QStringList types;
    for (const AnalyticsEvent& event : m_analytics->queuedEvents()) types.append(event.eventType);
    return types;
}

// Reads the file on disk, not the state in memory. A file that cannot be opened gives a null
// value, and text that is not valid JSON gives a discarded value instead of an exception.
Json SettingsFixture::storedJson() const {
    QFile file(m_configManager->configURL());
    if (!file.open(QIODevice::ReadOnly)) return Json();
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

}  // namespace kestrune::test
