#pragma once

#include "platform/KeyStore.h"
#include "platform/ProgramThreads.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

// Short secret texts (the language-model API key) in the user's key store, never in a file.
// Each value is one item with the attributes service = kService and account = the caller's key.
// Store calls may block on an unlock prompt, so the plain forms run on the helper's own worker
// thread, one at a time in call order, and answer through a callback on the main thread while the
// context (a main-thread object) lives.
class KeychainHelper {
public:
    // A read that tells a missing item from a store that could not answer (locked, refused, no
    // store): a caller may delete a key only after a read that found one.
    struct KeyRead {
        enum class Outcome { present, absent, failed };
        Outcome outcome = Outcome::failed;
        QString value;  // the text when present
    };

    static constexpr const char* kService = "com.velmarin.Kestrune";
    static constexpr const char* kClaudeApiKeyAccount = "com.kestrune.claude-api-key";
    static constexpr const char* kServiceAttribute = "service";
    static constexpr const char* kAccountAttribute = "account";

    explicit KeychainHelper(std::shared_ptr<KeyStore> store);
    ~KeychainHelper();  // waits for queued work
    KeychainHelper(const KeychainHelper&) = delete;
    KeychainHelper& operator=(const KeychainHelper&) = delete;

    // The helper over the desktop session's Secret Service.
    static KeychainHelper& shared();

    // `done` (optional) receives whether the value is now stored; a failed save keeps the old value.
    void save(const QString& key, const QString& value, QObject* context = nullptr,
              std::function<void(bool)> done = {});
    // `done` receives the stored text, or nothing (no item, refused access, not UTF-8, no store).
    void load(const QString& key, QObject* context, std::function<void(std::optional<QString>)> done);
    void read(const QString& key, QObject* context, std::function<void(KeyRead)> done);
    // Removes the value, including a service-less item an earlier version left under the key.
    void remove(const QString& key, QObject* context = nullptr, std::function<void()> done = {});

    // The same operations, blocking: only for threads that may wait (never the main thread).
    bool saveBlocking(const QString& key, const QString& value);
    std::optional<QString> loadBlocking(const QString& key);
    void removeBlocking(const QString& key);
    KeyRead readBlocking(const QString& key);

private:
    void run(QObject* context, std::function<std::function<void()>()> work);
    std::optional<QString> loadLegacy(const QString& key);
    // Removes our items and service-less ones under the key, except the item `keep`.
    void removeItems(const QString& key, const QString& keep);

    std::shared_ptr<KeyStore> m_store;
    ProgramThreadPool m_worker;
};

}  // namespace kestrune
