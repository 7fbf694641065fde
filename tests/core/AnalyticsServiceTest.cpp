/*
 * Drives AnalyticsService and AnalyticsBackendClient against a scripted HTTP server on the local
 * machine. Each service test builds a Fixture, calls start(), then tracks events and follows them
 * through the in-memory queue, the queue file and the request bodies. Settings, options and the
 * service URL are handed over in start(), so a test that needs other values sets them before it.
 * Queue changes and results arrive asynchronously, which is why many checks poll. The client tests
 * call the backend client directly, without queue or file.
 */
#include "core/AnalyticsService.h"
#include "support/LoopbackHttpServer.h"
#include "support/MemorySettings.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <mutex>
#include <set>

using namespace kestrune;
using namespace kestrune::test;

namespace {

constexpr char kKey[] = "test-anon-key.part2.part3";

// Settings held in memory with analytics switched on or off.
std::shared_ptr<MemorySettings> analyticsSettings(bool analyticsEnabled) {
    Config config;
    config.analyticsEnabled = analyticsEnabled;
    config.anonymousId = "4F1C2A0E-0000-4000-8000-00000000ABCD";
    return std::make_shared<MemorySettings>(config);
}

// The running number in eventData shows later which events survived, and in what order.
AnalyticsEvent numbered(int n) {
    return AnalyticsEvent::make("queue_item_retried", {{"n", std::int64_t(n)}});
}

// Members are destroyed in reverse order, so the service goes before the settings, server and home
// directory it works with. Options must be declared after home, whose path it is built from.
struct Fixture {
    TempHome home;
    LoopbackHttpServer server;
    std::shared_ptr<MemorySettings> settings = analyticsSettings(true);
    // An interval of an hour keeps the flush timer out of tests that do not shorten it.
    AnalyticsServiceOptions options{home.appSupport(), 3600 * 1000, 5000};
    std::unique_ptr<AnalyticsService> service;
    QList<AnalyticsSendResult> results;

    ServiceSettings services() const {
        ServiceSettings s;
        s.analyticsURL = server.baseUrl();
        s.analyticsKey = QString(kKey);
        return s;
    }
    AnalyticsService& start(std::optional<ServiceSettings> given = std::nullopt) {
        // The new service is built before the assignment destroys the old one, so a test that
        // starts twice calls service.reset() first and does not have two services on one queue
        // file.
        service = std::make_unique<AnalyticsService>(settings, given ? *given : services(), options);
        // Queued delivery runs the lambda later, from the event loop, so results grow only while
        // events are being processed. The service is also the context object, which ends the
        // connection when it is destroyed.
        QObject::connect(service.get(), &AnalyticsService::batchFinished, service.get(),
                         [this](int, AnalyticsSendResult result) { results.append(result); }, Qt::QueuedConnection);
        return *service;
    }
    bool waitForResults(int count) {
        return waitFor([&] { return results.size() >= count; }, 10000);
    }
    bool waitForQueued(int count, int timeoutMs = 5000) {
        return waitFor([&] { return service->queuedEvents().size() == count; }, timeoutMs);
    }
    QString queueFile() const { return home.appSupport() + "/analytics_queue.json"; }
    Json fileJson() const { return Json::parse(readFile(queueFile()).toStdString()); }
    std::vector<std::int64_t> fileNumbers() const {
        std::vector<std::int64_t> numbers;
        for (const auto& event : fileJson()) numbers.push_back(event["eventData"]["n"].get<std::int64_t>());
        return numbers;
    }
    std::vector<std::int64_t> queuedNumbers() const {
        std::vector<std::int64_t> numbers;
        for (const auto& event : service->queuedEvents()) numbers.push_back(std::get<std::int64_t>(event.eventData["n"]));
        return numbers;
    }
};

// Both ends are included: range(1, 3) is 1, 2, 3.
std::vector<std::int64_t> range(int from, int to) {
    std::vector<std::int64_t> numbers;
    for (int n = from; n <= to; ++n) numbers.push_back(n);
    return numbers;
}

Json bodyOf(const RecordedRequest& request) {
    return Json::parse(request.body.toStdString());
}

}  // namespace

