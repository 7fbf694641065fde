/*
 * Checks that TemplateDeployer lays a folder template out below a target and reports how many
 * folders it made, or an error that names the obstacle. Most tests deploy into a temporary home
 * and compare the returned count with the folders found on disk. The recurring rule is that the
 * whole template is checked before the first folder is made, so a refusal leaves the target as it
 * was. One test repeats this on mounted disk images, whose file systems accept fewer names than
 * the home's does.
 */
#include "projects/TemplateDeployer.h"
#include "support/ImageMount.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Gives every node a fresh id and uses the one name for both text fields, so a test tree is
// described by names and nesting alone.
FolderNode node(const QString& name, std::vector<FolderNode> children = {}) {
    return {QUuid::createUuid(), name, name, std::move(children)};
}

// The root node "Example" stands for the example folder itself: its children are laid out in the
// target, and it is not. Nothing here creates the source path, so the layout has to come from the
// tree.
DeployConfig customConfig(std::vector<FolderNode> children) {
    CustomFolderTemplate folderTemplate;
    folderTemplate.sourcePath = "/examples/Example";
    folderTemplate.folderTree = node("Example", std::move(children));
    return {FolderStructurePreset::custom, folderTemplate};
}

// Returns paths relative to the root, which must come without a trailing slash because one more
// character is cut for the separator: with root /t/P, /t/P/A/B becomes A/B. Files are left out, so
// the list can be empty while an obstacle file lies in the target. Sorting is needed since the
// iterator promises no order.
QStringList foldersBelow(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) found.append(it.next().mid(root.size() + 1));
    found.sort();
    return found;
}

class DeployerFixture : public ::testing::Test {
protected:
    // Creates the target before each test, because deploying into a missing folder is an error of
    // its own.
    void SetUp() override { QDir().mkpath(target()); }
    QString target() const { return m_home.path() + "/New Project"; }
    TempHome m_home;
};

}  // namespace

TEST_F(DeployerFixture, StandardCreatesSevenFoldersThenNone) {
    const auto first = TemplateDeployer::deploy(target(), {FolderStructurePreset::standard, std::nullopt});
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, 7);
    EXPECT_EQ(foldersBelow(target()), QStringList({"01_Adobe", "02_Footage", "03_Audio", "04_Graphics", "05_Subs",
                                                   "98_Documents", "99_Exports"}));
    // The same folder with a trailing slash. The count covers folders newly made, so a repeat
    // succeeds with 0.
    const auto second = TemplateDeployer::deploy(target() + "/", {FolderStructurePreset::standard, std::nullopt});
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, 0);
}

TEST_F(DeployerFixture, OnlyAFolderOfATemplateNameCountsAsThere) {
    // A file or a dangling link under a template folder's name is no folder: the deployment fails
    // naming it, before anything is made.
    const struct {
        const char* name;
        // Puts the obstacle at the given path. The second one is a link to a name that is never
        // created, so the entry exists but following it leads nowhere.
        std::function<void(const QString& path)> place;
    } obstacles[] = {
        {"a regular file", [](const QString& path) { writeFile(path, "not a folder"); }},
        {"a dangling link", [this](const QString& path) { QFile::link(m_home.path() + "/gone", path); }},
    };
    for (const auto& obstacle : obstacles) {
        // Clears the obstacle of the round before; this removes the target folder too, hence the
        // mkpath after it.
        QDir(target()).removeRecursively();
        QDir().mkpath(target());
        obstacle.place(target() + "/02_Footage");
        const auto result = TemplateDeployer::deploy(target(), {FolderStructurePreset::standard, std::nullopt});
        ASSERT_FALSE(result.ok()) << obstacle.name;
        EXPECT_EQ(result.error().kind, DeployError::Kind::notAFolder) << obstacle.name;
        EXPECT_EQ(result.error().detail, target() + "/02_Footage") << obstacle.name;
        EXPECT_TRUE(result.error().description().contains(target() + "/02_Footage")) << obstacle.name;
        // 01_Adobe comes before the blocked 02_Footage, so a deployment that checked each folder
        // just before making it could leave that one behind.
        EXPECT_TRUE(foldersBelow(target()).isEmpty()) << obstacle.name;
    }

    // A link to a folder is that folder.
    QDir(target()).removeRecursively();
    QDir().mkpath(target());
    QDir().mkpath(m_home.path() + "/Elsewhere");
    ASSERT_TRUE(QFile::link(m_home.path() + "/Elsewhere", target() + "/03_Audio"));
    const auto created = TemplateDeployer::deploy(target(), {FolderStructurePreset::standard, std::nullopt});
    ASSERT_TRUE(created.ok());
    // Seven standard folders less the linked 03_Audio. The link itself must also still be a link
    // afterwards.
    EXPECT_EQ(*created, 6);
    EXPECT_TRUE(QFileInfo(target() + "/03_Audio").isSymLink());
}

