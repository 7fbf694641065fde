/*
 * Checks LoginItem through the autostart file it leaves in a temporary home: written, read back,
 * switched off by hand and removed. Where files are involved, the TempHome is made before the
 * item, so that the entry's path falls inside it.
 */
#include "platform/LoginItem.h"

#include "support/TempHome.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace kestrune::test {
namespace {

TEST(LoginItemTest, EnableWritesTheAutostartEntryAndDisableRemovesIt) {
    TempHome home;
    LoginItem item({}, QStringLiteral("/opt/Kestrune/bin/kestrune"));
    EXPECT_EQ(item.entryPath(), home.configHome() + "/autostart/kestrune.desktop");
    EXPECT_FALSE(item.isStartAtLoginEnabled());

    ASSERT_TRUE(item.enableStartAtLogin().ok());
    EXPECT_TRUE(item.isStartAtLoginEnabled());
    const QByteArray entry = readFile(item.entryPath());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nType=Application\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/Kestrune/bin/kestrune\"\n"));
    // Enabling again writes the entry afresh.
    ASSERT_TRUE(item.enableStartAtLogin().ok());
    EXPECT_TRUE(item.isStartAtLoginEnabled());

    ASSERT_TRUE(item.disableStartAtLogin().ok());
    EXPECT_FALSE(QFileInfo::exists(item.entryPath()));
    EXPECT_FALSE(item.isStartAtLoginEnabled());
    // Disabling with no entry left still succeeds.
    EXPECT_TRUE(item.disableStartAtLogin().ok());
}

TEST(LoginItemTest, ProgramPathIsQuotedForTheExecLine) {
    EXPECT_TRUE(LoginItem::desktopEntry("/home/a b/100%/\"x\"$y").contains(
        "\nExec=\"/home/a b/100%%/\\\\\"x\\\\\"\\\\$y\"\n"));
}

TEST(LoginItemTest, EntrySwitchedOffDoesNotCount) {
    TempHome home;
    LoginItem item;
    writeFile(item.entryPath(), "[Desktop Entry]\nType=Application\nExec=kestrune\nHidden=true\n");
    EXPECT_FALSE(item.isStartAtLoginEnabled());
    writeFile(item.entryPath(), "[Desktop Entry]\nType=Application\nExec=kestrune\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_FALSE(item.isStartAtLoginEnabled());
    // The same entry without either key counts, so the keys alone made the difference above.
    writeFile(item.entryPath(), "[Desktop Entry]\nType=Application\nExec=kestrune\n");
    EXPECT_TRUE(item.isStartAtLoginEnabled());
}

}  // namespace
}  // namespace kestrune::test