TEST(AnalyticsService, TwentiethEventSendsOneBatchOfTheExactShape) {
    Fixture f;
    f.server.setDefaultResponse(ScriptedResponse::withStatus(201));
    auto& service = f.start();
    ASSERT_TRUE(service.isConfigured());
    // Nineteen events stay below the batch threshold of 20, so they reach the queue and its file
    // but not the server.
    for (int n = 1; n <= 19; ++n) service.track(numbered(n));
    ASSERT_TRUE(f.waitForQueued(19));
    EXPECT_EQ(f.fileNumbers(), range(1, 19));
    EXPECT_EQ(f.server.requestCount(), 0);

    // The twentieth event triggers the send without a flush() call; its different type makes the
    // last row easy to tell apart.
    service.track(AnalyticsEvent::featureToggled("show_popup", true));
    ASSERT_TRUE(f.server.waitForRequests(1));
    ASSERT_TRUE(f.waitForResults(1));
    EXPECT_EQ(f.results[0], AnalyticsSendResult::delivered);
    EXPECT_TRUE(f.waitForQueued(0));
    EXPECT_EQ(f.fileJson(), Json::array());

    const auto request = f.server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/rest/v1/analytics_events");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("apikey"), kKey);
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer ") + kKey);
    EXPECT_EQ(request.header("Prefer"), "return=minimal");

    const Json rows = bodyOf(request);
    ASSERT_EQ(rows.size(), 20u);
    const Json& last = rows[19];
    // A set ignores key order but still fails on an extra key, so the event's own id must not
    // appear in a row.
    std::set<std::string> keys;
    for (const auto& item : last.items()) keys.insert(item.key());
    EXPECT_EQ(keys, (std::set<std::string>{"anonymous_id", "event_type", "event_data", "app_version", "os_version",
                                           "locale", "created_at"}));
    EXPECT_EQ(last["anonymous_id"], "4F1C2A0E-0000-4000-8000-00000000ABCD");
    EXPECT_EQ(last["event_type"], "feature_toggled");
    EXPECT_EQ(last["event_data"], Json::parse(R"({"feature_name":"show_popup","enabled":true})"));
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)")
                    .match(QString::fromStdString(last["created_at"].get<std::string>()))
                    .hasMatch());
    // Row i holds event i + 1, so the order of tracking is kept in the request.
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(rows[i]["event_data"]["n"], i + 1);
        EXPECT_EQ(rows[i]["anonymous_id"], last["anonymous_id"]);
    }
}

TEST(AnalyticsService, FailedBatchStaysAheadOfEventsTrackedMeanwhile) {
    Fixture f;
    // The first request gets no answer until it is released, which holds a batch in flight while
    // more events arrive.
    f.server.enqueue(ScriptedResponse::stall());
    auto& service = f.start();
    service.track(numbered(1));
    service.track(numbered(2));
    ASSERT_TRUE(f.waitForQueued(2));
    service.flush();
    // Event 3 may be tracked only after the request has reached the server, or it could join the
    // first batch.
    ASSERT_TRUE(waitFor([&] { return f.server.stalledCount() == 1; }));
    service.track(numbered(3));
    service.flush();  // one batch at a time: nothing more goes out
    ASSERT_TRUE(f.waitForQueued(3));

    f.server.releaseStalled(ScriptedResponse::withStatus(500));
    ASSERT_TRUE(f.waitForResults(1));
    EXPECT_EQ(f.results[0], AnalyticsSendResult::retryLater);
    // Events 1 and 2 stayed at the front of the queue while in flight, so the failure leaves 1, 2,
    // 3 and not 3, 1, 2.
    EXPECT_EQ(f.queuedNumbers(), range(1, 3));
    EXPECT_EQ(f.fileNumbers(), range(1, 3));
    EXPECT_EQ(f.server.requestCount(), 1);
    EXPECT_EQ(bodyOf(f.server.requests()[0]).size(), 2u);

    f.server.setDefaultResponse(ScriptedResponse::withStatus(201));
    service.flush();
    ASSERT_TRUE(f.waitForResults(2));
    EXPECT_EQ(f.results[1], AnalyticsSendResult::delivered);
    EXPECT_EQ(bodyOf(f.server.requests()[1]).size(), 3u);
    EXPECT_TRUE(f.waitForQueued(0));
    EXPECT_EQ(f.fileJson(), Json::array());
}

