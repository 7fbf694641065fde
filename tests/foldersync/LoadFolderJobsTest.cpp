/*
 * Checks how a folder preset is turned into import jobs: one job for each folder that directly
 * holds usable files, with a bin path that mirrors the folder tree. Each test lays out a small
 * tree in a temporary folder, runs LoadFolderJobs::build on a preset for it, and compares the bins
 * in the order returned. A root that can't be read as a folder gives a failed result, while a
 * readable tree without files gives an empty list.
 */
#include "foldersync/LoadFolderJobs.h"

#include "support/TempHome.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace kestrune::test {
namespace {

// Without a bin the bin root is the last component of the folder path, as "Footage" below shows;
// displayName doesn't appear in the bins.
LoadFolderPreset preset(const QString& folder, std::optional<QString> bin = std::nullopt) {
    LoadFolderPreset p;
    p.id = QUuid::createUuid();
    p.folderPath = folder;
    p.displayName = QStringLiteral("Shoot");
    p.premiereBinPath = std::move(bin);
    return p;
}

// Keeps the order of the jobs, so comparing the result also checks how build sorts them.
QStringList bins(const QList<JobRequest>& jobs) {
    QStringList out;
    for (const JobRequest& job : jobs) out << job.premiereBinPath;
    return out;
}

class LoadFolderJobsTest : public ::testing::Test {
protected:
    // Relies on writeFile to make missing parent folders; the tests don't create them first.
    QString file(const QString& relative) { return writeFile(dir.path() + "/" + relative, "media"); }
    QTemporaryDir dir;
};

TEST_F(LoadFolderJobsTest, GroupsVisibleFilesByFolderInCodePointOrder) {
    const QString root = dir.path() + "/Footage";
    file("Footage/a.mov");
    file("Footage/.h/x.mov");
    file("Footage/.j.mov");
    file("Footage/a/b/c.wav");
    file("Footage/Day 1/Cam A/y.mp4");
    file("Footage/B/z.mov");
    QFile::link(root + "/a.mov", root + "/lnk");
    QFile::link(root + "/a", root + "/dlnk");
    QFile::link(root + "/none", root + "/broken");
    // The byte 0xff can't occur in UTF-8, so this name is made through open() from raw bytes; a
    // QString couldn't carry it.
    const int fd = ::open((QFile::encodeName(root) + "/q\xff.mov").constData(), O_CREAT | O_WRONLY, 0644);
    ::close(fd);

    testing::internal::CaptureStderr();
    const auto jobs = LoadFolderJobs::build(preset(root), "/work/Promo.prproj");
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(jobs);
    // Capitals come before small letters: B (0x42), D (0x44), a (0x61). "Day 1" and "a" hold only
    // folders, so they get no job of their own.
    EXPECT_EQ(bins(*jobs), (QStringList{"Footage", "Footage/B", "Footage/Day 1/Cam A", "Footage/a/b"}));
    // Sorted here because the order of files within a job isn't part of what is checked. The
    // linked folder, the broken link, the hidden file and the undecodable name must all be absent.
    QStringList top = jobs->at(0).files;
    top.sort();
    EXPECT_EQ(top, (QStringList{root + "/a.mov", root + "/lnk"})) << "a link to a file under its own path";
    EXPECT_EQ(jobs->at(2).files, QStringList{root + "/Day 1/Cam A/y.mp4"});
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    for (const JobRequest& job : *jobs) {
        EXPECT_EQ(job.finderTargetDir, root);
        EXPECT_EQ(job.projectPath, "/work/Promo.prproj");
        EXPECT_EQ(job.nleType, NLEType::premiere);
        EXPECT_FALSE(job.syncId);
        EXPECT_TRUE(job.pendingHashes.isEmpty());
    }
    EXPECT_NE(jobs->at(0).id, jobs->at(1).id);

    // Through a link to the folder: paths and bins follow the preset's own path.
    QFile::link(root, dir.path() + "/F2");
    const auto linked = LoadFolderJobs::build(preset(dir.path() + "/F2"), "/resolve-project/Spring");
    ASSERT_TRUE(linked);
    EXPECT_EQ(bins(*linked), (QStringList{"F2", "F2/B", "F2/Day 1/Cam A", "F2/a/b"}));
    EXPECT_TRUE(linked->at(1).files.first().startsWith(dir.path() + "/F2/B/"));
    EXPECT_EQ(linked->at(0).nleType, NLEType::resolve) << "a Resolve project's jobs go to Resolve";
}

TEST_F(LoadFolderJobsTest, OrdersByComposedCodePoints) {
    const QString root = dir.path() + "/Sort";
    // U+FF21 sorts before U+1F3AC by code point, after it by UTF-16 unit; a composed é after f.
    for (const QString& folder :
         {QStringLiteral("A B"), QStringLiteral("A/B"), QStringLiteral("\U0001F3AC"), QStringLiteral("\uFF21"),
          QStringLiteral("f"), QStringLiteral("e\u0301")})
        file("Sort/" + folder + "/clip.mov");
    const auto jobs = LoadFolderJobs::build(preset(root, QStringLiteral("R")), "/p.prproj");
    ASSERT_TRUE(jobs);
    // "A B" precedes "A/B" because a space (0x20) is below a slash (0x2F). The decomposed é sorts
    // as U+00E9, yet its bin keeps the spelling found on disk.
    EXPECT_EQ(bins(*jobs), (QStringList{"R/A B", "R/A/B", "R/f", "R/e\u0301", "R/\uFF21", "R/\U0001F3AC"}));
}

TEST_F(LoadFolderJobsTest, BinRootsAndFoldersThatGiveNoJobs) {
    file("Shoot 12/top.mov");
    file("Shoot 12/a/inner.mov");
    // The trailing slash must not leave an empty last component as the bin name.
    const auto trailing = LoadFolderJobs::build(preset(dir.path() + "/Shoot 12/"), "/p.prproj");
    ASSERT_TRUE(trailing);
    EXPECT_EQ(bins(*trailing), (QStringList{"Shoot 12", "Shoot 12/a"}));
    const auto emptyBin = LoadFolderJobs::build(preset(dir.path() + "/Shoot 12", QString("")), "/p.prproj");
    ASSERT_TRUE(emptyBin);
    EXPECT_EQ(bins(*emptyBin), (QStringList{"", "/a"})) << "a stored empty bin is used as it stands";

    QDir().mkpath(dir.path() + "/Empty/sub");
    // Success with no jobs, unlike the two failures below: a missing folder and a path that is a
    // file.
    EXPECT_TRUE(LoadFolderJobs::build(preset(dir.path() + "/Empty"), "/p.prproj")->isEmpty());
    EXPECT_FALSE(LoadFolderJobs::build(preset(dir.path() + "/Missing"), "/p.prproj"));
    EXPECT_FALSE(LoadFolderJobs::build(preset(dir.path() + "/Shoot 12/top.mov"), "/p.prproj"));
}

}  // namespace
}  // namespace kestrune::test
