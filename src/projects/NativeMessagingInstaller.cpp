/*
 * Registers the native-messaging host by writing one JSON manifest per browser found. install()
 * checks the host program, works out the permitted callers from the bundled extension's manifest,
 * then goes through the Chromium-family folders and Firefox's. Chromium callers are origins built
 * from a computed ID, while Firefox takes the ID written in the manifest. A failed write only
 * leaves that file out of the returned list.
 */
#include "projects/NativeMessagingInstaller.h"

#include "platform/AtomicFile.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace kestrune {

namespace {

constexpr char kDescription[] = "Kestrune browser extension host";
constexpr char kMozillaHosts[] = ".mozilla/native-messaging-hosts";

// Chromium writes an ID as the first 32 hex digits of a SHA-256, with a..p for 0..f.
QString idFromDigest(const QByteArray& digest) {
    QString id;
    for (const char c : digest.toHex().left(32)) {
        // toHex gives lower-case digits, so these two branches cover them all: the byte 0x3f reads
        // "3f", values 3 and 15, and becomes "dp".
        const int value = (c >= '0' && c <= '9') ? c - '0' : c - 'a' + 10;
        id += QChar(u'a' + value);
    }
    return id;
}

std::optional<nlohmann::json> readJson(const QString& file) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = input.readAll();
    // The last argument turns parse exceptions off: broken JSON comes back as a discarded value. A
    // top-level array or number is refused as well, so callers can look up keys directly.
    nlohmann::json value = nlohmann::json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

std::optional<QString> stringAt(const nlohmann::json& object, std::initializer_list<const char*> keys) {
    const nlohmann::json* node = &object;
    for (const char* key : keys) {
        if (!node->is_object() || !node->contains(key)) return std::nullopt;
        // The const operator[] needs the key to exist, which the check above ensures at each
        // level.
        node = &(*node)[key];
    }
    if (!node->is_string()) return std::nullopt;
    const QString text = QString::fromStdString(node->get<std::string>()).trimmed();
    // A blank value counts as a missing one, so a key of only spaces sends chromiumOrigins to the
    // folder paths.
    if (text.isEmpty()) return std::nullopt;
    return text;
}

bool writeManifest(const QString& file, const nlohmann::json& manifest) {
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
    return !AtomicFile::write(file, QByteArray::fromStdString(manifest.dump(2) + "\n"));
}

}  // namespace

NativeMessagingInstaller::NativeMessagingInstaller(Locations locations) : m_locations(std::move(locations)) {}

const QStringList& NativeMessagingInstaller::chromiumFamilies() {
    static const QStringList families = {"google-chrome", "chromium", "BraveSoftware/Brave-Browser", "microsoft-edge",
                                         "vivaldi"};
    return families;
}

std::optional<QString> NativeMessagingInstaller::chromiumIdFromKey(const QString& base64Key) {
    // Strict decoding: one bad character gives no ID, rather than the ID of a partly decoded key.
    const auto decoded = QByteArray::fromBase64Encoding(base64Key.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
    return idFromDigest(QCryptographicHash::hash(decoded.decoded, QCryptographicHash::Sha256));
}

QString NativeMessagingInstaller::chromiumIdFromPath(const QString& folder) {
    // The path is hashed as spelled, so a trailing slash or a symbolic link would give another ID.
    // chromiumOrigins passes the canonical path for that reason.
    return idFromDigest(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256));
}

QStringList NativeMessagingInstaller::chromiumOrigins() const {
    const auto manifest = readJson(m_locations.bundledExtension + "/manifest.json");
    if (!manifest) return {};
    QStringList ids;
    if (const auto key = stringAt(*manifest, {"key"})) {
        // A key that does not decode leaves the list empty; the folder paths are used only when
        // there is no key.
        if (const auto id = chromiumIdFromKey(*key)) ids.append(*id);
    } else {
        // Unpacked without a key: the ID follows the folder the user loaded it from.
        for (const QString& folder : {m_locations.bundledExtension, m_locations.extensionCopy}) {
            // canonicalFilePath is empty for a folder that does not exist, which skips an absent
            // copy. Two locations that resolve to one folder add a single ID.
            const QString real = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
            if (!real.isEmpty() && !ids.contains(chromiumIdFromPath(real))) ids.append(chromiumIdFromPath(real));
        }
    }
    QStringList origins;
    for (const QString& id : ids) origins.append("chrome-extension://" + id + "/");
    return origins;
}

std::optional<QString> NativeMessagingInstaller::geckoId() const {
    const auto manifest = readJson(m_locations.bundledExtension + "/manifest.json");
    if (!manifest) return std::nullopt;
    if (auto id = stringAt(*manifest, {"browser_specific_settings", "gecko", "id"})) return id;
    return stringAt(*manifest, {"applications", "gecko", "id"});
}

QStringList NativeMessagingInstaller::install() const {
    const QFileInfo host(m_locations.hostProgram);
    const bool hostThere = host.isAbsolute() && host.isFile() && host.isExecutable();
    // Without a usable host both callers' lists stay empty, and the steps below then remove
    // manifests instead of writing them.
    const QStringList origins = hostThere ? chromiumOrigins() : QStringList();
    const auto gecko = hostThere ? geckoId() : std::nullopt;

    nlohmann::json base = nlohmann::json::object();
    base["name"] = kHostName;
    base["description"] = kDescription;
    base["path"] = m_locations.hostProgram.toStdString();
    base["type"] = "stdio";

    QStringList written;
    // Only browsers the user has get a manifest; no folder of theirs is created.
    for (const QString& family : chromiumFamilies()) {
        const QString browserFolder = m_locations.configHome + u'/' + family;
        const QString file = browserFolder + "/NativeMessagingHosts/" + QLatin1String(kManifestFile);
        // This test has to come before writeManifest, whose mkpath would otherwise create the
        // browser's folder too.
        if (!QFileInfo(browserFolder).isDir()) continue;
        if (origins.isEmpty()) {
            QFile::remove(file);
            continue;
        }
        // Each browser starts from a fresh copy of the shared fields, so the Chromium origins
        // never end up in Firefox's manifest.
        nlohmann::json manifest = base;
        manifest["allowed_origins"] = nlohmann::json::array();
        for (const QString& origin : origins) manifest["allowed_origins"].push_back(origin.toStdString());
        if (writeManifest(file, manifest)) written.append(file);
    }

    const QString mozilla = m_locations.homeFolder + "/.mozilla";
    if (QFileInfo(mozilla).isDir()) {
        const QString file = m_locations.homeFolder + u'/' + QLatin1String(kMozillaHosts) + u'/' +
                             QLatin1String(kManifestFile);
        if (!gecko) {
            QFile::remove(file);
        } else {
            nlohmann::json manifest = base;
            manifest["allowed_extensions"] = nlohmann::json::array({gecko->toStdString()});
            if (writeManifest(file, manifest)) written.append(file);
        }
    }
    return written;
}

}  // namespace kestrune