TEST(AnalyticsService, StatusDecidesBetweenRetryAndDrop) {
    struct Case {
        int status;
        bool kept;
    };
    // Client errors drop the batch, apart from 408 and 429, which like the 5xx answers may pass
    // with time. A 302 also keeps the batch, as it is neither a delivery nor a final refusal.
    for (const Case c : {Case{400, false}, Case{401, false}, Case{403, false}, Case{404, false}, Case{408, true},
                         Case{429, true}, Case{500, true}, Case{503, true}, Case{302, true}}) {
        SCOPED_TRACE(c.status);
        Fixture f;
        f.server.setDefaultResponse(ScriptedResponse::withStatus(c.status));
        auto& service = f.start();
        service.track(numbered(1));
        service.flush();
        ASSERT_TRUE(f.waitForResults(1));
        EXPECT_EQ(f.queuedNumbers().size(), c.kept ? 1u : 0u);
        EXPECT_EQ(f.fileJson().size(), c.kept ? 1u : 0u);
    }
}

TEST(AnalyticsService, NoAnswerAtAllKeepsTheBatch) {
    Fixture f;
    // With no HTTP status to judge by, the batch is kept as it is after a 5xx answer.
    f.server.setDefaultResponse(ScriptedResponse::drop());
    auto& service = f.start();
    service.track(numbered(1));
    service.flush();
    ASSERT_TRUE(f.waitForResults(1));
    EXPECT_EQ(f.results[0], AnalyticsSendResult::retryLater);
    EXPECT_EQ(f.queuedNumbers(), range(1, 1));
}

TEST(AnalyticsService, QueueIsBoundedAndRequestsCarryAtMostHundredEvents) {
    Fixture f;
    f.server.enqueue(ScriptedResponse::stall());
    f.server.setDefaultResponse(ScriptedResponse::withStatus(201));
    auto& service = f.start();
    // The limit is 1000, so 1050 events push out the first 50. Event 20 already starts a batch of
    // 1 to 20, which stalls and then loses its events from the queue while still in flight.
    for (int n = 1; n <= AnalyticsService::kMaxQueuedEvents + 50; ++n) service.track(numbered(n));
    // The size reaches 1000 before the last event is in, so the newest number is checked too. The
    // size test comes first because back() must not be called on an empty vector.
    ASSERT_TRUE(waitFor([&] { return f.queuedNumbers().size() == 1000u && f.queuedNumbers().back() == 1050; }));
    EXPECT_EQ(f.queuedNumbers().front(), 51);  // the oldest were dropped
    EXPECT_EQ(f.fileNumbers(), range(51, 1050));
    ASSERT_EQ(f.server.requestCount(), 1);
    EXPECT_EQ(bodyOf(f.server.requests()[0]).size(), 20u);

    // The first batch was dropped from the queue meanwhile; its answer goes on with the rest.
    f.server.releaseStalled(ScriptedResponse::withStatus(201));
    // Success for events that are no longer queued must not remove newer ones: the next request
    // starts at 51 and, with 100 events at most, ends at 51 + 99 = 150. It goes out without a
    // flush() call.
    ASSERT_TRUE(f.server.waitForRequests(2));
    const Json second = bodyOf(f.server.requests()[1]);
    ASSERT_EQ(second.size(), 100u);
    EXPECT_EQ(second[0]["event_data"]["n"], 51);
    EXPECT_EQ(second[99]["event_data"]["n"], 150);
}

TEST(AnalyticsService, TimerFlushesWhatIsQueued) {
    Fixture f;
    f.options.flushIntervalMs = 50;
    f.server.setDefaultResponse(ScriptedResponse::withStatus(201));
    auto& service = f.start();
    // One event is far below the batch threshold and flush() is not called, which leaves the timer
    // to send it.
    service.track(numbered(1));
    ASSERT_TRUE(f.server.waitForRequests(1));
    EXPECT_TRUE(f.waitForQueued(0));
}

