// The card configuration step's footage scan: the base-path lookup and one walk of the footage
// folder (50,000 files in 2,000 folders), against `find <dir> -type f -printf '%s %f\n'` on the
// same warm tree in the same run, the rounds taking turns at which goes first; fails at twice find
// or more.
#include "cardkeep/CardkeepFootageScan.h"
#include "common/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kestrune;

namespace {

constexpr int kFolders = 2000;
constexpr int kFilesPerFolder = 25;
constexpr int kRounds = 5;
constexpr double kTargetRatio = 2.0;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString project = dir.path() + "/Harbour Film";
    const QString footage = project + "/01_Footage";
    QDir().mkpath(project + "/02_Production_Audio");
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString sub = QStringLiteral("%1/Day %2/Cam %3").arg(footage).arg(folder / 20).arg(folder % 20);
        QDir().mkpath(sub);
        for (int file = 0; file < kFilesPerFolder; ++file) {
            QFile f(QStringLiteral("%1/C%2_%3.MP4").arg(sub).arg(folder).arg(file));
            if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(file % 7 + 1, 'x'));
        }
    }
    CardkeepFootageScan scan;
    const bench::Comparison walk = bench::compareWithCommand(
        kRounds,
        [&] {
            QElapsedTimer clock;
            clock.start();
            scan = CardkeepFootageScan::run(project);
            return bench::msSince(clock);
        },
        "find", {footage, "-type", "f", "-printf", "%s %f\\n"});
    bench::Figures figures("footage_scan");
    figures.require("footage_folder_found", scan.found);
    figures.equal("footage_files", double(scan.fileCount), kFolders * kFilesPerFolder);
    figures.note("scan_ms", walk.oursMs, 1);
    figures.note("find_ms", walk.referenceMs, 1);
    figures.below("ratio_scan_to_find", walk.ratio(), kTargetRatio);
    return figures.exitCode();
}
