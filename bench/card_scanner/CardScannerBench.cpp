// Scans a card-like tree (10,000 clips in 200 folders under PRIVATE/M4ROOT, an XML sidecar per clip,
// a thumbnail folder per clip folder) and compares the time with
// `find DIR -type f -printf '%s %T@ %B@\n'` on the same warm tree. Fails at three times find or
// more, or when the kept count or brand is wrong. Also prints the longest main-thread stall seen
// by a 5 ms timer while the scans run.
#include "cardkeep/CardkeepScanner.h"
#include "common/BenchSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <cstdio>

using namespace kestrune;

namespace {

constexpr int kFolders = 200;
constexpr int kClipsPerFolder = 50;
constexpr int kRounds = 5;
constexpr double kTargetRatio = 3.0;
constexpr double kStallTargetMs = 50.0;

QString stem(int folder, int clip) {
    return QStringLiteral("C%1").arg(folder * kClipsPerFolder + clip, 5, 10, QChar('0'));
}

void generateCard(const QString& root) {
    const auto folderName = [](int folder) {
        return QStringLiteral("PRIVATE/M4ROOT/CLIP%1").arg(folder, 3, 10, QChar('0'));
    };
    bench::makeTree(root, kFolders, kClipsPerFolder, folderName,
                    [](int folder, int clip) { return stem(folder, clip) + ".MP4"; }, QByteArray(64, 'v'));
    bench::makeTree(root, kFolders, kClipsPerFolder, folderName,
                    [](int folder, int clip) { return stem(folder, clip) + "M01.XML"; }, "<xml/>");
    bench::makeTree(
        root, kFolders, kClipsPerFolder, [&](int folder) { return folderName(folder) + "/THMBNL"; },
        [](int folder, int clip) { return stem(folder, clip) + "T01.JPG"; }, "jpg");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path() + "/CARD";
    generateCard(root);

    bench::StallMeter stalls;
    qsizetype kept = 0;
    CardkeepCameraBrand brand = CardkeepCameraBrand::unknown;
    const bench::Comparison scan = bench::compareWithCommand(
        kRounds,
        [&] {
            QElapsedTimer clock;
            QEventLoop loop;
            clock.start();
            stalls.start();
            CardkeepScanner::shared().scanVolume(
                root, "CARD", [](const ScanProgress&) {}, [&](CardkeepScanOutcome outcome) {
                    if (auto* result = std::get_if<CardkeepScanResult>(&outcome)) {
                        kept = result->files.size();
                        brand = result->detectedBrand;
                    }
                    loop.quit();
                });
            loop.exec();
            stalls.stop();
            return bench::msSince(clock);
        },
        "find", {root, "-type", "f", "-printf", "%s %T@ %B@\\n"});

    bench::Figures figures("card_scanner");
    figures.equal("files_kept", double(kept), kFolders * kClipsPerFolder);
    figures.require("brand_sony", brand == CardkeepCameraBrand::sony);
    figures.note("scan_ms", scan.oursMs, 1);
    figures.note("find_printf_ms", scan.referenceMs, 1);
    figures.below("main_thread_stall_ms", stalls.worstMs(), kStallTargetMs, false, 1);
    bench::printIdleLateness(figures, 5, 3000);
    figures.below("ratio_scan_to_find", scan.ratio(), kTargetRatio);
    return figures.exitCode();
}
