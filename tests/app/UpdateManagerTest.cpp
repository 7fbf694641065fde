/*
 * Exercises the update path from feed text to desktop notification: parsing an appcast and
 * choosing a release, deciding which feed addresses may be fetched, refusing bad answers, timing
 * automatic checks, and comparing bundled plugin versions with installed ones. Where a feed is
 * fetched, a loopback server answers from replies set up before the check, and results arrive
 * later as signals, so the tests wait on signal spies. The notification test runs this same
 * executable again inside a private session bus and judges it by exit code and output.
 */
#include "app/UpdateManager.h"
#include "core/Localization.h"
#include "platform/Notifier.h"
#include "platform/UserDefaults.h"
#include "projects/SetupManager.h"

#include "support/FakeNotifications.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrune;
using kestrune::test::FakeNotifications;
using kestrune::test::LoopbackHttpServer;
using kestrune::test::ScriptedResponse;
using kestrune::test::waitFor;
using kestrune::test::writeFile;

namespace {

// Set by the outer run for its child process. Its presence tells the notification test that it is
// already on the private bus, and keeps it from starting itself again without end.
constexpr char kInsideBusVariable[] = "KESTRUNE_TEST_INSIDE_PRIVATE_BUS";

QByteArray appcast(const QStringList& displayVersions, const QString& system = {}) {
    QByteArray items;
    for (const QString& version : displayVersions) {
        items += QString(R"(<item><title>Kestrune %1</title>
            <sparkle:version>%1.100</sparkle:version>
            <sparkle:shortVersionString>%1</sparkle:shortVersionString>
            <enclosure url="https://downloads.invalid/kestrune-%1.tar.gz" length="1234" type="application/octet-stream"
                       sparkle:edSignature="c2lnbmF0dXJl" %2/></item>)")
                     .arg(version, system.isEmpty() ? QString() : "sparkle:os=\"" + system + "\"")
                     .toUtf8();
    }
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Kestrune</title>)" +
           items + "</channel></rss>";
}

// Members are initialised in declaration order, so home must stay above defaults, which is built
// from it. Declare the setup before any updater that uses it, so that the server and the temporary
// home outlive the updater.
struct UpdateManagerSetup {
    test::TempHome home;
    LoopbackHttpServer server;
    QString defaults = home.configHome() + "/Kestrune/defaults.ini";

    UpdateManagerOptions options(const QString& currentVersion = "1.0.0") {
        UpdateManagerOptions options;
        options.updater.feedUrl = server.url("/appcast.xml").toString();
        options.updater.currentVersion = currentVersion;
        options.updater.defaultsFile = defaults;
        return options;
    }
};

}  // namespace

TEST(Appcast, PicksTheNewestReleaseForThisSystem) {
    // The newest release sits in the middle, so taking simply the first or the last item would
    // fail.
    auto items = parseAppcast(appcast({"1.1.0", "1.3.0", "1.2.9"}));
    ASSERT_TRUE(items.ok()) << items.error().toStdString();
    ASSERT_EQ(items->size(), 3);
    EXPECT_EQ((*items)[0].version, "1.1.0.100");
    EXPECT_EQ((*items)[0].downloadUrl, "https://downloads.invalid/kestrune-1.1.0.tar.gz");
    EXPECT_EQ((*items)[0].signature, "c2lnbmF0dXJl");
    EXPECT_EQ((*items)[0].length, 1234);
    EXPECT_EQ(newestUpdate(*items, "1.0.0")->displayVersion, "1.3.0");
    EXPECT_FALSE(newestUpdate(*items, "1.3").has_value()) << "the same version is no update";
    EXPECT_EQ(newestUpdate(*items, "1.2.10")->displayVersion, "1.3.0");

    // An item for another system is dropped while parsing. That is no error: the result is ok and
    // the list empty.
    const auto mac = parseAppcast(appcast({"9.0"}, "macos"));
    ASSERT_TRUE(mac.ok());
    EXPECT_TRUE(mac->isEmpty());
    EXPECT_EQ(parseAppcast(appcast({"9.0"}, "linux"))->size(), 1);

    // Cut-off XML and a well-formed page that is no feed must both be errors; an empty list would
    // read as "no update".
    EXPECT_FALSE(parseAppcast("<rss><channel><item>").ok());
    EXPECT_FALSE(parseAppcast("<html><body>Not found</body></html>").ok());
}

