/*
 * Runs KeychainHelper on an in-memory key store and checks both sides: what the helper answers and
 * which items are left in the store. Items are told apart by their attributes: the helper's own
 * carry service and account, a legacy one the account alone, another program's a different
 * service. The blocking calls run on the test's thread; the asynchronous ones answer through its
 * event loop, so those tests have to keep the loop turning with waitFor.
 */
#include "core/KeychainHelper.h"
#include "platform/MemoryKeyStore.h"
#include "support/WaitFor.h"

#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>

using namespace kestrune;
using kestrune::test::waitFor;

namespace {

const QString kKey = KeychainHelper::kClaudeApiKeyAccount;
// kKey has to stay above these maps: constants at namespace scope in one file are initialized in
// the order they are declared.
const KeyStoreAttributes kOurs{{"service", KeychainHelper::kService}, {"account", kKey}};
// The account is in the other two maps as well, so it does not identify a legacy item; the absent
// service does.
const KeyStoreAttributes kLegacy{{"account", kKey}};
const KeyStoreAttributes kOtherProgram{{"service", "org.example.Other"}, {"account", kKey}};

struct Fixture {
    // Declared before the helper, which is built from it. The fixture keeps its own pointer so
    // that a test can plant items and failures behind the helper's back.
    std::shared_ptr<MemoryKeyStore> store = std::make_shared<MemoryKeyStore>();
    KeychainHelper helper{store};

    // Keeps the store's order, so a comparison with Contents also checks which item was stored
    // last.
    std::vector<std::pair<KeyStoreAttributes, QByteArray>> contents() const {
        std::vector<std::pair<KeyStoreAttributes, QByteArray>> out;
        for (const auto& item : store->items()) out.emplace_back(item.attributes, item.secret);
        return out;
    }
};

using Contents = std::vector<std::pair<KeyStoreAttributes, QByteArray>>;

}  // namespace

TEST(KeychainHelper, SaveLoadOverwriteAndDelete) {
    Fixture f;
    EXPECT_EQ(f.helper.loadBlocking(kKey), std::nullopt);

    EXPECT_TRUE(f.helper.saveBlocking(kKey, "sk-first"));
    EXPECT_TRUE(f.helper.saveBlocking(kKey, "sk-second"));
    // One item and not two: the second save replaced the first under the same attributes.
    EXPECT_EQ(f.contents(), (Contents{{kOurs, "sk-second"}}));
    EXPECT_EQ(f.helper.loadBlocking(kKey), QString("sk-second"));

    // An empty key is a stored value; only a missing item gives nullopt.
    EXPECT_TRUE(f.helper.saveBlocking(kKey, ""));
    EXPECT_EQ(f.helper.loadBlocking(kKey), QString(""));

    // The two bytes C3 BC are one letter in UTF-8, so this checks the conversion to bytes and
    // back.
    EXPECT_TRUE(f.helper.saveBlocking(kKey, QString::fromUtf8("sl\xC3\xBC" "tel")));
    EXPECT_EQ(f.helper.loadBlocking(kKey), QString::fromUtf8("sl\xC3\xBC" "tel"));

    f.helper.removeBlocking(kKey);
    EXPECT_EQ(f.helper.loadBlocking(kKey), std::nullopt);
    EXPECT_TRUE(f.contents().empty());
    f.helper.removeBlocking(kKey);  // harmless without an item
}

TEST(KeychainHelper, DeleteRemovesLegacyItemButNotOtherPrograms) {
    Fixture f;
    ASSERT_TRUE(f.store->store(kOurs, "", "new"));
    ASSERT_TRUE(f.store->store(kLegacy, "", "old"));
    ASSERT_TRUE(f.store->store(kOtherProgram, "", "theirs"));
    f.helper.removeBlocking(kKey);
    // Removal covers the item under the service and the one with the account alone, or the old key
    // would come back at the next load.
    EXPECT_EQ(f.contents(), (Contents{{kOtherProgram, "theirs"}}));
    EXPECT_EQ(f.helper.loadBlocking(kKey), std::nullopt);
}