TEST_F(DeployerFixture, FlatCreatesNothing) {
    const auto created = TemplateDeployer::deploy(target(), {FolderStructurePreset::flat, std::nullopt});
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(*created, 0);
    EXPECT_TRUE(foldersBelow(target()).isEmpty());
    // A flat layout makes no folders, but its target is checked all the same: a missing one is an
    // error and not a success with 0.
    EXPECT_FALSE(TemplateDeployer::deploy(target() + "/missing", {FolderStructurePreset::flat, std::nullopt}).ok());
}

TEST_F(DeployerFixture, CustomTreeBelowTheExampleFolder) {
    const DeployConfig config = customConfig({node("A", {node("B")}), node("C")});
    const auto created = TemplateDeployer::deploy(target(), config);
    ASSERT_TRUE(created.ok());
    // A, A/B and C make three; a fourth would mean that the root "Example" had been created as
    // well.
    EXPECT_EQ(*created, 3);
    EXPECT_EQ(foldersBelow(target()), QStringList({"A", "A/B", "C"}));

    const QString other = m_home.path() + "/Other";
    QDir().mkpath(other + "/A");
    const auto withA = TemplateDeployer::deploy(other, config);
    ASSERT_TRUE(withA.ok());
    // A is already there, so just A/B and C are counted, while the walk still goes down into the
    // existing A.
    EXPECT_EQ(*withA, 2);
    EXPECT_EQ(foldersBelow(other), QStringList({"A", "A/B", "C"}));

    // The custom preset without a template falls back to the standard seven. The A and C left in
    // this folder share no name with them, so the count is the full 7.
    DeployConfig noTemplate{FolderStructurePreset::custom, std::nullopt};
    EXPECT_EQ(*TemplateDeployer::deploy(m_home.path() + "/Other", noTemplate), 7);
}

TEST_F(DeployerFixture, CustomTreeStopsAtAFileInTheWay) {
    writeFile(target() + "/A", "file");
    // C stands before the blocked A in the tree, so its absence afterwards shows that the check
    // ran over the whole tree first.
    const auto result = TemplateDeployer::deploy(target(), customConfig({node("C"), node("A", {node("B")})}));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, DeployError::Kind::notAFolder);
    EXPECT_EQ(result.error().detail, target() + "/A");
    EXPECT_TRUE(foldersBelow(target()).isEmpty());

    // Below a folder that is there, the same.
    QFile::remove(target() + "/A");
    QDir().mkpath(target() + "/A");
    writeFile(target() + "/A/B", "file");
    const auto deeper = TemplateDeployer::deploy(target(), customConfig({node("C"), node("A", {node("B")})}));
    ASSERT_FALSE(deeper.ok());
    EXPECT_EQ(deeper.error().detail, target() + "/A/B");
    // The A found here was made by the test itself; C is missing, because the obstacle one level
    // down was also found in time.
    EXPECT_EQ(foldersBelow(target()), QStringList({"A"}));
}

