/*
 * Calls the deploy method over a private D-Bus daemon and checks both the answer and what was made
 * on disk. One test goes through AppState, and the others build the service directly so they can
 * set the caller's uid, the template and a delay. Service and caller use separate named
 * connections in one process, so the event loop must keep running for a call to be served:
 * callDeploy sends without blocking and awaited turns the loop until the answer is in. Ownership
 * of the bus name decides which of several services answers.
 */
#include "AppStateFixture.h"

#include "app/DeployTemplateService.h"
#include "projects/TemplateDeployer.h"
#include "support/WaitFor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace kestrune::test {
namespace {

// A session bus of the test's own, so nothing reaches the user's desktop.
class PrivateBus {
public:
    // isUp() is true only if the daemon was found, started and printed a line; readLine keeps the
    // line's end, so it is trimmed off the address.
    explicit PrivateBus(const QString& folder) {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) return;
        m_process.start(daemon, {"--session", "--nofork", "--print-address=1", "--address=unix:path=" + folder + "/bus"});
        if (!m_process.waitForStarted()) return;
        waitFor([&] { return m_process.canReadLine() || m_process.state() != QProcess::Running; }, 5000);
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // Connections go before the daemon they lead to, and waitForFinished keeps QProcess from being
    // destroyed while its process runs.
    ~PrivateBus() {
        for (const QString& name : m_names) QDBusConnection::disconnectFromBus(name);
        m_process.terminate();
        m_process.waitForFinished();
    }
    bool isUp() const { return !m_address.isEmpty(); }
    // Each name must be new within the process: for a name already registered, Qt hands back the
    // existing connection instead of opening another.
    QDBusConnection connect(const QString& name) {
        m_names.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_process;
    QString m_address;
    QStringList m_names;
};

// One call of the method, its answer awaited with the event loop running.
struct Answer {
    // Stays false if the wait ran out, which tells a missing answer from an error.
    bool arrived = false;
    bool isError = false;
    QString errorName;
    QString errorMessage;
    // Starts at -1 because 0 is a real answer, meaning that no folder was left to make.
    int folders = -1;
};

// Returns at once with an Answer that is filled in later. The callback shares ownership of it,
// since the call may run for 20 seconds while awaited gives up after 15, and a late reply must
// still have somewhere to write.
std::shared_ptr<Answer> callDeploy(QDBusConnection& bus, const QString& path) {
    auto answer = std::make_shared<Answer>();
    QDBusMessage call = QDBusMessage::createMethodCall(DeployTemplateService::kServiceName, DeployTemplateService::kPath,
                                                      DeployTemplateService::kInterface, DeployTemplateService::kMethod);
    call << path;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 20000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, answer] {
        // The watcher is emitting this signal, so it is deleted later from the event loop rather
        // than here.
        watcher->deleteLater();
        // Reading the reply as an int also turns an answer of another type into an error.
        QDBusPendingReply<int> reply = *watcher;
        answer->arrived = true;
        answer->isError = reply.isError();
        if (reply.isError()) {
            answer->errorName = reply.error().name();
            answer->errorMessage = reply.error().message();
        } else {
            answer->folders = reply.value();
        }
    });
    return answer;
}

// The wait's result is dropped; callers look at arrived in the copy they get.
Answer awaited(const std::shared_ptr<Answer>& answer) {
    waitFor([&] { return answer->arrived; }, 15000);
    return *answer;
}

using DeployTemplateServiceTest = AppStateFixture;

