// Scans a generated tree of 20,000 folders (five levels) for project files and compares the time
// with `find -maxdepth 5` over the same tree, both with a warm cache. Fails when the scan takes
// three times as long as find or more.
#include "common/BenchSupport.h"
#include "projects/ProjectScanner.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace kestrune;

namespace {

constexpr int kFolders = 20000;
constexpr int kFanOut = 8;
constexpr int kDepth = 5;
constexpr int kRounds = 7;
constexpr double kTargetRatio = 3.0;

// Breadth first, eight children a folder, until the count is reached; the last level takes the rest.
int generateTree(const QString& root) {
    std::vector<QString> level{root};
    int made = 0;
    for (int depth = 1; depth <= kDepth && made < kFolders; ++depth) {
        std::vector<QString> next;
        const int perParent = depth < kDepth ? kFanOut
                                             : static_cast<int>((kFolders - made + level.size() - 1) / level.size());
        for (const QString& parent : level) {
            for (int i = 0; i < perParent && made < kFolders; ++i) {
                const QString folder = QStringLiteral("%1/Folder %2").arg(parent).arg(i);
                QDir().mkdir(folder);
                ++made;
                if (depth == 3) bench::touch(folder + "/Edit.prproj");
                if (depth == 4) bench::touch(folder + "/clip.mov");
                next.push_back(folder);
            }
        }
        level = std::move(next);
    }
    return made;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path() + "/Projects";
    QDir().mkpath(root);
    const int folders = generateTree(root);

    const ProjectScanner scanner;
    qsizetype projects = 0;
    const bench::Comparison scan = bench::compareWithCommand(
        kRounds,
        [&] {
            QElapsedTimer clock;
            clock.start();
            projects = scanner.scanRecentProjects({root}, 1'000'000, false).result().size();
            return bench::msSince(clock);
        },
        "find", {root, "-maxdepth", "5"});

    bench::Figures figures("project_scanner");
    figures.note("folders", folders, 0);
    figures.note("project_files_found", double(projects), 0);
    figures.note("scan_ms", scan.oursMs, 1);
    figures.note("find_maxdepth_5_ms", scan.referenceMs, 1);
    figures.below("ratio_scan_to_find", scan.ratio(), kTargetRatio);
    return figures.exitCode();
}
