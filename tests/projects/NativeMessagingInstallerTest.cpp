/*
 * Runs the installer inside a temporary home and reads back the native messaging manifests it
 * writes for Chrome and Firefox. The fixture supplies a host program and the two browser folders;
 * each test writes the extension's own manifest, whose key and gecko ID decide who may connect.
 * Calling install() again after changing the disk shows that manifests are updated or removed to
 * match.
 */
#include "projects/NativeMessagingInstaller.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace kestrune::test {
namespace {

// A manifest key and the extension ID Chromium gives it, worked out apart from the code under test.
constexpr char kKey[] =
    "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyAhIiMkJSYnKCkqKywtLi8wMTIzNDU2Nzg5Ojs8PT4/"
    "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZXWFlaW1xdXg==";
constexpr char kKeyId[] = "fhpgidmoihidgkikeffnahdpnkiapakb";
constexpr char kGeckoId[] = "browser-host@kestrune.example";

// The ID of an unpacked extension, by the shell's own tools.
QString pathId(const QString& folder) {
    QProcess shell;
    // "sh" fills $0 and the folder arrives as $1, so spaces in the path need no escaping. printf
    // %s adds no line break, which would change the hash. The first 32 hex digits are then shifted
    // to letters: 0 becomes a, 9 becomes j, a becomes k and f becomes p.
    shell.start("/bin/sh", {"-c", "printf %s \"$1\" | sha256sum | cut -c1-32 | tr 0-9a-f a-p", "sh", folder});
    shell.waitForFinished(10000);
    return QString::fromLatin1(shell.readAllStandardOutput()).trimmed();
}

// A missing or unreadable file gives an empty object, so an absent manifest shows up as a failed
// comparison in the caller.
QJsonObject readManifest(const QString& file) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(input.readAll()).object();
}

QStringList strings(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& item : value.toArray()) list.append(item.toString());
    return list;
}