TEST(AnalyticsService, ExitFlushIsBoundedAndLeavesUnsentEventsForTheNextLaunch) {
    Fixture f;
    f.options.exitFlushBoundMs = 1000;
    f.server.setDefaultResponse(ScriptedResponse::stall());
    auto& service = f.start();
    service.startSession();
    service.incrementDownloads();
    service.incrementErrors();

    QElapsedTimer clock;
    clock.start();
    // Blocks until the batch is answered or the bound expires; with a stalled server it is the
    // bound, hence at least 1000 ms.
    service.endSession();
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_LT(clock.elapsed(), 8000);  // bounded by the exit bound, not by the request's time-out
    EXPECT_TRUE(f.server.waitForRequests(1));

    // The unanswered events are still in the file, and the summary added by endSession() comes
    // last, at index 2.
    std::vector<std::string> types;
    for (const auto& event : f.fileJson()) types.push_back(event["eventType"]);
    EXPECT_EQ(types, (std::vector<std::string>{"app_launched", "settings_snapshot", "session_summary"}));
    const Json summary = f.fileJson()[2]["eventData"];
    EXPECT_EQ(summary, Json::parse(R"({"duration_minutes":0,"downloads_count":1,"imports_count":0,"errors_count":1})"));

    // The next launch finds them and sends them.
    f.service.reset();
    f.server.setDefaultResponse(ScriptedResponse::withStatus(201));
    // Without this, a result from the first run could satisfy waitForResults(1) below.
    f.results.clear();
    auto& next = f.start();
    // The new service has tracked nothing yet, so the three events come from the file.
    ASSERT_TRUE(f.waitForQueued(3));
    next.flush();
    ASSERT_TRUE(f.waitForResults(1));
    EXPECT_EQ(bodyOf(f.server.requests().back()).size(), 3u);
    EXPECT_EQ(f.fileJson(), Json::array());
}

TEST(AnalyticsService, ExitFlushWaitsForTheBatchInFlightThenSendsTheRest) {
    Fixture f;
    ScriptedResponse slow = ScriptedResponse::withStatus(201);
    slow.delayMs = 200;
    f.server.enqueue(slow);
    f.server.setDefaultResponse(ScriptedResponse::withStatus(201));
    auto& service = f.start();
    service.startSession();
    // Sends the two events that startSession() queued; the delayed answer keeps them in flight
    // when endSession() is called.
    service.flush();
    ASSERT_TRUE(f.server.waitForRequests(1));
    service.endSession();  // the main thread waits; the server answers from its own thread
    // Read without waiting: endSession() must not return before the first answer has come and the
    // summary has gone out as a second request.
    EXPECT_EQ(f.server.requestCount(), 2);
    EXPECT_EQ(bodyOf(f.server.requests()[1])[0]["event_type"], "session_summary");
    EXPECT_TRUE(service.queuedEvents().isEmpty());
    EXPECT_EQ(f.fileJson(), Json::array());
}

TEST(AnalyticsService, WithoutAConfiguredBackendNothingIsQueuedOrSent) {
    const char* files[] = {
        nullptr,                                                          // no services.json
        R"({"analyticsURL":"https://YOUR_PROJECT.supabase.co","analyticsKey":"YOUR_KEY"})",
        R"({"analyticsURL":"https://backend.example","analyticsKey":""})",
        R"({"analyticsURL":"http://backend.example","analyticsKey":"k"})",  // the key would go in clear
    };
    for (const char* file : files) {
        SCOPED_TRACE(file ? file : "no file");
        Fixture f;
        const ServiceSettings services = file ? ServiceSettings::fromJson(Json::parse(file)) : ServiceSettings{};
        auto& service = f.start(services);
        EXPECT_FALSE(service.isConfigured());
        service.startSession();
        for (int n = 0; n < 25; ++n) service.track(numbered(n));
        service.incrementImports();
        EXPECT_EQ(service.sessionImportsCount(), 1);
        QElapsedTimer clock;
        clock.start();
        service.endSession();
        // The exit bound is 5000 ms here, so a return within 1000 ms shows that it was not waited
        // out.
        EXPECT_LT(clock.elapsed(), 1000) << "nothing waited for";
        EXPECT_TRUE(service.queuedEvents().isEmpty());
        EXPECT_FALSE(QFile::exists(f.queueFile()));
        EXPECT_TRUE(f.results.isEmpty());
    }
}

