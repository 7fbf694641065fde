/*
 * Runs the program against a local HTTP server standing in for the language model and checks what
 * a new download makes it send. The test first relaunches itself under a private D-Bus session,
 * and the outer process only judges the child's result. Inside, the keyring, service address, API
 * key and config are all in place before the program starts. A tagged file then moves into
 * Downloads, and the server's recorded request shows which settings and key were used.
 */
#include "ProgramFixture.h"

#include "core/Config.h"
#include "core/ConfigManager.h"
#include "core/KeychainHelper.h"
#include "core/ServiceSettings.h"
#include "platform/ExtendedAttributes.h"
#include "platform/SecretServiceKeyStore.h"

#include "support/KeyringDaemon.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrivateBus.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QFileInfo>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>

namespace kestrune::test {
namespace {

ScriptedResponse modelAnswer() {
    // The classification is JSON held as a string inside the text block, so dump() escapes its
    // quotes and a reader has to parse twice.
    const nlohmann::json body = {
        {"id", "msg_1"},
        {"content", nlohmann::json::array({{{"type", "text"}, {"text", R"({"assetType":"Music","genre":"Ambient","mood":"Calm"})"}}})}};
    return ScriptedResponse::json(200, QByteArray::fromStdString(body.dump()));
}

// With the model switched on in the stored settings and a key in the key store, the first
// download after a start goes to the model: the classifier follows the settings it was started with.
TEST(ProgramClassifier, FirstDownloadAfterAStartAsksTheModelOnce) {
    if (!insidePrivateBus()) {
        // The filter string must match this test's suite and name; renaming the test means
        // changing it here too.
        const auto child = runInPrivateBus("ProgramClassifier.FirstDownloadAfterAStartAsksTheModelOnce", 120000);
        if (!child) GTEST_SKIP() << "dbus-run-session is not installed";
        ASSERT_TRUE(child->finished) << "the test inside the private bus did not finish";
        EXPECT_EQ(child->exitCode, 0) << child->output.toStdString();
        // The exit code alone is not enough: a child that skipped its test also exits with 0, but
        // reports 0 tests passed.
        EXPECT_TRUE(child->output.contains("[  PASSED  ] 1 test")) << child->output.toStdString();
        return;
    }
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << "build the kestrune target first";
    KeyringDaemon keyring;
    QString problem;
    ASSERT_TRUE(keyring.start(&problem)) << problem.toStdString();

    TempHome home;
    LoopbackHttpServer model;
    model.setDefaultResponse(modelAnswer());
    writeFile(home.appSupport() + "/" + ServiceSettings::kFileName,
              QStringLiteral(R"({"languageModelURL":"%1"})").arg(model.baseUrl()).toUtf8());
    KeychainHelper keychain(std::make_shared<SecretServiceKeyStore>());
    ASSERT_TRUE(keychain.saveBlocking(KeychainHelper::kClaudeApiKeyAccount, "sk-test-key"));
    Config config = Config::defaultValue();
    config.useClaudeClassification = true;
    ConfigManager(home.dataHome()).save(config);

    const quint16 port = freePort();
    QProcessEnvironment environment = programEnvironment(port);
    // The program must join the same bus as this process, since the key was stored through the
    // keyring started on it.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const std::optional<qint64> startMs = timedStart(program, port);
    ASSERT_TRUE(startMs.has_value());

    // A name and an origin that neither the source detection nor the rules settle.
    const QString staged = writeFile(home.path() + "/staging/take07.wav", QByteArray(64 * 1024, '\x01'));
    // The origin is written while the file is still in staging, so the file arrives in Downloads
    // complete and already tagged.
    ASSERT_EQ(ExtendedAttributes::write(staged, ExtendedAttributes::kOriginUrl, "https://www.soundstripe.com/songs/1"), 0);
    ASSERT_TRUE(QFile::rename(staged, home.downloads() + "/take07.wav"));

    ASSERT_TRUE(model.waitForRequests(1, kProgramStartMs)) << "the download never reached the model";
    // Success here means the wait runs out: a second request within 500 ms fails the test, a later
    // one goes unnoticed.
    EXPECT_FALSE(model.waitForRequests(2, 500));
    const RecordedRequest request = model.requests().value(0);
    EXPECT_EQ(request.path(), "/v1/messages");
    EXPECT_EQ(request.header("x-api-key"), "sk-test-key");
    EXPECT_TRUE(request.body.contains("take07.wav"));

    ::kill(pid_t(program.processId()), SIGTERM);
    // The time the start took is passed in with the quit bound, so the limit takes this machine's
    // speed into account.
    EXPECT_TRUE(endsWithin(program, onThisMachine(kQuitBoundMs, *startMs)));
}

}  // namespace
}  // namespace kestrune::test
