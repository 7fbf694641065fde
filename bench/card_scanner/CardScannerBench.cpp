// Scans a card-like tree (10,000 clips in 200 folders under PRIVATE/M4ROOT, an XML sidecar per clip,
// a thumbnail folder per clip folder) and compares the time with
// `find DIR -type f -printf '%s %T@ %B@\n'` on the same warm tree. Fails at three times find or
// more, or when the kept count or brand is wrong. Also prints the longest main-thread stall seen
// by a 5 ms timer while the scans run.
#include "cardkeep/CardkeepScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kestrune;

namespace {

constexpr int kFolders = 200;
constexpr int kClipsPerFolder = 50;
constexpr int kRounds = 5;
constexpr double kTargetRatio = 3.0;
constexpr double kStallTargetMs = 50.0;

void touch(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

void generateCard(const QString& root) {
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString clips = QStringLiteral("%1/PRIVATE/M4ROOT/CLIP%2").arg(root).arg(folder, 3, 10, QChar('0'));
        QDir().mkpath(clips + "/THMBNL");
        for (int clip = 0; clip < kClipsPerFolder; ++clip) {
            const QString stem = QStringLiteral("C%1").arg(folder * kClipsPerFolder + clip, 5, 10, QChar('0'));
            touch(clips + "/" + stem + ".MP4", QByteArray(64, 'v'));
            touch(clips + "/" + stem + "M01.XML", "<xml/>");
            touch(clips + "/THMBNL/" + stem + "T01.JPG", "jpg");
        }
    }
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path() + "/CARD";
    generateCard(root);

    // Lateness of a 5 ms main-thread timer while the scans run.
    double worstStallMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        worstStallMs = std::max(worstStallMs, sinceTick.nsecsElapsed() / 1e6 - 5.0);
        sinceTick.restart();
    });

    qsizetype kept = 0;
    CardkeepCameraBrand brand = CardkeepCameraBrand::unknown;
    std::vector<double> scanTimes, findTimes;
    for (int round = 0; round <= kRounds; ++round) {  // round 0 warms the cache
        QElapsedTimer clock;
        QEventLoop loop;
        clock.start();
        sinceTick.start();
        ticker.start();
        CardkeepScanner::shared().scanVolume(root, "CARD", [](const ScanProgress&) {}, [&](CardkeepScanOutcome outcome) {
            if (auto* result = std::get_if<CardkeepScanResult>(&outcome)) {
                kept = result->files.size();
                brand = result->detectedBrand;
            }
            loop.quit();
        });
        loop.exec();
        const double scanMs = clock.nsecsElapsed() / 1e6;
        ticker.stop();

        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        clock.restart();
        find.start("find", {root, "-type", "f", "-printf", "%s %T@ %B@\\n"});
        find.waitForFinished(-1);
        const double findMs = clock.nsecsElapsed() / 1e6;
        if (round > 0) {
            scanTimes.push_back(scanMs);
            findTimes.push_back(findMs);
        }
    }

    const double scan = median(scanTimes), find = median(findTimes);
    const double ratio = scan / find;
    const bool countOk = kept == kFolders * kClipsPerFolder && brand == CardkeepCameraBrand::sony;
    std::printf("card_scanner: %lld files kept of %d clips, brand %s\n", static_cast<long long>(kept),
                kFolders * kClipsPerFolder, qPrintable(rawValue(brand)));
    std::printf("card_scanner: scan %.1f ms, find -printf %.1f ms (median of %d)\n", scan, find, kRounds);
    std::printf("card_scanner: longest main-thread stall %.1f ms (target under %.0f ms)\n", worstStallMs, kStallTargetMs);
    std::printf("card_scanner: ratio %.2fx (target under %.1fx): %s\n", ratio, kTargetRatio,
                ratio < kTargetRatio ? "met" : "NOT met");
    return countOk && ratio < kTargetRatio && worstStallMs < kStallTargetMs ? 0 : 1;
}
