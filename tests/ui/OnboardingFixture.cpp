/*
 * Puts the onboarding wizard on top of the settings fixture and lets a test drive it as a user
 * would. services() gathers the fixture's objects and the test's answers for the window
 * controller, openWizard() shows the window, and the other wizard helpers reach it through view().
 * The wizard gets raw pointers to objects the fixture owns, so start() comes before it opens, and
 * TearDown() closes it before those objects go.
 */
#include "OnboardingFixture.h"

#include "ui/onboarding/OnboardingWindowController.h"
#include "ui/onboarding/ProgressDots.h"
#include "ui/onboarding/SelectableCard.h"
#include "ui/onboarding/WorkflowStepView.h"

#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QPushButton>
#include <QPointer>
#include <QScrollArea>
#include <QTcpServer>

namespace kestrune::test {

quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    // The port is read before close(), since a server that no longer listens reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

void OnboardingFixture::SetUp() {
    SettingsFixture::SetUp();
    makeUpdates(std::nullopt);
    makePanel(m_resources.path() + "/" + SetupManager::kPanelResource, "2.1.0");
    makeBrowserExtension(m_resources.path() + "/" + SetupManager::kChromeExtensionResource, "3.2.1");
}

void OnboardingFixture::TearDown() {
    if (QWidget* window = OnboardingWindowController::window()) window->close();
    waitFor([] { return OnboardingWindowController::window() == nullptr; });
    // A plain processEvents() does not deliver deferred deletes, so they are sent by hand. Widgets
    // waiting for deletion then go while the services still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SettingsFixture::TearDown();
}

OnboardingServices OnboardingFixture::services() {
    OnboardingServices services;
    services.appState = m_state.get();
    services.setup = m_setup.get();
    services.loginItem = m_loginItem.get();
    services.analytics = m_analytics.get();
    services.defaults = [] { return UserDefaults::standard(); };
    services.jobServerPort = m_probePort ? m_probePort : m_port;
    services.probeTimeoutMs = m_probeTimeoutMs;
    // m_picks is read at each request, so answers can be queued while the window is open, whereas
    // the probe port and timeout are copied when services() runs.
    services.chooseFolder = [this](const FolderPanel::Request& request, QObject* receiver, FolderPanel::Completion done) {
        m_pickRequests.append(request);
        const std::optional<QString> pick = m_picks.isEmpty() ? std::nullopt : m_picks.takeFirst();
        QPointer<QObject> guard(receiver);
        // The answer is posted, so done never runs inside this call, and guard drops it if the
        // receiver has been destroyed by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [guard, done, pick] { if (guard) done(pick); }, Qt::QueuedConnection);
    };
    if (m_finderStatus) services.finderExtensionStatus = [this] { return m_finderStatus(); };
    services.templates = m_templateService.get();
    services.termsFile = m_resources.path() + "/" + OnboardingServices::kTermsFileName;
    return services;
}

OnboardingView& OnboardingFixture::openWizard(std::function<void()> onComplete) {
    OnboardingWindowController::show(services(), std::move(onComplete));
    QCoreApplication::processEvents();
    return view();
}

OnboardingView& OnboardingFixture::view() {
    OnboardingView* view = OnboardingWindowController::view();
    EXPECT_NE(view, nullptr) << "no wizard is open";
    return *view;
}

WorkflowStepView& OnboardingFixture::chooseExampleFolder(const QString& folder) {
    OnboardingView& wizardView = openWizard();
    goTo(OnboardingStep::workflow);
    auto* step = qobject_cast<WorkflowStepView*>(wizardView.stepContent());
    EXPECT_NE(step, nullptr);
    step->card(FolderStructurePreset::custom)->click();
    // The answer is queued before the click, as an empty list means cancel. No event loop pass
    // follows the click, so a caller has to wait until the folder has arrived.
    m_picks.append(folder);
    step->selectButton()->click();
    return *step;
}

void OnboardingFixture::pressNext() {
    OnboardingView& wizardView = view();
    QPushButton* button = wizardView.nextButton()->isVisible() ? wizardView.nextButton() : wizardView.finishButton();
    EXPECT_TRUE(button->isEnabled()) << "Next is disabled";
    button->click();
    QCoreApplication::processEvents();
}

void OnboardingFixture::saveWizard(const QString& name) {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    OnboardingWindowController::window()->grab().save(screensFolder() + "/" + name);
}

QStringList OnboardingFixture::queuedTypesAfterMarker() {
    if (!m_state->config().analyticsEnabled) {
        Config config = m_state->config();
        config.analyticsEnabled = true;
        m_state->setConfig(config);
    }
    // Tracked last, so once it shows up in the queue the earlier events are there too. removeAll()
    // below drops every event of this type, so a real retry event is not reported either.
    m_analytics->track(AnalyticsEvent::queueItemRetried());
    QStringList types;
    waitFor([&] {
        types.clear();
        for (const AnalyticsEvent& event : m_analytics->queuedEvents()) types.append(event.eventType);
        return types.contains("queue_item_retried");
    });
    types.removeAll("queue_item_retried");
    return types;
}

bool OnboardingFixture::inVisibleStepArea(const QWidget* widget) {
    OnboardingView& wizardView = view();
    QCoreApplication::processEvents();
    if (!widget || !widget->isVisible() || widget->height() <= 0) return false;
    const QWidget* dots = wizardView.progressIndicator();
    const QWidget* navigation = wizardView.nextButton()->parentWidget();
    const int top = dots->mapTo(&wizardView, QPoint(0, dots->height())).y();
    const int bottom = navigation->mapTo(&wizardView, QPoint(0, 0)).y();
    // With the dots' lower edge at y 50 and the navigation bar starting at y 500, the area is rows
    // 50 to 499. A widget 30 high at y 480 would reach past that and count as not shown.
    QRect area(0, top, wizardView.width(), bottom - top);
    const QWidget* viewport = wizardView.stepArea()->viewport();
    if (viewport->isAncestorOf(widget)) area &= QRect(viewport->mapTo(&wizardView, QPoint(0, 0)), viewport->size());
    const QRect shown(widget->mapTo(&wizardView, QPoint(0, 0)), widget->size());
    return area.contains(shown);
}

QString OnboardingFixture::defaultsText() const {
    return QString::fromUtf8(readFile(UserDefaults::standard().filePath()));
}

}  // namespace kestrune::test