TEST(Updater, FeedMustBeHttpsOrLoopback) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://updates.example.com/appcast.xml", true},
        {"http://127.0.0.1:8080/appcast.xml", true},
        {"http://localhost/appcast.xml", true},
        {"http://[::1]:9/appcast.xml", true},
        {"http://updates.example.com/appcast.xml", false},
        {"http://127.0.0.1.example.com/appcast.xml", false},
        {"ftp://127.0.0.1/appcast.xml", false},
        {"file:///tmp/appcast.xml", false},
        {"", false},
    };
    // Plain http passes only when the whole host is loopback: 127.0.0.1.example.com merely begins
    // like one and is refused. Another scheme is refused even on loopback, as ftp shows.
    for (const Case& c : cases) EXPECT_EQ(Updater::isAllowedFeedUrl(QUrl(c.url)), c.allowed) << c.url;

    UpdaterOptions off;
    Updater noFeed(off);
    EXPECT_FALSE(noFeed.feedProblem().isEmpty());
    QSignalSpy failed(&noFeed, &Updater::didFailToCheck);
    // The spy is read without waiting, so the failure must be signalled before this call returns.
    noFeed.checkForUpdates();
    EXPECT_EQ(failed.size(), 1) << "a check without a feed fails instead of reporting no update";
}

TEST(Updater, RefusesRedirectsAwayFromLoopbackAndOversizedFeeds) {
    UpdateManagerSetup setup;
    UpdaterOptions options = setup.options().updater;
    options.currentVersion = "1.0.0";
    Updater updater(options);
    QSignalSpy failed(&updater, &Updater::didFailToCheck);
    QSignalSpy found(&updater, &Updater::didFindValidUpdate);

    // 192.0.2.1 is a documentation address: nothing may ever be sent there.
    setup.server.enqueue({ScriptedResponse::Action::answer, 302, {}, {{"Location", "http://192.0.2.1/appcast.xml"}}});
    updater.checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return failed.size() == 1; }));
    EXPECT_EQ(failed[0][0].toString(), Localization::shared().text("update.error.redirect_refused"));

    // Two answers are queued because following the redirect costs a second request. The relative
    // location resolves against the loopback server, so the request stays there.
    setup.server.enqueue({ScriptedResponse::Action::answer, 302, {}, {{"Location", "/moved.xml"}}});
    setup.server.enqueue({ScriptedResponse::Action::answer, 200, appcast({"2.0"})});
    updater.checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return found.size() == 1; })) << "a redirect on the same loopback server is followed";

    // The body is 1024 bytes over the limit and, being all spaces, no valid feed either. Comparing
    // the error text below is what tells a refusal for size from a parse error.
    setup.server.enqueue(ScriptedResponse::withStatus(200, QByteArray(UpdaterOptions::kMaxFeedBytes + 1024, ' ')));
    updater.checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return failed.size() == 2; }));
    EXPECT_EQ(failed[1][0].toString(), Localization::shared().text("update.error.too_large"));
    setup.server.enqueue(ScriptedResponse::withStatus(404, "missing"));
    updater.checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return failed.size() == 3; }));
    // Still the one update found through the followed redirect; none of the failed checks reported
    // another.
    EXPECT_EQ(found.size(), 1);
}