TEST(AnalyticsService, SwitchOptInAndOptOut) {
    Fixture f;
    f.settings = analyticsSettings(false);
    f.server.setDefaultResponse(ScriptedResponse::stall());
    auto& service = f.start();

    // Off: nothing is queued, the counters still count.
    service.startSession();
    service.track(numbered(1));
    service.incrementDownloads();
    EXPECT_EQ(service.sessionDownloadsCount(), 1);

    // Opting in starts a new session: the counters return to zero and app_launched and
    // settings_snapshot are queued, so event 2 makes three. Event 1, tracked while the switch was
    // off, is not recovered.
    service.optIn();
    EXPECT_TRUE(f.settings->snapshot()->analyticsEnabled);
    EXPECT_EQ(service.sessionDownloadsCount(), 0);
    service.track(numbered(2));
    ASSERT_TRUE(f.waitForQueued(3));
    std::vector<std::string> types;
    for (const auto& event : f.fileJson()) types.push_back(event["eventType"]);
    EXPECT_EQ(types, (std::vector<std::string>{"app_launched", "settings_snapshot", "queue_item_retried"}));

    // Opting out discards the queue and empties the file without sending what was waiting.
    service.optOut();
    EXPECT_FALSE(f.settings->snapshot()->analyticsEnabled);
    ASSERT_TRUE(f.waitForQueued(0));
    EXPECT_EQ(f.fileJson(), Json::array());
    service.track(numbered(3));
    service.flush();
    // Waits 200 ms for an event that must not appear, since a single immediate check could pass
    // too early.
    EXPECT_FALSE(f.waitForQueued(1, 200));
    EXPECT_EQ(f.server.requestCount(), 0);
}

TEST(AnalyticsService, EventsLeftFromARunWithTheSwitchOnAreDroppedOnceItIsOff) {
    Fixture f;
    f.server.setDefaultResponse(ScriptedResponse::stall());
    {
        // The block limits the reach of earlier, a reference that dangles once service.reset() has
        // run.
        auto& earlier = f.start();
        earlier.track(numbered(1));
        earlier.track(numbered(2));
        ASSERT_TRUE(f.waitForQueued(2));
        f.service.reset();
        f.server.releaseStalled(ScriptedResponse::drop());
    }
    ASSERT_EQ(f.fileJson().size(), 2u);
    f.server.clearRequests();
    f.server.setDefaultResponse(ScriptedResponse::json(201, ""));

    // The user switched analytics off before this start: nothing is sent, the file is emptied.
    f.settings = analyticsSettings(false);
    auto& service = f.start();
    service.startSession();
    // Stored events are removed without any flush() once a session starts with the switch off.
    ASSERT_TRUE(waitFor([&] { return f.fileJson() == Json::array(); }));
    service.flush();
    service.endSession();
    EXPECT_FALSE(f.server.waitForRequests(1, 300));
    EXPECT_EQ(f.fileJson(), Json::array());
}

TEST(AnalyticsService, EndSessionWithoutAStartDoesNothing) {
    Fixture f;
    auto& service = f.start();
    // No session was started, so no summary is queued, and flush() with nothing to send makes
    // neither a request nor a file.
    service.endSession();
    service.flush();
    EXPECT_FALSE(waitFor([&] { return f.server.requestCount() > 0 || QFile::exists(f.queueFile()); }, 200));
}