TEST(KeychainHelper, LegacyItemIsMigratedUnderTheService) {
    Fixture f;
    ASSERT_TRUE(f.store->store(kLegacy, "", "sk-legacy"));
    ASSERT_TRUE(f.store->store(kOtherProgram, "", "theirs"));

    EXPECT_EQ(f.helper.loadBlocking(kKey), QString("sk-legacy"));
    // The moved item stands last because it was stored anew, and the legacy one is gone. The other
    // program's item has the same account but must be neither read nor moved.
    EXPECT_EQ(f.contents(), (Contents{{kOtherProgram, "theirs"}, {kOurs, "sk-legacy"}}));

    // The second load is served by the item under the service.
    f.store->setStoreFailure(KeyStoreError::failed);
    EXPECT_EQ(f.helper.loadBlocking(kKey), QString("sk-legacy"));
}

TEST(KeychainHelper, LegacyItemNeverOverridesTheNewKey) {
    Fixture f;
    ASSERT_TRUE(f.store->store(kLegacy, "", "sk-legacy"));
    ASSERT_TRUE(f.store->store(kOurs, "", "sk-new"));
    EXPECT_EQ(f.helper.loadBlocking(kKey), QString("sk-new"));

    EXPECT_TRUE(f.helper.saveBlocking(kKey, "sk-newer"));
    // The legacy item is gone too; left behind, it would be a second, outdated answer for the same
    // account.
    EXPECT_EQ(f.contents(), (Contents{{kOurs, "sk-newer"}}));
}

TEST(KeychainHelper, FailedStoreLosesNothing) {
    Fixture f;
    ASSERT_TRUE(f.helper.saveBlocking(kKey, "sk-kept"));
    f.store->setStoreFailure(KeyStoreError::denied);
    EXPECT_FALSE(f.helper.saveBlocking(kKey, "sk-lost"));
    // The old value must survive a failed overwrite, so it may not be deleted before the new one
    // is in.
    EXPECT_EQ(f.helper.loadBlocking(kKey), QString("sk-kept"));

    // A migration whose store fails still answers and keeps the legacy item for the next try.
    f.store->setStoreFailure(std::nullopt);
    // Clears "sk-kept" first; with an item under the service, the load below would have nothing to
    // migrate.
    f.helper.removeBlocking(kKey);
    ASSERT_TRUE(f.store->store(kLegacy, "", "sk-legacy"));
    f.store->setStoreFailure(KeyStoreError::failed);
    EXPECT_EQ(f.helper.loadBlocking(kKey), QString("sk-legacy"));
    // The legacy item may be deleted only once the new one is stored. The other order would lose
    // the key here.
    EXPECT_EQ(f.contents(), (Contents{{kLegacy, "sk-legacy"}}));
}

TEST(KeychainHelper, UnreadableOrUnavailableGivesNothing) {
    Fixture f;
    // The byte FF cannot occur in UTF-8, so these six bytes are no text.
    ASSERT_TRUE(f.store->store(kOurs, "", QByteArray("\xFF\xFE bad", 6)));
    EXPECT_EQ(f.helper.loadBlocking(kKey), std::nullopt);

    // Replaces the unreadable bytes with a good key, so the nullopt below can only come from the
    // failing lookup.
    ASSERT_TRUE(f.store->store(kOurs, "", "sk-fine"));
    f.store->setFindFailure(KeyStoreError::unavailable);
    EXPECT_EQ(f.helper.loadBlocking(kKey), std::nullopt);
    f.store->setStoreFailure(KeyStoreError::unavailable);
    EXPECT_FALSE(f.helper.saveBlocking(kKey, "x"));
}

namespace {
// A store whose lookups wait until the test lets them go, as an unlock prompt would.
class GatedKeyStore : public MemoryKeyStore {
public:
    // Notes its thread before it waits, which tells the test that a lookup has begun. The wait
    // releases m_gateMutex, so findThread() and open() can take it meanwhile.
    Result<std::vector<KeyStoreItem>, KeyStoreError> find(const KeyStoreAttributes& match) override {
        std::unique_lock lock(m_gateMutex);
        m_findThread = QThread::currentThread();
        m_gate.wait(lock, [this] { return m_open; });
        return MemoryKeyStore::find(match);
    }
    // The flag stays set, so a lookup that starts after this passes at once; a notification alone
    // would be lost on it.
    void open() {
        std::lock_guard lock(m_gateMutex);
        m_open = true;
        m_gate.notify_all();
    }
    // Null until the first lookup has begun.
    QThread* findThread() {
        std::lock_guard lock(m_gateMutex);
        return m_findThread;
    }

private:
    // Guards m_open and m_findThread, which the worker and the test's thread both use.
    std::mutex m_gateMutex;
    std::condition_variable m_gate;
    bool m_open = false;
    QThread* m_findThread = nullptr;
};
}  // namespace

