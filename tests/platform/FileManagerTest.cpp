/*
 * Checks that a folder or file is shown by the org.freedesktop.FileManager1 service when one is on
 * the session bus, and opened with xdg-open otherwise. The fake service keeps the arguments of the
 * last call to each slot, while the fake xdg-open logs to a file that the tests poll. The bus test
 * runs in two stages: outside a private bus it starts the suite again inside one and judges the
 * child by exit code and output, and inside it makes the actual checks.
 */
#include "platform/FileManager.h"

#include "support/PrivateBus.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// A file manager on the session bus that only records what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shownUris;
    QStringList shownFolders;
    QString startupId;

public slots:
    void ShowItems(const QStringList& uris, const QString& startup) {
        shownUris = uris;
        startupId = startup;
    }
    void ShowFolders(const QStringList& uris, const QString& startup) {
        shownFolders = uris;
        startupId = startup;
    }
};

// An xdg-open first on PATH that writes its arguments into a file, one a line.
class FakeOpener {
public:
    // The script appends, so one opener collects its calls in order, and printf repeats its format
    // for each argument: two arguments give two lines.
    FakeOpener() : m_savedPath(qgetenv("PATH")) {
        const QString script = writeFile(m_dir.filePath("xdg-open"),
                                         "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + record().toUtf8() + "\"\n");
        // Without the execute bit the PATH search would pass over this script and go on to a real
        // xdg-open.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", m_dir.path().toUtf8() + ":" + m_savedPath);
    }
    // PATH is restored before m_dir goes, since members are destroyed after this body.
    ~FakeOpener() { qputenv("PATH", m_savedPath); }
    QString record() const { return m_dir.filePath("opened.txt"); }
    QString opened() const { return QString::fromUtf8(readFile(record())); }

private:
    QTemporaryDir m_dir;
    QByteArray m_savedPath;
};

}  // namespace

TEST(FileManager, WithoutASessionBusOpensTheFolder) {
    // Inside the private bus the address is kept, because the other test runs in the same process
    // and needs it.
    if (!insidePrivateBus()) qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    QTemporaryDir dir;
    const QString folder = dir.filePath("Kestrune Chrome Extension");
    const QString file = writeFile(folder + "/manifest.json", "{}");
    FakeOpener opener;

    FileManager::showItems({folder});
    ASSERT_TRUE(waitFor([&] { return opener.opened() == folder + "\n"; }, 10'000)) << opener.opened().toStdString();
    // For a file the folder holding it is opened, so manifest.json adds the same folder line
    // again.
    FileManager::showItems({file});
    ASSERT_TRUE(waitFor([&] { return opener.opened() == folder + "\n" + folder + "\n"; }, 10'000))
        << opener.opened().toStdString();
    FileManager::showFolders({folder});
    ASSERT_TRUE(waitFor([&] { return opener.opened().count('\n') == 3; }, 10'000)) << opener.opened().toStdString();
}

TEST(FileManager, AsksTheFileManagerOnTheSessionBus) {
    if (!insidePrivateBus()) {
        const auto child = runInPrivateBus("FileManager.*", 60'000);
        if (!child) GTEST_SKIP() << "dbus-run-session is not installed";
        ASSERT_TRUE(child->finished);
        EXPECT_EQ(child->exitCode, 0) << child->output.toStdString();
        // The filter picks both tests of this suite. The count matters because a run that matched
        // no tests would also exit with 0.
        EXPECT_TRUE(child->output.contains("[  PASSED  ] 2 tests")) << child->output.toStdString();
        return;
    }

    QTemporaryDir dir;
    const QString folder = dir.filePath("Kestrune Chrome Extension");
    QDir().mkpath(folder);
    FakeOpener opener;

    // No file manager on the bus yet: the folder is opened instead.
    FileManager::showItems({folder});
    ASSERT_TRUE(waitFor([&] { return opener.opened() == folder + "\n"; }, 10'000)) << opener.opened().toStdString();

    // A file manager on its own connection, as it would be.
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-file-manager");
    FakeFileManager fake;
    // The object is registered before the name, so a caller that finds the service finds its slots
    // too.
    ASSERT_TRUE(service.registerObject(FileManager::kObjectPath, &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(FileManager::kService));
    FileManager::showItems({folder});
    ASSERT_TRUE(waitFor([&] { return !fake.shownUris.isEmpty(); }, 10'000));
    EXPECT_EQ(fake.shownUris, QStringList{QUrl::fromLocalFile(folder).toString()});
    EXPECT_EQ(fake.startupId, "");
    FileManager::showFolders({folder});
    ASSERT_TRUE(waitFor([&] { return !fake.shownFolders.isEmpty(); }, 10'000));
    EXPECT_EQ(fake.shownFolders, QStringList{QUrl::fromLocalFile(folder).toString()});
    EXPECT_EQ(opener.opened(), folder + "\n");  // not opened a second time
    QDBusConnection::disconnectFromBus("fake-file-manager");
}

#include "FileManagerTest.moc"