TEST(AnalyticsService, UnreadableQueueFileIsIgnoredAndKeptAside) {
    Fixture f;
    Json stored = Json::array({Json::parse(toJson(numbered(1)).dump())});
    stored[0].erase("locale");
    writeFile(f.queueFile(), QByteArray::fromStdString(stored.dump()));
    auto& service = f.start();
    EXPECT_FALSE(f.waitForQueued(1, 200));
    EXPECT_TRUE(service.queuedEvents().isEmpty());

    // Tracking must not overwrite the unreadable file: its content ends up under a suffixed name,
    // and a fresh file holds only event 2.
    service.track(numbered(2));
    ASSERT_TRUE(f.waitForQueued(1));
    EXPECT_EQ(f.fileNumbers(), range(2, 2));
    const QStringList aside = QDir(f.home.appSupport()).entryList({"analytics_queue.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(Json::parse(readFile(f.home.appSupport() + "/" + aside[0]).toStdString()), stored);
}

TEST(AnalyticsBackendClient, EndpointNeedsHttpsOrLoopback) {
    struct Case {
        const char* base;
        const char* endpoint;  // nullptr: refused
    };
    // Plain http is accepted for loopback hosts alone; a private-network address is refused like a
    // public one, since the key would cross the network unencrypted. The placeholder host is
    // refused although it uses https.
    for (const Case& c : {Case{"https://abc.supabase.co", "https://abc.supabase.co/rest/v1/analytics_events"},
                          Case{"http://127.0.0.1:5000", "http://127.0.0.1:5000/rest/v1/analytics_events"},
                          Case{"http://localhost:5000", "http://localhost:5000/rest/v1/analytics_events"},
                          Case{"http://[::1]:5000", "http://[::1]:5000/rest/v1/analytics_events"},
                          Case{"http://abc.supabase.co", nullptr}, Case{"http://10.0.0.1", nullptr},
                          Case{"https://YOUR_PROJECT.supabase.co", nullptr}, Case{"ftp://abc.example", nullptr},
                          Case{"not a url", nullptr}, Case{"", nullptr}}) {
        SCOPED_TRACE(c.base);
        const auto endpoint = AnalyticsBackendClient::endpointFor(c.base);
        if (c.endpoint) {
            ASSERT_TRUE(endpoint);
            EXPECT_EQ(endpoint->toString(), c.endpoint);
        } else {
            EXPECT_FALSE(endpoint);
        }
    }
}

TEST(AnalyticsBackendClient, RowsKeepBatchOrderAndEmptyData) {
    auto a = AnalyticsEvent::appLaunched();
    // The fraction .9 is cut, not rounded up, so created_at stays at 09:30:00.
    a.timestamp = 1714555800.9;
    const auto b = AnalyticsEvent::onboardingStep("welcome", 0);
    const auto c = AnalyticsEvent::featureToggled("sfx_subfolders", false);
    const Json rows = Json::parse(AnalyticsBackendClient::rowsBody({a, b, c}, "ANON").toStdString());
    ASSERT_EQ(rows.size(), 3u);
    // Empty data is sent as {} and not as null or a missing key.
    EXPECT_EQ(rows[0]["event_data"], Json::object());
    EXPECT_EQ(rows[0]["created_at"], "2024-05-01T09:30:00Z");
    EXPECT_EQ(rows[1]["event_data"]["step_index"], 0);
    EXPECT_EQ(rows[2]["event_type"], "feature_toggled");
    for (const auto& row : rows) {
        EXPECT_EQ(row["anonymous_id"], "ANON");
        EXPECT_FALSE(row.contains("id"));
    }
}

TEST(AnalyticsBackendClient, RefusedConnectionIsWorthRetrying) {
    QString base;
    {
        // The server is destroyed when the block ends, which leaves an address where it no longer
        // listens.
        LoopbackHttpServer gone;
        base = gone.baseUrl();
    }
    QNetworkAccessManager network;
    AnalyticsBackendClient client(&network, base, kKey);
    std::optional<AnalyticsSendResult> result;
    client.sendEvents({numbered(1)}, "ANON", [&](AnalyticsSendResult r) { result = r; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, AnalyticsSendResult::retryLater);

    AnalyticsBackendClient unconfigured(&network, "https://YOUR_PROJECT.supabase.co", kKey);
    result.reset();
    unconfigured.sendEvents({numbered(1)}, "ANON", [&](AnalyticsSendResult r) { result = r; });
    // Checked without waiting, so the callback must run before sendEvents() returns. An empty
    // optional would compare unequal and fail as well.
    EXPECT_EQ(result, AnalyticsSendResult::rejected);  // never reported as sent
}

TEST(AnalyticsBackendClient, RedirectIsNotFollowedSoKeyAndEventsStayWithTheBackend) {
    LoopbackHttpServer elsewhere;
    LoopbackHttpServer backend;
    // A 307 tells a client to repeat the same method and body at the new address, so following it
    // would hand the events to another server.
    ScriptedResponse redirect = ScriptedResponse::withStatus(307);
    redirect.headers = {{"Location", elsewhere.url("/rest/v1/analytics_events").toEncoded()}};
    backend.setDefaultResponse(redirect);
    QNetworkAccessManager network;
    AnalyticsBackendClient client(&network, backend.baseUrl(), kKey);
    std::optional<AnalyticsSendResult> result;
    client.sendEvents({numbered(1)}, "ANON", [&](AnalyticsSendResult r) { result = r; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_NE(*result, AnalyticsSendResult::delivered);
    EXPECT_EQ(backend.requestCount(), 1);
    EXPECT_FALSE(elsewhere.waitForRequests(1, 300));
}