TEST(Updater, AutomaticChecksFollowTheSetting) {
    UpdateManagerSetup setup;
    UpdaterOptions options = setup.options().updater;
    // With the first check due after 10 ms, the 200 ms waits below leave ample time for an
    // unwanted request to show.
    options.firstCheckDelayMs = 10;
    setup.server.setDefaultResponse(ScriptedResponse::withStatus(200, appcast({"1.0.0"})));

    // Stored before the updater exists, so that it starts with automatic checks already off.
    UserDefaults(setup.defaults).set(Updater::kAutomaticChecksKey, false);
    {
        Updater updater(options);
        updater.start();
        QTest::qWait(200);
        EXPECT_EQ(setup.server.requestCount(), 0);
        // Turning the setting on must both store it in the defaults file and lead to a check by
        // the updater already running, without another start().
        updater.setAutomaticallyChecksForUpdates(true);
        EXPECT_TRUE(UserDefaults(setup.defaults).boolValue(Updater::kAutomaticChecksKey));
        ASSERT_TRUE(setup.server.waitForRequests(1));
    }
    // The last check was just now, so a new start waits for the interval before checking again.
    Updater again(options);
    again.start();
    QTest::qWait(200);
    // The count covers both updaters, so 1 is the first one's request alone. The second uses the
    // same defaults file, and the first object is gone by now, so the time of its check has to
    // outlive it.
    EXPECT_EQ(setup.server.requestCount(), 1);
}

TEST(UpdateManager, PluginInformationComesFromTheManifests) {
    const QTemporaryDir folder;
    const QString resources = folder.path() + "/resources";
    const QString home = folder.path() + "/home";
    const QString defaults = folder.path() + "/defaults.ini";
    const auto panel = [](const QString& version) {
        return QString("<ExtensionManifest ExtensionBundleVersion=\"%1\"/>").arg(version).toUtf8();
    };
    const QString installedManifest = home + "/" + SetupManager::kInstalledPanelFolder + "/CSXS/manifest.xml";

    SetupEnvironment environment;
    environment.resourcesFolder = resources;
    environment.homeFolder = home;
    environment.defaultsFile = defaults;
    SetupManager setup(environment);
    UpdateManagerOptions options;
    // The manager gets a pointer to setup, which is declared earlier and therefore destroyed
    // later.
    options.setup = &setup;
    options.updater.defaultsFile = defaults;
    UpdateManager manager(options);
    EXPECT_EQ(manager.currentVersion(), "1.0.0");
    EXPECT_EQ(manager.buildNumber(), "0");

    // Nothing carried, nothing installed.
    PluginUpdateInfo info = manager.pluginUpdateInfo();
    EXPECT_FALSE(info.premierePluginUpdateAvailable);
    EXPECT_FALSE(info.chromeExtensionUpdateAvailable);
    // These are optionals, so the expression asks whether any version is present, not what it
    // says.
    EXPECT_FALSE(info.bundledPremiereVersion || info.bundledChromeVersion || info.installedChromeVersion);

    struct Case {
        const char* bundled;
        const char* installed;  // nullptr: no panel folder; "": a folder whose manifest has no version
        bool update;
    } cases[] = {{"2.1", "2.1.0", false}, {"2.10", "2.9", true}, {"2.1", nullptr, true}, {"2.1", "", false}};
    // Versions compare part by part as numbers: 2.1 equals 2.1.0, and 2.10 is newer than 2.9
    // although it sorts lower as text. No installed panel counts as an update, but an installed
    // manifest without a version does not.
    for (const Case& c : cases) {
        writeFile(resources + "/PremierePlugin/CSXS/manifest.xml", panel(c.bundled));
        // Clears the panel of the previous case; otherwise the nullptr case would still find the
        // 2.9 written before it.
        QDir(home).removeRecursively();
        if (c.installed) writeFile(installedManifest, *c.installed ? panel(c.installed) : QByteArray("<x/>"));
        info = manager.pluginUpdateInfo();
        EXPECT_EQ(info.premierePluginUpdateAvailable, c.update) << c.bundled << " over " << (c.installed ? c.installed : "none");
        EXPECT_EQ(info.bundledPremiereVersion, QString(c.bundled));
        if (!c.installed || !*c.installed) EXPECT_FALSE(info.installedPremiereVersion.has_value());
    }

    writeFile(resources + "/ChromeExtension/manifest.json", R"({"version": "3.0.1"})");
    info = manager.pluginUpdateInfo();
    EXPECT_TRUE(info.chromeExtensionUpdateAvailable);
    EXPECT_EQ(info.bundledChromeVersion, QString("3.0.1"));
    EXPECT_FALSE(info.installedChromeVersion.has_value());
    // The installed extension version is recorded through the setup manager rather than read from
    // a manifest. Once it equals the bundled 3.0.1, the next query stops offering the update.
    setup.setInstalledChromeExtensionVersion(QString("3.0.1"));
    info = manager.pluginUpdateInfo();
    EXPECT_FALSE(info.chromeExtensionUpdateAvailable);
    EXPECT_EQ(info.installedChromeVersion, QString("3.0.1"));
}