TEST_F(DeployerFixture, BadTargetsAreRefused) {
    writeFile(m_home.path() + "/file.txt", "x");
    // An empty path, two relative ones, a missing folder and a regular file share one error kind
    // and one message.
    for (const QString& bad : {QString(), QString("New Project"), QString("./New Project"), m_home.path() + "/missing",
                               m_home.path() + "/file.txt"}) {
        const auto result = TemplateDeployer::deploy(bad, {FolderStructurePreset::standard, std::nullopt});
        ASSERT_FALSE(result.ok()) << qPrintable(bad);
        EXPECT_EQ(result.error().kind, DeployError::Kind::invalidTargetDirectory);
        EXPECT_EQ(result.error().description(), "Target directory is not valid or does not exist");
    }
}

TEST_F(DeployerFixture, TemplateNamesMustBeSingleComponents) {
    // Longer than a folder name can be (255 bytes): refused before the parents are made.
    const QString tooLong = QString::fromUtf8("\xC3\xA9").repeated(128);
    // The last value is 128 times a two-byte letter: 128 characters but 256 bytes, so the limit
    // has to be measured in bytes. The embedded NUL matters because a C string would end there and
    // a folder "x" would be made instead.
    for (const QString& bad : {QString(".."), QString("."), QString("a/b"), QString("  "), QString("x") + QChar(0) + "y",
                               QString(256, 'n'), tooLong}) {
        // The bad name sits one level down and after a good sibling, so neither Fine nor Deep may
        // exist once it is refused.
        const auto result = TemplateDeployer::deploy(target(), customConfig({node("Fine"), node("Deep", {node(bad)})}));
        ASSERT_FALSE(result.ok()) << qPrintable(bad);
        EXPECT_EQ(result.error().kind, DeployError::Kind::invalidFolderName);
        EXPECT_TRUE(foldersBelow(target()).isEmpty()) << "nothing is created before the check";
    }
    // Spaces around a name are trimmed and not refused. The name of two spaces above has nothing
    // left after that, which makes it invalid.
    EXPECT_EQ(*TemplateDeployer::deploy(target(), customConfig({node(" Padded ")})), 1);
    EXPECT_EQ(foldersBelow(target()), QStringList({"Padded"}));
}

