/*
 * Keeps texts as items in a key store, each found by its attributes. The callback forms queue the
 * blocking forms on a single worker thread and carry the result back to the main thread. Reads
 * look for an item under this program's service and fall back to one that has the account but no
 * service, which is then saved again under the service. A save stores the new item before it
 * deletes the older ones, so a failure at any step leaves a value behind.
 */
#include "core/KeychainHelper.h"

#include "platform/MainThread.h"
#include "platform/SecretServiceKeyStore.h"

#include <QPointer>
#include <QStringDecoder>

namespace kestrune {

namespace {

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoder converts only when its result becomes a QString, so hasError() means something
    // only after this line.
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

KeyStoreAttributes itemAttributes(const QString& key) {
    return {{KeychainHelper::kServiceAttribute, KeychainHelper::kService}, {KeychainHelper::kAccountAttribute, key}};
}

}  // namespace

KeychainHelper::KeychainHelper(std::shared_ptr<KeyStore> store) : m_store(std::move(store)) {
    // With one thread the jobs cannot overlap, so a load queued after a save sees what that save
    // stored.
    m_worker.setMaxThreadCount(1);
}

KeychainHelper::~KeychainHelper() {
    // Queued jobs hold a plain `this` and use m_store, so they must end before the members go.
    m_worker.waitForDone();
}

KeychainHelper& KeychainHelper::shared() {
    static KeychainHelper helper(std::make_shared<SecretServiceKeyStore>());
    return helper;
}

// `work` runs on the worker and returns the reply, a second function meant for the main thread.
// Whether a context was given is noted up front, because a null guard alone could also mean that
// the context has since been destroyed.
void KeychainHelper::run(QObject* context, std::function<std::function<void()>()> work) {
    QPointer<QObject> guard(context);
    const bool answer = context != nullptr;
    m_worker.start([guard, answer, work = std::move(work)] {
        std::function<void()> reply = work();
        // Posted to the application, not the context: the context may go while the answer travels.
        if (answer && reply) postToMainThread(guard, std::move(reply));
    });
}

void KeychainHelper::save(const QString& key, const QString& value, QObject* context, std::function<void(bool)> done) {
    // Without `done` the context is dropped and no reply is posted. A `done` passed without a
    // context is not called either, though the value is still saved.
    run(done ? context : nullptr, [this, key, value, done]() -> std::function<void()> {
        const bool stored = saveBlocking(key, value);
        if (!done) return {};
        return [done, stored] { done(stored); };
    });
}

void KeychainHelper::load(const QString& key, QObject* context, std::function<void(std::optional<QString>)> done) {
    run(context, [this, key, done]() -> std::function<void()> {
        auto value = loadBlocking(key);
        return [done, value] { done(value); };
    });
}

void KeychainHelper::read(const QString& key, QObject* context, std::function<void(KeyRead)> done) {
    run(context, [this, key, done]() -> std::function<void()> {
        KeyRead result = readBlocking(key);
        return [done, result] { done(result); };
    });
}

void KeychainHelper::remove(const QString& key, QObject* context, std::function<void()> done) {
    run(done ? context : nullptr, [this, key, done]() -> std::function<void()> {
        removeBlocking(key);
        // A removal has no result to hand over, so `done` itself serves as the reply; when it is
        // empty, run() posts nothing.
        return done;
    });
}

bool KeychainHelper::saveBlocking(const QString& key, const QString& value) {
    // The new item is stored first: when that fails, whatever was stored before is still there.
    const auto stored = m_store->store(itemAttributes(key), key, value.toUtf8());
    if (!stored) return false;
    // The id of the item just stored is passed on so that the clean-up spares it.
    removeItems(key, *stored);
    return true;
}

std::optional<QString> KeychainHelper::loadBlocking(const QString& key) {
    const auto items = m_store->find(itemAttributes(key));
    if (items) {
        for (const auto& item : *items)
            if (auto text = decodeUtf8(item.secret)) return text;
    }
    // Reached when the search failed, found nothing or found only items that are not valid UTF-8.
    return loadLegacy(key);
}

void KeychainHelper::removeBlocking(const QString& key) {
    removeItems(key, QString());
}

KeychainHelper::KeyRead KeychainHelper::readBlocking(const QString& key) {
    // Searching by account alone brings in other services' items as well, which the loop passes
    // over.
    const auto items = m_store->find({{kAccountAttribute, key}});
    // An empty KeyRead has the outcome `failed`, so a search that could not run is not mistaken
    // for a missing item.
    if (!items) return {};
    bool unreadable = false;
    for (const auto& item : *items) {
        const auto service = item.attributes.constFind(kServiceAttribute);
        if (service != item.attributes.cend() && *service != kService) continue;
        if (service != item.attributes.cend()) {
            if (auto text = decodeUtf8(item.secret)) return {KeyRead::Outcome::present, *text};
            unreadable = true;
        }
    }
    // An item we cannot decode is still an item: reading it as absent would let a save delete it.
    if (unreadable) return {};
    if (auto legacy = loadLegacy(key)) return {KeyRead::Outcome::present, *legacy};
    return {KeyRead::Outcome::absent, {}};
}

std::optional<QString> KeychainHelper::loadLegacy(const QString& key) {
    const auto items = m_store->find({{kAccountAttribute, key}});
    if (!items) return std::nullopt;
    for (const auto& item : *items) {
        if (item.attributes.contains(kServiceAttribute)) continue;
        auto text = decodeUtf8(item.secret);
        if (!text) return std::nullopt;
        // Move it under the service; the old item goes only once the new one is stored.
        saveBlocking(key, *text);
        // Returned even if the save failed: the old item is then still in place, and the next call
        // tries the move again.
        return text;
    }
    return std::nullopt;
}

void KeychainHelper::removeItems(const QString& key, const QString& keep) {
    // A search by account alone also finds other programs' items: only ours and service-less
    // ones go.
    const auto items = m_store->find({{kAccountAttribute, key}});
    if (!items) return;
    for (const auto& item : *items) {
        // This test must precede the service test: the new item carries our service too and would
        // otherwise be deleted.
        if (item.id == keep) continue;
        const auto service = item.attributes.constFind(kServiceAttribute);
        if (service == item.attributes.cend() || *service == kService) m_store->remove(item.id);
    }
}

}  // namespace kestrune