TEST_F(DeployTemplateServiceTest, TheProgramAnswersWithTheFoldersItMadeAndRefusesWhatIsNoFolder) {
    PrivateBus bus(m_home.path());
    ASSERT_TRUE(bus.isUp()) << "dbus-daemon did not start";
    AppState::Services services;
    services.deployTemplateBus = bus.connect(QStringLiteral("kestrune-test-service"));
    ASSERT_TRUE(services.deployTemplateBus->isConnected());
    startState(services);
    QDBusConnection caller = bus.connect(QStringLiteral("kestrune-test-caller"));
    ASSERT_TRUE(caller.isConnected());

    const QString firstFolder = TemplateDeployer::standardTemplate().first().name;
    const QString file = writeFile(m_home.path() + "/plain.txt", "x");
    QDir().mkpath(m_home.path() + "/relative/x");
    const QString target = m_home.path() + "/New Film";
    QDir().mkpath(target);

    // Asked with a trailing slash here and without one below; both must lead to the same folder,
    // or the second call would not answer 0.
    const Answer deployed = awaited(callDeploy(caller, target + "/"));
    ASSERT_TRUE(deployed.arrived);
    EXPECT_FALSE(deployed.isError) << deployed.errorMessage.toStdString();
    EXPECT_GT(deployed.folders, 0);
    EXPECT_TRUE(QFileInfo(target + "/" + firstFolder).isDir());
    // Asked again, nothing is left to make.
    EXPECT_EQ(awaited(callDeploy(caller, target)).folders, 0);

    // A relative path, a file, a folder that does not exist and an empty path all get the same
    // error name and text.
    for (const QString& refused : {QStringLiteral("relative/x"), file, m_home.path() + "/Missing", QString()}) {
        const Answer answer = awaited(callDeploy(caller, refused));
        ASSERT_TRUE(answer.arrived) << refused.toStdString();
        EXPECT_EQ(answer.errorName, DeployTemplateService::kInvalidTargetError) << refused.toStdString();
        EXPECT_EQ(answer.errorMessage, (DeployError{DeployError::Kind::invalidTargetDirectory, {}}.description()));
    }
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + "/Missing"));
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + "/relative/x/" + firstFolder));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/relative/x/" + firstFolder));
}

TEST(DeployTemplateService, ServesOnlyThisUserAndOnlyWhileItOwnsTheName) {
    // Declared before the bus, so the daemon, whose socket lies in this folder, is stopped before
    // home is destroyed.
    TempHome home;
    PrivateBus bus(home.path());
    ASSERT_TRUE(bus.isUp()) << "dbus-daemon did not start";
    const QString target = home.path() + "/Film";
    QDir().mkpath(target);

    DeployTemplateService::Options options;
    // The service takes itself for uid 1000 and is told that every caller is 1001, so the caller
    // counts as another user whatever account runs the test.
    options.ownUid = 1000;
    options.uidLookup = [](const QString&, std::function<void(std::optional<uint>)> done) { done(1001u); };
    DeployTemplateService service(options);
    ASSERT_TRUE(service.start(bus.connect(QStringLiteral("kestrune-owner"))));
    EXPECT_TRUE(service.ownsName());

    // A second program on the same bus waits in line for the name, so it deploys nothing meanwhile.
    DeployTemplateService second(DeployTemplateService::Options{});
    // start() succeeds even while another service holds the name; ownsName() is what tells waiting
    // from serving.
    EXPECT_TRUE(second.start(bus.connect(QStringLiteral("kestrune-second"))));
    EXPECT_FALSE(second.ownsName());
    DeployTemplateService unconnected(DeployTemplateService::Options{});
    EXPECT_FALSE(unconnected.start(QDBusConnection(QStringLiteral("kestrune-not-connected"))));

    QDBusConnection caller = bus.connect(QStringLiteral("kestrune-other-user"));
    const Answer answer = awaited(callDeploy(caller, target));
    ASSERT_TRUE(answer.arrived);
    EXPECT_EQ(answer.errorName, "org.freedesktop.DBus.Error.AccessDenied");
    // The target is a folder that could take the template, so the refusal comes from the uid
    // alone, and nothing may have been made.
    EXPECT_TRUE(QDir(target).isEmpty());
}

