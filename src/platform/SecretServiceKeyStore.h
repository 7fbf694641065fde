#pragma once

#include "platform/KeyStore.h"

namespace kestrune {

// The Secret Service of the desktop session (gnome-keyring, KeePassXC, KWallet's bridge) over
// libsecret. New items go into the default collection. Without a session bus or a service every
// call fails with `unavailable`; nothing is ever written anywhere else.
class SecretServiceKeyStore : public KeyStore {
public:
    Result<std::vector<KeyStoreItem>, KeyStoreError> find(const KeyStoreAttributes& match) override;
    Result<QString, KeyStoreError> store(const KeyStoreAttributes& attributes, const QString& label,
                                         const QByteArray& secret) override;
    Status<KeyStoreError> remove(const QString& itemId) override;
};

}  // namespace kestrune