// The whole template is held to the disk it goes to before its first folder is made: one name the
// disk refuses makes nothing there, with the reason, instead of a layout that stops halfway.
// A template holding a name the disk cannot hold (a character, a final dot, a Windows device name,
// a name longer than the disk's measure) is refused before its first folder, on each real disk.
TEST(TemplateDeployer, ATemplateTheDiskCannotHoldMakesNothingOnIt) {
    // One character over the limit; the last row below uses 255, which must still be accepted.
    const QString tooLong(256, u'x');
    struct Case {
        DeployConfig config;
        QString refused;  // what the refusal says (the name, or for a long one the measure); empty: laid out whole
    };
    // Device names are matched without regard to case, on the part before the dot and with its
    // trailing spaces ignored, so con.txt and "lpt9 .old" are refused. The last row holds near
    // misses: Aux Sends and CONFORM merely begin like one, COM10 has two digits, and in x.AUX the
    // device name is the extension.
    const Case cases[] = {
        {customConfig({node("01_Edit"), node("03_Audio", {node("Music"), node("Mix: Final")})}), "Mix: Final"},
        {customConfig({node("01_Edit"), node("99_Exports", {node("Final.")})}), "Final."},
        {customConfig({node("01 Edit"), node("02 Audio", {node("Music"), node("Aux")})}), "Aux"},
        {customConfig({node("01_Edit"), node("98_Docs", {node("con.txt")})}), "con.txt"},
        {customConfig({node("01_Edit"), node("COM1")}), "COM1"},
        {customConfig({node("01_Edit"), node("lpt9 .old")}), "lpt9 .old"},
        {customConfig({node("01_Edit"), node("99_Exports", {node(tooLong)})}), "255"},
        {customConfig({node("Aux Sends"), node("CONFORM"), node("COM10"), node("x.AUX"), node(QString(255, u'x'))}), {}},
    };
    // The body runs once for each mounted image. An ASSERT in it leaves this lambda only, so the
    // checks after forEach still run.
    ImageMount::forEach([&](ImageMount::Format, const QString& disk) {
        const QString project = disk + "/Shoot";
        ASSERT_TRUE(QDir().mkpath(project));
        // The rows share one project folder. That works because a refused row must leave it empty,
        // and the accepted row empties it itself.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.refused.toStdString());
            const auto deployed = TemplateDeployer::deploy(project, c.config);
            if (c.refused.isEmpty()) {
                ASSERT_TRUE(deployed.ok()) << deployed.error().description().toStdString();
                // Five folders side by side, one for each near miss.
                EXPECT_EQ(*deployed, 5);
                QDir(project).removeRecursively();
                QDir().mkpath(project);
                continue;
            }
            ASSERT_FALSE(deployed.ok());
            EXPECT_EQ(deployed.error().kind, DeployError::Kind::invalidFolderName);
            EXPECT_TRUE(deployed.error().description().contains(c.refused)) << deployed.error().description().toStdString();
            EXPECT_TRUE(foldersBelow(project).isEmpty()) << foldersBelow(project).join(", ").toStdString();
        }
        // Goes to the root of the disk, beside the project folder, to show that the standard names
        // are accepted on every image.
        const auto standard = TemplateDeployer::deploy(disk, {FolderStructurePreset::standard, std::nullopt});
        ASSERT_TRUE(standard.ok()) << standard.error().description().toStdString();
        EXPECT_EQ(*standard, 7);
    });
    // A disk that holds the names lays the template out as it stands.
    TempHome home;
    QDir().mkpath(home.path() + "/Shoot");
    // The template refused on the images above: two top folders and two below 03_Audio give 4.
    EXPECT_EQ(*TemplateDeployer::deploy(home.path() + "/Shoot", cases[0].config), 4);
    EXPECT_TRUE(QFileInfo(home.path() + "/Shoot/03_Audio/Mix: Final").isDir());
    // Deployed into the same folder as the one before. It still counts 4, as its names are written
    // with spaces ("01 Edit") and do not meet the earlier "01_Edit".
    EXPECT_EQ(*TemplateDeployer::deploy(home.path() + "/Shoot", cases[2].config), 4);
    EXPECT_TRUE(QFileInfo(home.path() + "/Shoot/02 Audio/Aux").isDir());
    // The check alone, asked before a project folder is made for the template.
    EXPECT_FALSE(TemplateDeployer::checkTemplate(cases[0].config, FileSystemKind::posix));
    // A true result is a refusal and a false one means no objection. The same template passes for
    // posix and is refused for ntfs, so the verdict depends on the kind of file system handed in,
    // with no disk touched.
    EXPECT_TRUE(TemplateDeployer::checkTemplate(cases[0].config, FileSystemKind::ntfs));
    EXPECT_TRUE(TemplateDeployer::checkTemplate(cases[2].config, FileSystemKind::exfat));
    EXPECT_FALSE(TemplateDeployer::checkTemplate({FolderStructurePreset::standard, std::nullopt}, FileSystemKind::fat));
}

// An old archive's folder named in Latin-1: no text names it, its bytes do.
TEST_F(DeployerFixture, AFolderWhoseNameIsNotUtf8IsDeployedByItsBytes) {
    // In Latin-1 the byte E9 is an accented e, but alone at the end of a name it is not valid
    // UTF-8. The path is therefore built as bytes and the folder made with mkdir, since a QString
    // could not carry the name there and back.
    const QByteArray folder = QFile::encodeName(target()) + "/Caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const auto result = TemplateDeployer::deployEncoded(folder + "/", {FolderStructurePreset::standard, std::nullopt});
    ASSERT_TRUE(result.ok()) << result.error().description().toStdString();
    EXPECT_EQ(*result, 7);
    struct stat info {};
    // Looks the folder up by the same bytes, for the reason that mkdir was used above.
    EXPECT_EQ(::stat((folder + "/02_Footage").constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_FALSE(QFileInfo::exists(target() + "/02_Footage")) << "nothing beside it";
}
