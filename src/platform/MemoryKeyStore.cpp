/*
 * Keeps the items in a vector behind one mutex, which each public method holds for its whole body.
 * Finding, storing and removing look at their own set failure first, so a call told to fail leaves
 * the items and the id counter as they were. Lookup matches on a subset of the attributes, while
 * storing replaces only where the whole attribute sets are equal.
 */
#include "platform/MemoryKeyStore.h"

#include <algorithm>

namespace kestrune {

namespace {
// Walks the wanted pairs only, so further attributes of an item do not matter: {a:1, b:2} includes
// {a:1} but not {a:2}. An empty match includes every item.
bool includes(const KeyStoreAttributes& attributes, const KeyStoreAttributes& match) {
    for (auto it = match.cbegin(); it != match.cend(); ++it) {
        const auto found = attributes.constFind(it.key());
        if (found == attributes.cend() || *found != it.value()) return false;
    }
    return true;
}
}  // namespace

Result<std::vector<KeyStoreItem>, KeyStoreError> MemoryKeyStore::find(const KeyStoreAttributes& match) {
    std::lock_guard lock(m_mutex);
    if (m_findFailure) return Result<std::vector<KeyStoreItem>, KeyStoreError>::failure(*m_findFailure);
    std::vector<KeyStoreItem> found;
    for (const auto& item : m_items)
        if (includes(item.attributes, match)) found.push_back(item);
    return found;
}

Result<QString, KeyStoreError> MemoryKeyStore::store(const KeyStoreAttributes& attributes, const QString&,
                                                     const QByteArray& secret) {
    std::lock_guard lock(m_mutex);
    if (m_storeFailure) return Result<QString, KeyStoreError>::failure(*m_storeFailure);
    // Dropped and added anew rather than updated: the replacement gets a fresh id and moves to the
    // end.
    std::erase_if(m_items, [&](const KeyStoreItem& item) { return item.attributes == attributes; });
    KeyStoreItem item{QString::number(m_nextId++), attributes, secret};
    m_items.push_back(item);
    return item.id;
}

Status<KeyStoreError> MemoryKeyStore::remove(const QString& itemId) {
    std::lock_guard lock(m_mutex);
    if (m_removeFailure) return Status<KeyStoreError>::failure(*m_removeFailure);
    std::erase_if(m_items, [&](const KeyStoreItem& item) { return item.id == itemId; });
    // An unknown id is no error: nothing is erased and the call still succeeds.
    return Done{};
}

std::vector<KeyStoreItem> MemoryKeyStore::items() const {
    std::lock_guard lock(m_mutex);
    return m_items;
}

void MemoryKeyStore::setStoreFailure(std::optional<KeyStoreError> error) {
    std::lock_guard lock(m_mutex);
    m_storeFailure = error;
}

void MemoryKeyStore::setFindFailure(std::optional<KeyStoreError> error) {
    std::lock_guard lock(m_mutex);
    m_findFailure = error;
}

void MemoryKeyStore::setRemoveFailure(std::optional<KeyStoreError> error) {
    std::lock_guard lock(m_mutex);
    m_removeFailure = error;
}

}  // namespace kestrune