// A newer release in the feed is announced through the desktop's notification service; the
// version already running is not. Runs inside a private session bus.
TEST(UpdateManager, NewerReleaseInTheFeedIsAnnouncedOverDBus) {
    if (qEnvironmentVariableIsEmpty(kInsideBusVariable)) {
        const QString runner = QStandardPaths::findExecutable("dbus-run-session");
        if (runner.isEmpty()) GTEST_SKIP() << "dbus-run-session is not installed";
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kInsideBusVariable, "1");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter limits the child to this one test, so it must be changed along with the
        // test's name.
        child.start(runner, {"--", QCoreApplication::applicationFilePath(),
                             "--gtest_filter=UpdateManager.NewerReleaseInTheFeedIsAnnouncedOverDBus"});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // Exit code 0 is not enough: a filter that matches nothing, or a skipped test, also exits
        // with 0 but reports 0 tests passed.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }

    // The fake server has a connection of its own, so calls really cross the bus.
    QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-notifications");
    ASSERT_TRUE(serverBus.isConnected());
    FakeNotifications fake;
    // The object is registered before the service name, so whoever sees the name on the bus finds
    // the object there.
    ASSERT_TRUE(serverBus.registerObject(Notifier::kObjectPath, &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus.registerService(Notifier::kService));

    UpdateManagerSetup setup;
    Notifier notifier(QDBusConnection::sessionBus());
    UpdateManagerOptions options = setup.options("1.2.0");
    options.notifier = &notifier;
    UpdateManager manager(options);
    QSignalSpy posted(&notifier, &Notifier::posted);
    QSignalSpy notFound(&manager.updater(), &Updater::didNotFindUpdate);

    setup.server.enqueue(ScriptedResponse::withStatus(200, appcast({"1.1.0", "1.3.0"})));
    manager.checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return posted.size() == 1; }));
    ASSERT_EQ(fake.shown.size(), 1);
    EXPECT_EQ(fake.shown[0].application, "Kestrune");
    EXPECT_EQ(fake.shown[0].summary, "Kestrune Update");
    EXPECT_EQ(fake.shown[0].body, "Versie 1.3.0 is beschikbaar. Open Kestrune om te updaten.");
    // The identifier contains the version, which is why announcing 1.3.0 a second time yields the
    // same identifier.
    EXPECT_EQ(posted[0][0].toString(), "app-update-1.3.0");
    ASSERT_TRUE(manager.availableUpdate().has_value());
    EXPECT_EQ(manager.availableUpdate()->downloadUrl, "https://downloads.invalid/kestrune-1.3.0.tar.gz");

    // Found again: the same identifier replaces the notification shown before.
    setup.server.enqueue(ScriptedResponse::withStatus(200, appcast({"1.3.0"})));
    manager.checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return posted.size() == 2; }));
    // The second argument of posted is the notification's id, and the second announcement must
    // name the first one's id as the one it replaces.
    EXPECT_EQ(fake.shown[1].replaces, posted[0][1].toUInt());

    setup.server.enqueue(ScriptedResponse::withStatus(200, appcast({"1.2.0"})));
    manager.checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return notFound.size() == 1; }));
    // Gives a stray notification time to cross the bus before the count is read.
    QTest::qWait(100);
    EXPECT_EQ(fake.shown.size(), 2) << "the running version is not announced";
}

