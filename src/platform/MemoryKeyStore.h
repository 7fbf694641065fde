#pragma once

#include "platform/KeyStore.h"

#include <mutex>
#include <optional>

namespace kestrune {

// An in-memory key store with the matching rules of the real one (attribute subsets, replace on
// identical attributes), for tests. Each kind of call can be told to fail.
class MemoryKeyStore : public KeyStore {
public:
    Result<std::vector<KeyStoreItem>, KeyStoreError> find(const KeyStoreAttributes& match) override;
    Result<QString, KeyStoreError> store(const KeyStoreAttributes& attributes, const QString& label,
                                         const QByteArray& secret) override;
    Status<KeyStoreError> remove(const QString& itemId) override;

    // Every item, oldest first.
    std::vector<KeyStoreItem> items() const;
    // Makes the following calls of that kind fail with the error (nothing: succeed again).
    void setStoreFailure(std::optional<KeyStoreError> error);
    void setFindFailure(std::optional<KeyStoreError> error);
    void setRemoveFailure(std::optional<KeyStoreError> error);

private:
    mutable std::mutex m_mutex;
    std::vector<KeyStoreItem> m_items;
    int m_nextId = 1;
    std::optional<KeyStoreError> m_storeFailure;
    std::optional<KeyStoreError> m_findFailure;
    std::optional<KeyStoreError> m_removeFailure;
};

}  // namespace kestrune