TEST(KeychainHelper, AsynchronousCallsLeaveTheMainThreadFree) {
    auto store = std::make_shared<GatedKeyStore>();
    KeychainHelper helper(store);
    QObject context;

    // Passes no callback; the load queued behind it shows whether the save took effect.
    helper.save(kKey, "sk-async");
    std::optional<QString> loaded;
    bool answered = false;
    QThread* answerThread = nullptr;
    // The callback writes to locals without a lock. That holds only because it runs on this
    // thread, inside waitFor, as the answerThread check confirms.
    helper.load(kKey, &context, [&](std::optional<QString> value) {
        loaded = value;
        answered = true;
        answerThread = QThread::currentThread();
    });

    // The store is stuck (a prompt): the main thread goes on running its event loop.
    EXPECT_TRUE(waitFor([&] { return store->findThread() != nullptr; }));
    EXPECT_NE(store->findThread(), QThread::currentThread());
    // This wait is meant to run out: no answer may come while the gate is shut.
    EXPECT_FALSE(waitFor([&] { return answered; }, 100));

    // The checks above are EXPECTs, so a failed one still gets here. Returning with the gate shut
    // would hang, as the helper waits for its worker on destruction.
    store->open();
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_EQ(loaded, QString("sk-async"));  // calls run in order: the save came first
    EXPECT_EQ(answerThread, QThread::currentThread());

    bool removed = false;
    helper.remove(kKey, &context, [&] { removed = true; });
    ASSERT_TRUE(waitFor([&] { return removed; }));
    EXPECT_TRUE(store->items().empty());
}

TEST(KeychainHelper, AnswerIsDroppedWhenItsContextIsGone) {
    auto store = std::make_shared<MemoryKeyStore>();
    // Lives outside the block because the callback refers to it and could still be delivered by
    // processEvents() below.
    bool called = false;
    {
        KeychainHelper helper(store);
        auto context = std::make_unique<QObject>();
        helper.load(kKey, context.get(), [&](std::optional<QString>) { called = true; });
        context.reset();
    }  // the helper waits for its worker
    // The worker has finished by now, so an answer still queued for this thread would arrive here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(KeychainHelper, ReadTellsPresentAbsentAndFailed) {
    using Outcome = KeychainHelper::KeyRead::Outcome;
    Fixture f;
    EXPECT_EQ(f.helper.readBlocking(kKey).outcome, Outcome::absent);
    ASSERT_TRUE(f.store->store(kOtherProgram, "", "theirs"));
    // The same account under another service is still "absent", not "present" or "failed".
    EXPECT_EQ(f.helper.readBlocking(kKey).outcome, Outcome::absent);

    ASSERT_TRUE(f.helper.saveBlocking(kKey, "sk-1"));
    const auto found = f.helper.readBlocking(kKey);
    EXPECT_EQ(found.outcome, Outcome::present);
    EXPECT_EQ(found.value, "sk-1");

    // A locked store and an item that is not text are failures, never "no key".
    f.store->setFindFailure(KeyStoreError::denied);
    EXPECT_EQ(f.helper.readBlocking(kKey).outcome, Outcome::failed);
    // Lookups work again from here, so the next failure can only come from the bytes themselves.
    f.store->setFindFailure(std::nullopt);
    f.helper.removeBlocking(kKey);
    ASSERT_TRUE(f.store->store(kOurs, "", QByteArray("\xff\xfe", 2)));
    EXPECT_EQ(f.helper.readBlocking(kKey).outcome, Outcome::failed);

    // The answering form reaches the caller's thread.
    std::optional<KeychainHelper::KeyRead> answer;
    QObject context;
    f.helper.read(kKey, &context, [&](KeychainHelper::KeyRead read) { answer = read; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->outcome, Outcome::failed);
}
