#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune {

// Tells the browsers where the native-messaging host is: the host manifest
// "com.kestrune.browser_host.json" in the NativeMessagingHosts folder of each Chromium-family
// browser the user has, and in Firefox's, naming only our own extension as a caller.
class NativeMessagingInstaller {
public:
    static constexpr char kHostName[] = "com.kestrune.browser_host";
    static constexpr char kManifestFile[] = "com.kestrune.browser_host.json";
    static constexpr char kProgramName[] = "kestrune-browser-host";

    struct Locations {
        QString configHome;              // $XDG_CONFIG_HOME
        QString homeFolder;              // for ~/.mozilla
        QString hostProgram;             // absolute path of kestrune-browser-host
        QString bundledExtension;        // the extension the program carries (its manifest is read)
        QString extensionCopy;           // its copy in Documents, where the user loads it from; may be absent
    };

    explicit NativeMessagingInstaller(Locations locations);

    // Chromium-family configuration folders below $XDG_CONFIG_HOME.
    static const QStringList& chromiumFamilies();

    // Writes our manifest for every browser present that has an extension ID to allow, and removes
    // ours where there is none (or no host program). Gives the manifests written.
    QStringList install() const;

    // The extension ID Chromium derives from a manifest "key" (base64 of the public key).
    static std::optional<QString> chromiumIdFromKey(const QString& base64Key);
    // The ID of an unpacked extension without a key: derived from its folder's path.
    static QString chromiumIdFromPath(const QString& folder);

private:
    QStringList chromiumOrigins() const;
    std::optional<QString> geckoId() const;

    Locations m_locations;
};

}  // namespace kestrune
