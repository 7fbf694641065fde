/*
 * Fills in the feedback form, sends it to a loopback proxy and checks the request, the send state
 * and the error text. form() builds a view on the fixture's state and proxy address, fill() sets
 * its three text fields, and a test then clicks send and waits for sendState to change. Scripted
 * answers in m_proxy decide how each request ends, and a stalled one holds the form in its sending
 * state until released. The last tests cover the raw names of the settings tabs and the values a
 * settings screen holds before it is shown.
 */
#include "SettingsFixture.h"

#include "core/AnalyticsEvent.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"
#include "ui/common/SegmentedControl.h"
#include "ui/settings/FeedbackTabView.h"
#include "ui/settings/PluginUpdateSection.h"
#include "ui/settings/SettingsTab.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

namespace kestrune::test {
namespace {

class FeedbackTest : public SettingsFixture {
protected:
    std::unique_ptr<FeedbackTabView> form(int timeoutMs = 15000) {
        FeedbackSenderOptions options;
        // The address is looked up when the sender calls this, not when the form is made. The
        // lambda holds the fixture, so a form must not outlive its test.
        options.proxyURL = [this] { return m_proxyURL; };
        options.timeoutMs = timeoutMs;
        auto view = std::make_unique<FeedbackTabView>(*m_state, options);
        view->resize(560, 420);
        view->show();
        return view;
    }
    // The blanks around the name and the line break in the message are there on purpose, to show
    // whether the form alters what was typed. The feedback type is left as it is.
    static void fill(FeedbackTabView& view, const QString& name = "  Ada  ", const QString& email = "ada@example.com",
                     const QString& message = "It works\nwell") {
        view.nameField()->setText(name);
        view.emailField()->setText(email);
        view.messageEditor()->setPlainText(message);
    }
    QString errorOf(FeedbackTabView& view) { return view.sendState().message; }
};

}  // namespace

TEST_F(FeedbackTest, OneRequestWithTheSixMembersAsTyped) {
    start(Config::defaultValue());
    auto view = form();
    view->grab().save(screensFolder() + "/feedback-empty.png");
    EXPECT_FALSE(view->sendButton()->isEnabled());
    // The e-mail is the only empty field here, so it alone keeps the button disabled.
    fill(*view, "  spaced  ", "", "m");
    EXPECT_FALSE(view->sendButton()->isEnabled()) << "no e-mail";
    // Two blanks are enough to enable the button: the field has to be non-empty, and its content
    // is not trimmed or checked as an address.
    view->emailField()->setText("  ");
    EXPECT_TRUE(view->sendButton()->isEnabled()) << "blanks count";
    fill(*view, "  spaced  ", "ada@example.com", "Please add  a dark mode.");
    view->typePicker()->segment(1)->click();
    view->grab().save(screensFolder() + "/feedback-filled.png");

    // The stalled answer keeps the request open, so the sending state, the disabled picker and the
    // recorded request can be looked at before anything completes.
    m_proxy.enqueue(ScriptedResponse::stall());
    view->sendButton()->click();
    EXPECT_EQ(view->sendState().kind, FeedbackSendState::Kind::sending);
    EXPECT_FALSE(view->typePicker()->isEnabled());
    ASSERT_TRUE(m_proxy.waitForRequests(1));
    view->grab().save(screensFolder() + "/feedback-sending.png");
    const RecordedRequest request = m_proxy.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/feedback");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("X-Device-Id"), m_state->config().anonymousId.toUtf8());
    // The size check catches an extra member, and the lookups below catch a missing or renamed
    // one. The blanks around the name and the double blank in the message must arrive unchanged.
    const Json body = Json::parse(request.body.toStdString());
    EXPECT_EQ(body.size(), 6u);
    for (const auto& [key, value] : body.items()) EXPECT_TRUE(value.is_string()) << key;
    EXPECT_EQ(body["type"], "bugReport");
    EXPECT_EQ(body["name"], "  spaced  ");
    EXPECT_EQ(body["email"], "ada@example.com");
    EXPECT_EQ(body["message"], "Please add  a dark mode.");
    EXPECT_EQ(QString::fromStdString(body["appVersion"]), AnalyticsEvent::defaultAppVersion());
    EXPECT_EQ(QString::fromStdString(body["osVersion"]), AnalyticsEvent::defaultOsVersion());

    m_proxy.releaseStalled(ScriptedResponse::withStatus(200));
    ASSERT_TRUE(waitFor([&] { return view->sendState().kind == FeedbackSendState::Kind::success; }));
    EXPECT_TRUE(view->typePicker()->isEnabled());
    view->grab().save(screensFolder() + "/feedback-success.png");
    // Going back to idle empties the text fields, while the type still reads bugReport, the same
    // type the request carried.
    view->sendAnotherButton()->click();
    EXPECT_EQ(view->sendState().kind, FeedbackSendState::Kind::idle);
    EXPECT_TRUE(view->nameField()->text().isEmpty() && view->emailField()->text().isEmpty() &&
                view->messageEditor()->toPlainText().isEmpty());
    EXPECT_EQ(view->selectedFeedbackType(), FeedbackType::bugReport);
    // Counted at the end, so neither the success nor the return to an empty form may have sent
    // anything more.
    EXPECT_EQ(m_proxy.requestCount(), 1);
}

// Runs one form for each kind of answer. Even 201 and 204, which HTTP counts as successes, must
// end as errors. A 429 gets a text of its own, and a dropped or silent connection gets the network
// text.
TEST_F(FeedbackTest, OnlyATwoHundredIsSuccess) {
    start(Config::defaultValue());
    LoopbackHttpServer elsewhere;
    const QString sendFailed = "Your message could not be sent. Please try again later.";
    const QString rateLimit = "Too many messages in a short time. Please wait a moment and try again.";
    const QString network = "No connection to the server. Check your internet connection and try again.";
    struct Case {
        const char* name;
        std::optional<ScriptedResponse> answer;  // nothing: no server at all
        QString error;
        int timeoutMs = 15000;
    };
    // A 307 asks the client to repeat the same method and body at the Location address, so a
    // sender that followed it would show up as a request on the second server.
    ScriptedResponse redirect = ScriptedResponse::withStatus(307);
    redirect.headers.append({"Location", elsewhere.url("/api/feedback").toString().toUtf8()});
    const Case cases[] = {
        {"201", ScriptedResponse::withStatus(201), sendFailed},
        {"204", ScriptedResponse::withStatus(204), sendFailed},
        {"500", ScriptedResponse::withStatus(500), sendFailed},
        {"307", redirect, sendFailed},
        {"429", ScriptedResponse::withStatus(429), rateLimit},
        {"dropped", ScriptedResponse::drop(), network},
        {"silent", ScriptedResponse::stall(), network, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler refers to the current case and unwraps its answer without a check, so a case
        // in this table must hold one.
        m_proxy.setHandler([&](const RecordedRequest&) { return *c.answer; });
        auto view = form(c.timeoutMs);
        fill(*view);
        view->sendButton()->click();
        ASSERT_TRUE(waitFor([&] { return view->sendState().kind == FeedbackSendState::Kind::error; }));
        EXPECT_EQ(errorOf(*view), c.error);
        EXPECT_EQ(view->errorText()->text(), c.error);
        EXPECT_EQ(view->nameField()->text(), "  Ada  ") << "fields kept";
        // After an error the part on show is still the one with the send button, so the user can
        // try again without typing it all anew.
        EXPECT_EQ(view->currentPart(), view->sendButton()->parentWidget());
        if (c.error == rateLimit) view->grab().save(screensFolder() + "/feedback-rate-limit.png");
    }
    // The handler refers to a case of the finished loop, so it is taken out before anything else
    // is sent.
    m_proxy.setHandler({});
    m_proxy.releaseStalled(ScriptedResponse::drop());
    EXPECT_EQ(elsewhere.requestCount(), 0) << "a redirect is never followed";

    // Nothing listening.
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Closing the socket again leaves a well-formed
    // address on which connections are refused.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 closed = probe.serverPort();
    probe.close();
    m_proxyURL = QStringLiteral("http://127.0.0.1:%1").arg(closed);
    auto view = form();
    fill(*view);
    view->sendButton()->click();
    ASSERT_TRUE(waitFor([&] { return view->sendState().kind == FeedbackSendState::Kind::error; }));
    EXPECT_EQ(errorOf(*view), network);
}

// Covers a missing address and a plain http address that is not on this machine. Both give the
// general sending error and not the network one.
TEST_F(FeedbackTest, NoUsableProxyAddressSendsNothing) {
    start(Config::defaultValue());
    for (const std::optional<QString>& proxy : {std::optional<QString>(), std::optional<QString>("http://192.0.2.1")}) {
        m_proxyURL = proxy;
        auto view = form();
        fill(*view);
        view->sendButton()->click();
        // The limit of one second is far below the form's 15 second timeout, so the error has to
        // come from turning the address down and not from waiting on the network.
        ASSERT_TRUE(waitFor([&] { return view->sendState().kind == FeedbackSendState::Kind::error; }, 1000));
        EXPECT_EQ(errorOf(*view), "Your message could not be sent. Please try again later.");
    }
    EXPECT_EQ(m_proxy.requestCount(), 0);
}

// The view is destroyed while its request is open, and the answer is released only afterwards.
// Nothing is compared: the test passes if the event loop runs for 100 ms without a crash.
TEST_F(FeedbackTest, AViewGoneDuringARequestIsNotTouched) {
    start(Config::defaultValue());
    m_proxy.enqueue(ScriptedResponse::stall());
    auto view = form();
    fill(*view);
    view->sendButton()->click();
    ASSERT_TRUE(m_proxy.waitForRequests(1));
    view.reset();
    m_proxy.releaseStalled(ScriptedResponse::withStatus(200));
    QTest::qWait(100);
    SUCCEED();
}

TEST(SettingsTab, RawValuesAreExactAndTheOrderIsTheBars) {
    EXPECT_EQ(settingsTabFromRaw("Updates"), SettingsTab::updates);
    // The match is exact: a lower-case first letter, a trailing blank and an empty string each
    // give no tab at all.
    for (const char* raw : {"updates", "General ", ""}) EXPECT_EQ(settingsTabFromRaw(raw), std::nullopt) << raw;
    QStringList raws;
    for (SettingsTab tab : allSettingsTabs()) raws.append(rawValue(tab));
    EXPECT_EQ(raws, (QStringList{"General", "Classification", "Websites", "Updates", "Feedback"}));
}

// The five settings changed here differ from the screen's start values, so a value read from the
// configuration too early would be noticed.
TEST_F(SettingsFixture, ANewScreenHoldsItsStartValuesUntilShown) {
    Config config = Config::defaultValue();
    config.appLanguage = "de";
    config.musicClassification = MusicMode::genre;
    config.folderStructurePreset = FolderStructurePreset::flat;
    config.analyticsEnabled = true;
    config.useWebScraping = false;
    start(config);
    SettingsView view(context(), [] {});
    // This is a reference to the view's own state, so the same name shows the start values now and
    // the configured ones after show().
    const SettingsState& state = view.state();
    EXPECT_EQ(state.appLanguage, "en");
    EXPECT_EQ(state.musicMode, MusicMode::mood);
    EXPECT_EQ(state.folderStructurePreset, FolderStructurePreset::standard);
    EXPECT_FALSE(state.analyticsEnabled);
    EXPECT_TRUE(state.useWebScraping);
    EXPECT_EQ(state.selectedTab, SettingsTab::general);
    EXPECT_FALSE(state.pendingLanguage.has_value());
    EXPECT_EQ(state.claudeConnectionStatus.kind, ClaudeConnectionStatus::Kind::unknown);
    view.show();
    EXPECT_EQ(state.appLanguage, "de");
    EXPECT_EQ(state.musicMode, MusicMode::genre);

    makeUpdates(std::nullopt);
    SettingsView updates(context(), [] {});
    // This second view is never shown. Selecting the tab is enough for the plugin section to be
    // found, with no update running and no result yet.
    updates.selectTab(SettingsTab::updates);
    auto* plugin = updates.findChild<PluginUpdateSection*>();
    ASSERT_NE(plugin, nullptr);
    EXPECT_FALSE(plugin->isUpdating());
    EXPECT_FALSE(plugin->updateError().has_value());
    EXPECT_FALSE(plugin->updateSuccess());
}

}  // namespace kestrune::test
