// Opening an offload's report with 5,000 results (a full card of photos, one in fifty failed): from
// the view's construction to it shown and drawn. Measured beside the same report with 50 results,
// as the reference: the lists build their rows as they scroll into view, so the large report should
// open in about the small one's time. Fails when the large report's median opening takes 2,000 ms
// or more.

#include "ui/cardkeep/CardkeepReportView.h"

#include "common/BenchSupport.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace kestrune;
using namespace kestrune::bench;

namespace {

constexpr int kLargeReport = 5000;
constexpr int kReferenceReport = 50;
constexpr int kRounds = 7;
constexpr double kLimitMs = 2000;

CardkeepCopyReport reportOf(int count) {
    CardkeepCopyReport report;
    report.projectName = "Harbour Doc";
    report.volumeName = "EOS_DIGITAL";
    report.startTime = 1000;
    report.endTime = 1042;
    report.totalFiles = count;
    report.totalSize = qint64(count) * 25'000'000;
    for (int i = 0; i < count; ++i) {
        CardkeepCopyResult result;
        result.id = QUuid::createUuid();
        result.sourceFile.fileName = QString("IMG_%1.JPG").arg(i, 4, 10, QChar('0'));
        result.destinationPath = "/Projects/Harbour Doc/Photos/" + result.sourceFile.fileName;
        const bool failed = i % 50 == 7;
        result.sizesMatch = true;
        result.checksumsMatch = !failed;
        result.bytesMatch = true;
        if (failed) result.error = QStringLiteral("Checksum mismatch");
        report.results.append(result);
    }
    return report;
}

// Milliseconds from the view's construction until it is shown and drawn.
double timeOpening(const CardkeepCopyReport& report) {
    QElapsedTimer clock;
    clock.start();
    auto* view = new CardkeepReportView(report);
    view->resize(720, 620);
    view->show();
    QApplication::processEvents();
    view->grab();
    const double ms = clock.nsecsElapsed() / 1e6;
    delete view;
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + "/kestrune-bench-XXXXXX");
    if (!home.isValid()) {
        std::fprintf(stderr, "cardkeep_report: cannot make the temporary home\n");
        return 1;
    }
    useTemporaryHome(home.path());
    QApplication app(argc, argv);

    const CardkeepCopyReport large = reportOf(kLargeReport);
    const CardkeepCopyReport reference = reportOf(kReferenceReport);
    std::vector<double> largeTimes, referenceTimes;
    for (int round = 0; round <= kRounds; ++round) {
        // The rounds take turns at which report opens first.
        double referenceMs = 0, largeMs = 0;
        if (round % 2 == 0) {
            referenceMs = timeOpening(reference);
            largeMs = timeOpening(large);
        } else {
            largeMs = timeOpening(large);
            referenceMs = timeOpening(reference);
        }
        if (round == 0) continue;  // the first round also loads fonts and icons
        referenceTimes.push_back(referenceMs);
        largeTimes.push_back(largeMs);
    }

    const double largeMs = median(largeTimes);
    const double referenceMs = median(referenceTimes);
    std::printf("cardkeep_report_open_ms (%d results): %.1f\n", kLargeReport, largeMs);
    std::printf("cardkeep_report_open_ms (reference, %d results): %.1f\n", kReferenceReport, referenceMs);
    std::printf("cardkeep_report_ratio_to_reference: %.2f\n", referenceMs > 0 ? largeMs / referenceMs : 0.0);
    std::printf("cardkeep_report_limit_ms: %.0f\n", kLimitMs);
    const bool met = largeMs < kLimitMs;
    std::printf("cardkeep_report: %s\n", met ? "met" : "NOT met");
    if (!met) std::fprintf(stderr, "cardkeep_report_open_ms %.1f is not under the limit of %.0f ms\n", largeMs, kLimitMs);
    return met ? 0 : 1;
}
