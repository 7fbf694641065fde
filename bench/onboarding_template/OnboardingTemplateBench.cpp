// The wizard's custom-template preview for a large example project: scanning 11,110 folders (ten
// per level, four levels) that hold 50,000 files, flattening the tree and filling the preview's
// list model, against `find ROOT -mindepth 1 -maxdepth 5 -type d -not -path '*/.*'` on the same warm
// tree, the rounds taking turns at which goes first; fails at twice find or more.
#include "common/BenchSupport.h"
#include "projects/FolderTemplateService.h"
#include "ui/onboarding/FolderTreeList.h"

#include <QApplication>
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

constexpr int kFanOut = 10;
constexpr int kLevels = 4;
constexpr int kFiles = 50000;
constexpr int kRounds = 5;
constexpr double kTargetRatio = 2.0;

void makeLevel(const QString& folder, int level, QStringList& leaves) {
    if (level == kLevels) {
        leaves.append(folder);
        return;
    }
    for (int i = 0; i < kFanOut; ++i) {
        const QString child = QStringLiteral("%1/Folder %2").arg(folder).arg(i);
        QDir().mkpath(child);
        makeLevel(child, level + 1, leaves);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path() + "/Example";
    QStringList leaves;
    makeLevel(root, 0, leaves);
    for (int file = 0; file < kFiles; ++file)
        QFile(QStringLiteral("%1/clip %2.mov").arg(leaves[file % leaves.size()]).arg(file)).open(QIODevice::WriteOnly);

    qsizetype rows = 0;
    const bench::Comparison preview = bench::compareWithCommand(
        kRounds,
        [&] {
            QElapsedTimer clock;
            clock.start();
            const FolderNode tree = FolderTemplateService::scanFolderTree(root, FolderTemplateService::kScanDepth);
            FolderTreeListModel model;
            model.setTree(tree);
            rows = model.rowCount();
            return bench::msSince(clock);
        },
        "find", {root, "-mindepth", "1", "-maxdepth", "5", "-type", "d", "-not", "-path", "*/.*"});
    const int expectedRows = 1 + 10 + 100 + 1000 + 10000;
    bench::Figures figures("onboarding_template");
    figures.equal("preview_rows", double(rows), expectedRows);
    figures.note("scan_flatten_model_ms", preview.oursMs, 1);
    figures.note("find_ms", preview.referenceMs, 1);
    figures.atMost("ratio_scan_to_find", preview.ratio(), kTargetRatio);
    return figures.exitCode();
}
