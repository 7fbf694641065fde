/*
 * Installs a small panel folder and checks what is on disk after success and after failures at
 * chosen steps. A new version is first copied in full to a hidden folder beside the target, then
 * exchanged with the old one, or moved in by renames where no exchange is possible. FailingCopier
 * makes the n-th call of an operation fail with a given errno, and snapshots show whether a tree
 * changed.
 */
#include "projects/CompanionInstaller.h"

#include "SetupFixture.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace kestrune;
using namespace kestrune::test;
using Operation = FailingCopier::Operation;
using Step = InstallFailure::Step;

namespace {

class CompanionInstallerTest : public ::testing::Test {
protected:
    // The target's parent is not made here, so an install into a fresh fixture has to create it.
    void SetUp() override {
        source = dir.filePath("source");
        target = dir.filePath("target/Component");
        makePanel(source, "2.0");
        // The link's text is relative, so it points to the index.html beside it in the installed
        // copy as well.
        QFile::link("index.html", source + "/link.html");
    }

    // The folder that holds the target, without the target: what an install must leave behind.
    QStringList siblings() const {
        // Hidden entries are asked for because the installer's own leftovers begin with a dot, and
        // System adds links that lead nowhere.
        QStringList names = QDir(dir.filePath("target"))
                                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll("Component");
        return names;
    }

    QTemporaryDir dir;
    QString source;
    QString target;
};

// lstat gives the mode of a link itself and not of what it points to. The mask drops the file type
// and keeps the permission bits.
mode_t modeOf(const QString& path) {
    struct stat info;
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

}  // namespace

TEST_F(CompanionInstallerTest, CopiesEverythingWithTheSourceModesOrTheGivenOne) {
    ASSERT_TRUE(CompanionInstaller().install(source, target));
    EXPECT_EQ(snapshot(target), snapshot(source));
    EXPECT_EQ(modeOf(target + "/js/main.js"), 0600u);
    EXPECT_TRUE(QFileInfo(target + "/link.html").isSymLink());
    EXPECT_TRUE(siblings().isEmpty()) << siblings().join(", ").toStdString();

    // This goes over the copy just installed: a given mode applies to folders and files alike, and
    // the empty QString below stands for the target folder itself.
    ASSERT_TRUE(CompanionInstaller().install(source, target, 0755));
    for (const QString& item : {QString(), QString("/CSXS"), QString("/CSXS/manifest.xml"), QString("/js/main.js"),
                                QString("/.debug")})
        EXPECT_EQ(modeOf(target + item), 0755u) << item.toStdString();
}

TEST_F(CompanionInstallerTest, ReplacesTheOldCopyInsteadOfMerging) {
    makePanel(target, "1.0");
    // No such file is in the source, so a merge would leave it behind and the snapshots would
    // differ.
    writeFile(target + "/obsolete.js", "old");
    ASSERT_TRUE(CompanionInstaller().install(source, target));
    EXPECT_EQ(snapshot(target), snapshot(source));
    EXPECT_TRUE(siblings().isEmpty()) << siblings().join(", ").toStdString();
}

TEST_F(CompanionInstallerTest, RemovesWhatAnInterruptedInstallLeftBehind) {
    makePanel(target, "1.0");
    // Hidden names built from the target's own name, with any ending, are leftovers to clear. The
    // one for Other belongs to a different target and has to stay.
    writeFile(dir.filePath("target/.Component.install-abc/index.html"), "half");
    writeFile(dir.filePath("target/.Component.old-def/index.html"), "old");
    writeFile(dir.filePath("target/.Other.install-abc"), "not ours");
    ASSERT_TRUE(CompanionInstaller().install(source, target));
    EXPECT_EQ(siblings(), QStringList{".Other.install-abc"});
}

// Whatever step fails, the copy that was there stays whole and no hidden copy is left over.
TEST_F(CompanionInstallerTest, AFailureAtAnyStepKeepsTheOldCopy) {
    struct Case {
        const char* name;
        std::vector<std::tuple<Operation, int, int>> failures;  // operation, n-th call, errno
        std::optional<Step> step;                               // nothing: the install succeeds
    };
    // The first makeFolder is the hidden copy itself, the second a folder inside it. EIO from the
    // exchange ends the install, but EINVAL and ENOTSUP lead to the two renames: the old copy
    // aside, then the new one in. If the second rename fails, the old copy has to be moved back
    // for its snapshot to match.
    const Case cases[] = {
        {"hidden copy cannot be made", {{Operation::makeFolder, 1, EACCES}}, Step::copy},
        {"second file fails", {{Operation::copyFile, 2, EIO}}, Step::copy},
        {"subfolder fails", {{Operation::makeFolder, 2, ENOSPC}}, Step::copy},
        {"link fails", {{Operation::copySymlink, 1, EIO}}, Step::copy},
        {"swap fails", {{Operation::exchange, 1, EIO}}, Step::replace},
        {"no swap, old copy cannot move", {{Operation::exchange, 1, EINVAL}, {Operation::rename, 1, EBUSY}},
         Step::moveAside},
        {"no swap, new copy cannot move", {{Operation::exchange, 1, EINVAL}, {Operation::rename, 2, EXDEV}},
         Step::replace},
        {"no swap, moved aside instead", {{Operation::exchange, 1, ENOTSUP}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that succeeds replaces the target, so each one starts again from a fresh old
        // copy.
        QDir(dir.filePath("target")).removeRecursively();
        makePanel(target, "1.0");
        const auto before = snapshot(target);

        auto copier = std::make_shared<FailingCopier>();
        for (const auto& [operation, call, code] : c.failures) copier->failOn(operation, call, code);
        const auto result = CompanionInstaller(copier).install(source, target, 0755);

        if (c.step) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().step, *c.step);
            // The last failure listed is the one reported: with EINVAL from the exchange and then
            // EBUSY from the rename, the code is EBUSY.
            EXPECT_EQ(result.error().code, std::get<2>(c.failures.back()));
            EXPECT_EQ(snapshot(target), before);
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(snapshot(target).at("index.html"), snapshot(source).at("index.html"));
        }
        // Holds after success too: the old copy that was swapped out or moved aside must be gone.
        EXPECT_TRUE(siblings().isEmpty()) << siblings().join(", ").toStdString();
    }
}

TEST_F(CompanionInstallerTest, ReportsAParentFolderThatCannotBeMade) {
    auto copier = std::make_shared<FailingCopier>();
    copier->failOn(Operation::makeFolders, 1, EROFS);
    const auto result = CompanionInstaller(copier).install(source, target);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().step, Step::createParent);
    // The failure comes before anything is written, so not even the parent folder may appear.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("target")));
}

TEST_F(CompanionInstallerTest, ReplacesASymbolicLinkWithoutTouchingWhatItPointsTo) {
    const QString elsewhere = dir.filePath("developer-checkout");
    makePanel(elsewhere, "0.1");
    const auto before = snapshot(elsewhere);
    // The link needs an existing parent folder, which SetUp does not make.
    QDir().mkpath(dir.filePath("target"));
    ASSERT_TRUE(QFile::link(elsewhere, target));
    ASSERT_TRUE(CompanionInstaller().install(source, target));
    // The link itself gives way to a real folder. Installing through it would have overwritten the
    // checkout.
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(snapshot(target), snapshot(source));
    EXPECT_EQ(snapshot(elsewhere), before);
}