TEST(DeployTemplateService, AFailedDeploymentIsAnsweredAsSuchAndASlowOneDoesNotHoldTheMainThread) {
    TempHome home;
    PrivateBus bus(home.path());
    ASSERT_TRUE(bus.isUp()) << "dbus-daemon did not start";
    const QString target = home.path() + "/Film";
    QDir().mkpath(target);
    // The template's first folder cannot be made: a file holds its name.
    writeFile(target + "/Footage", "x");

    // The tree is Example, Footage, Day 1. The root's name is not part of the path on disk:
    // Footage is expected straight under the target, where the file stands.
    DeployConfig custom;
    custom.folderStructurePreset = FolderStructurePreset::custom;
    CustomFolderTemplate folderTemplate;
    folderTemplate.folderTree.name = "Example";
    FolderNode footage;
    footage.name = "Footage";
    FolderNode day;
    day.name = "Day 1";
    footage.children.push_back(day);
    folderTemplate.folderTree.children.push_back(footage);
    custom.customFolderTemplate = folderTemplate;

    DeployTemplateService::Options options;
    // Captured by reference, so custom has to outlive the service; it does, being declared first.
    options.deployConfig = [&] { return custom; };
    // Held long enough that a busy machine cannot blur a turning main thread and a blocked one.
    options.deployDelayMs = 3000;
    DeployTemplateService service(options);
    ASSERT_TRUE(service.start(bus.connect(QStringLiteral("kestrune-slow"))));
    QDBusConnection caller = bus.connect(QStringLiteral("kestrune-caller"));

    QElapsedTimer clock;
    clock.start();
    // Not awaited yet: the checks below need the call still under way.
    const auto slow = callDeploy(caller, target);
    // While the deployment is held, the main thread still turns: a timer fires on time.
    bool ticked = false;
    QTimer::singleShot(50, [&] { ticked = true; });
    ASSERT_TRUE(waitFor([&] { return ticked; }, 5000));
    // The tick came in less than the 3000 ms hold, so the loop did not sit out the deployment; the
    // next line confirms that the answer was still to come.
    EXPECT_LT(clock.elapsed(), options.deployDelayMs);
    EXPECT_FALSE(slow->arrived);

    const Answer failed = awaited(slow);
    ASSERT_TRUE(failed.arrived);
    // The answer names what stands in the way, for the banner to say.
    EXPECT_EQ(failed.errorName, DeployTemplateService::kNotAFolderError);
    EXPECT_EQ(failed.errorMessage, target + "/Footage");
}

// The program that held the name goes (a quit, a kill): the one waiting in line for it gets it at
// once and answers the file-manager action from then on.
TEST(DeployTemplateService, TheNextProgramInLineTakesTheNameWhenTheFirstGoes) {
    TempHome home;
    PrivateBus bus(home.path());
    ASSERT_TRUE(bus.isUp()) << "dbus-daemon did not start";
    const QString target = home.path() + "/Film";
    QDir().mkpath(target);

    // Held by pointer so that the test can end this service while the bus and the other one live
    // on.
    auto first = std::make_unique<DeployTemplateService>(DeployTemplateService::Options{});
    ASSERT_TRUE(first->start(bus.connect(QStringLiteral("kestrune-first"))));
    DeployTemplateService next(DeployTemplateService::Options{});
    bool acquired = false;
    // Connected before start(), so the signal cannot be missed however early the name comes.
    QObject::connect(&next, &DeployTemplateService::nameAcquired, [&] { acquired = true; });
    ASSERT_TRUE(next.start(bus.connect(QStringLiteral("kestrune-next"))));
    EXPECT_FALSE(next.ownsName());

    // Qt closes a connection only when the last QDBusConnection copy is gone, so the service is
    // destroyed before its connection is dropped by name. The daemon then frees the bus name for
    // the next in line.
    first.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("kestrune-first"));  // its process is gone
    ASSERT_TRUE(waitFor([&] { return acquired; }, 10000)) << "the name never came";
    // Owning the name is not enough: the call below goes to the bus name, so a successful answer
    // shows that the waiting service now serves it.
    EXPECT_TRUE(next.ownsName());
    QDBusConnection caller = bus.connect(QStringLiteral("kestrune-caller"));
    const Answer answer = awaited(callDeploy(caller, target));
    ASSERT_TRUE(answer.arrived);
    EXPECT_FALSE(answer.isError) << answer.errorMessage.toStdString();
    EXPECT_TRUE(QFileInfo(target + "/" + TemplateDeployer::standardTemplate().first().name).isDir());
}

}  // namespace
}  // namespace kestrune::test
