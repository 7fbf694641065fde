#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <vector>

namespace kestrune {

using KeyStoreAttributes = QMap<QString, QString>;

enum class KeyStoreError {
    unavailable,  // no secret service on the session bus (or no session bus at all)
    denied,       // the store refused: locked keyring, dismissed prompt
    failed,       // any other failure of the store
};

struct KeyStoreItem {
    QString id;  // opaque, stable while the item exists
    KeyStoreAttributes attributes;
    QByteArray secret;
};

// The user's secret store, addressed by attributes. Calls block (a locked keyring may show an
// unlock prompt), so they belong on a worker thread, never on the main thread.
class KeyStore {
public:
    virtual ~KeyStore() = default;

    // Every item whose attributes include all of `match` (other attributes may be present).
    virtual Result<std::vector<KeyStoreItem>, KeyStoreError> find(const KeyStoreAttributes& match) = 0;
    // Stores a secret; an existing item with the same attributes is replaced. Returns the new
    // item's id.
    virtual Result<QString, KeyStoreError> store(const KeyStoreAttributes& attributes, const QString& label,
                                                 const QByteArray& secret) = 0;
    virtual Status<KeyStoreError> remove(const QString& itemId) = 0;
};

}  // namespace kestrune
