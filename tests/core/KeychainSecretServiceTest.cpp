/*
 * Takes KeychainHelper through saving, overwriting, migration, deletion and an asynchronous load
 * on a real Secret Service keyring. The one test body runs in two processes: the outer one only
 * starts a child on a private bus and judges its result, and the child does the actual checks. In
 * the child the keyring daemon has to be running before the store is used.
 */
#include "core/KeychainHelper.h"
#include "platform/SecretServiceKeyStore.h"
#include "support/KeyringDaemon.h"
#include "support/PrivateBus.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

using namespace kestrune;
using kestrune::test::insidePrivateBus;
using kestrune::test::KeyringDaemon;
using kestrune::test::runInPrivateBus;
using kestrune::test::waitFor;

// The test runs itself again inside a private session bus (dbus-run-session) and there starts its
// own unlocked gnome-keyring, so the real Secret Service is used without touching the user's.
TEST(KeychainSecretService, RoundTripAndMigrationInARealKeyring) {
    if (!insidePrivateBus()) {
        // The string repeats this test's suite and name and must change with them, or the child
        // would not find the test.
        const auto child = runInPrivateBus("KeychainSecretService.RoundTripAndMigrationInARealKeyring", 120000);
        if (!child) GTEST_SKIP() << "dbus-run-session is not installed; the real key store is not tested";
        ASSERT_TRUE(child->finished) << "the test inside the private bus did not finish";
        const QString& output = child->output;
        EXPECT_EQ(child->exitStatus, QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child->exitCode, 0) << output.toStdString();
        // An exit code of 0 is not enough: a child that skipped its test, or matched none, can
        // also end with 0, but does not report one passed test.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }

    KeyringDaemon daemon;
    QString problem;
    ASSERT_TRUE(daemon.start(&problem)) << problem.toStdString();

    auto store = std::make_shared<SecretServiceKeyStore>();
    KeychainHelper helper(store);
    const QString key = KeychainHelper::kClaudeApiKeyAccount;
    // Matches by account alone, so it finds items under any service or none; the sizes below count
    // them all.
    const KeyStoreAttributes byAccount{{KeychainHelper::kAccountAttribute, key}};

    EXPECT_EQ(helper.loadBlocking(key), std::nullopt);

    // Round trip, overwrite, delete.
    ASSERT_TRUE(helper.saveBlocking(key, "sk-first"));
    ASSERT_TRUE(helper.saveBlocking(key, "sk-second"));
    EXPECT_EQ(helper.loadBlocking(key), QString("sk-second"));
    auto items = store->find(byAccount);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().attributes.value(KeychainHelper::kServiceAttribute), KeychainHelper::kService);
    helper.removeBlocking(key);
    EXPECT_EQ(helper.loadBlocking(key), std::nullopt);

    // An item an earlier version left without the service moves under it.
    ASSERT_TRUE(store->store(byAccount, "legacy", "sk-legacy"));
    ASSERT_TRUE(store->store({{"service", "org.example.Other"}, {"account", key}}, "other", "theirs"));
    EXPECT_EQ(helper.loadBlocking(key), QString("sk-legacy"));
    items = store->find(byAccount);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    // Two items, both with a service: the legacy one, stored without, is gone and its replacement
    // carries ours.
    for (const auto& item : *items) EXPECT_TRUE(item.attributes.contains(KeychainHelper::kServiceAttribute));
    EXPECT_EQ(store->find({{"service", KeychainHelper::kService}, {"account", key}})->size(), 1u);

    // The asynchronous form answers on the calling thread.
    QObject context;
    // The outer optional tells whether the callback ran, the inner one whether there was a key. An
    // answer of "no key" thus ends the wait too and fails the comparison instead.
    std::optional<std::optional<QString>> answer;
    helper.load(key, &context, [&](std::optional<QString> value) { answer = value; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }, 20000));
    EXPECT_EQ(*answer, QString("sk-legacy"));

    helper.removeBlocking(key);
    EXPECT_EQ(helper.loadBlocking(key), std::nullopt);
    EXPECT_EQ(store->find(byAccount)->size(), 1u);  // the other program's item stays
}