class NativeMessagingInstallerTest : public ::testing::Test {
protected:
    // The host is made executable, and the two folders make Chrome and Firefox count as present.
    // No other browser folder is created, which the first test relies on.
    void SetUp() override {
        m_host = writeFile(m_home.path() + "/bin/kestrune-browser-host", "#!/bin/sh\n");
        QFile::setPermissions(m_host, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(m_home.configHome() + "/google-chrome");
        QDir().mkpath(m_home.path() + "/.mozilla");
    }

    // extraMembers is spliced in just before the closing brace, so it must start with a comma.
    void carryExtension(const QByteArray& extraMembers) {
        writeFile(m_extension + "/manifest.json", "{\"manifest_version\":3,\"version\":\"2.1\"" + extraMembers + "}");
    }

    // Builds a new installer each time, so only what is on disk carries over between two install()
    // calls in a test.
    NativeMessagingInstaller installer() const {
        return NativeMessagingInstaller({m_home.configHome(), m_home.path(), m_host, m_extension, m_copy});
    }

    QString chromeManifest() const {
        return m_home.configHome() + "/google-chrome/NativeMessagingHosts/com.kestrune.browser_host.json";
    }
    QString firefoxManifest() const {
        return m_home.path() + "/.mozilla/native-messaging-hosts/com.kestrune.browser_host.json";
    }

    TempHome m_home;
    QString m_host;
    // Initialised from m_home, which must therefore stay declared above it; the same holds for
    // m_copy. m_copy is only a path here, and nothing creates it until a test does.
    QString m_extension = m_home.path() + "/resources/ChromeExtension";
    QString m_copy = m_home.documents() + "/Kestrune Chrome Extension";
};

TEST_F(NativeMessagingInstallerTest, WritesAManifestForEachBrowserPresentAllowingOnlyOurExtension) {
    carryExtension(QByteArray(",\"key\":\"") + kKey + "\",\"browser_specific_settings\":{\"gecko\":{\"id\":\"" +
                   kGeckoId + "\"}}");
    const QStringList written = installer().install();
    EXPECT_EQ(written, (QStringList{chromeManifest(), firefoxManifest()}));

    const QJsonObject chrome = readManifest(chromeManifest());
    EXPECT_EQ(chrome["name"].toString(), "com.kestrune.browser_host");
    EXPECT_EQ(chrome["path"].toString(), m_host);
    EXPECT_EQ(chrome["type"].toString(), "stdio");
    // With a key, the ID comes from the key alone; the folder's path must not add a second origin.
    EXPECT_EQ(strings(chrome["allowed_origins"]), QStringList{QString("chrome-extension://") + kKeyId + "/"});
    EXPECT_FALSE(chrome.contains("allowed_extensions"));

    const QJsonObject firefox = readManifest(firefoxManifest());
    EXPECT_EQ(firefox["path"].toString(), m_host);
    EXPECT_EQ(strings(firefox["allowed_extensions"]), QStringList{kGeckoId});

    // Browsers the user does not have get nothing, not even a folder.
    for (const QString& family : NativeMessagingInstaller::chromiumFamilies())
        if (family != "google-chrome") EXPECT_FALSE(QFileInfo::exists(m_home.configHome() + "/" + family));
}

TEST_F(NativeMessagingInstallerTest, WithoutAKeyTheUnpackedFoldersNameTheOrigins) {
    // "applications" is the older name for browser_specific_settings, and the gecko ID must be
    // found there too.
    carryExtension(",\"applications\":{\"gecko\":{\"id\":\"old@kestrune.example\"}}");
    installer().install();
    // The path is hashed with links resolved, so the expected value has to start from the
    // canonical path as well.
    EXPECT_EQ(strings(readManifest(chromeManifest())["allowed_origins"]),
              QStringList{"chrome-extension://" + pathId(QFileInfo(m_extension).canonicalFilePath()) + "/"});
    EXPECT_EQ(strings(readManifest(firefoxManifest())["allowed_extensions"]), QStringList{"old@kestrune.example"});

    // Once the user has the copy in Documents (reached through a link), it is allowed too.
    QDir().mkpath(m_home.path() + "/real/Kestrune Chrome Extension");
    // Documents has to exist before a link can be placed in it. The second origin expected below
    // is the hash of the link's target, not of the link itself.
    QDir().mkpath(m_home.documents());
    QFile::link(m_home.path() + "/real/Kestrune Chrome Extension", m_copy);
    installer().install();
    EXPECT_EQ(strings(readManifest(chromeManifest())["allowed_origins"]),
              (QStringList{"chrome-extension://" + pathId(QFileInfo(m_extension).canonicalFilePath()) + "/",
                           "chrome-extension://" + pathId(m_home.path() + "/real/Kestrune Chrome Extension") + "/"}));
}

TEST_F(NativeMessagingInstallerTest, RemovesOnlyItsOwnManifestsWhenThereIsNothingToPointAt) {
    carryExtension(QByteArray(",\"key\":\"") + kKey + "\",\"browser_specific_settings\":{\"gecko\":{\"id\":\"" +
                   kGeckoId + "\"}}");
    installer().install();
    // Sits in the same folder as Chrome's manifest under another name, so clearing the whole
    // folder would be caught.
    const QString foreign = m_home.configHome() + "/google-chrome/NativeMessagingHosts/org.other.host.json";
    writeFile(foreign, "{}");

    QFile::remove(m_host);
    EXPECT_TRUE(installer().install().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(chromeManifest()));
    EXPECT_FALSE(QFileInfo::exists(firefoxManifest()));
    EXPECT_TRUE(QFileInfo::exists(foreign));

    // No extension carried: no manifest at all.
    QDir(m_home.path() + "/resources").removeRecursively();
    // The host is put back and made executable, leaving the missing extension as the only reason
    // for an empty result.
    writeFile(m_host, "#!/bin/sh\n");
    QFile::setPermissions(m_host, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_TRUE(installer().install().isEmpty());
}

}  // namespace
}  // namespace kestrune::test
