// The card file browser over 10,000 files with a thumbnail cache that answers at once with 320 x 320
// images: opens the browser, scrolls from top to bottom a page at a time painting each page, and
// selects all files with a Shift range. The 95th percentile of a page's scroll and paint is
// compared with a plain QListView over a QStringListModel of the same names in the same run; fails
// at three times that or more, or when the editor holds 200 widgets or 64 MiB of images or more.
#include "common/BenchSupport.h"
#include "cardkeep/CardkeepCardConfig.h"
#include "ui/cardkeep/CardkeepCategoryBinEditor.h"
#include "ui/cardkeep/CardkeepFileListView.h"
#include "ui/common/CardkeepQuickLookCoordinator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kestrune;

namespace {

constexpr int kFiles = 10000;
constexpr double kTargetRatio = 3.0;
constexpr std::int64_t kMaxImageBytes = 64LL * 1024 * 1024;
constexpr int kMaxWidgets = 200;

double percentile95(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
}

// Scrolls `view` a page at a time from top to bottom, painting each page; the time of each step.
std::vector<double> scrollThrough(QAbstractScrollArea& view) {
    std::vector<double> times;
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(0);
    view.viewport()->repaint();
    QElapsedTimer clock;
    for (int value = 0;; value += bar->pageStep()) {
        clock.start();
        bar->setValue(std::min(value, bar->maximum()));
        view.viewport()->repaint();
        QCoreApplication::processEvents();
        times.push_back(clock.nsecsElapsed() / 1e6);
        if (value >= bar->maximum()) break;
    }
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<CardkeepSourceFile> files;
    QStringList names;
    for (int i = 1; i <= kFiles; ++i) {
        CardkeepSourceFile file;
        file.id = QUuid::createUuid();
        file.fileName = QStringLiteral("C%1.MP4").arg(i, 5, 10, QLatin1Char('0'));
        file.fileExtension = QStringLiteral("MP4");
        file.relativePath = QStringLiteral("/media/editor/FX6/XDROOT/Clip/") + file.fileName;
        file.category = i % 3 == 0 ? CardkeepFileCategory::photo : CardkeepFileCategory::video;
        file.fileSize = 180'000'000 + i;
        files.append(file);
        names.append(file.fileName);
    }
    QImage image(320, 320, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    // A cache hit: the image the cache holds, handed out at once.
    const CardkeepTileImages::Request cache = [&](const QString&, QObject*, ThumbnailCache::Callback done) { done(image); };
    CardkeepQuickLookCoordinator quickLook([] { return static_cast<PreviewPanel*>(nullptr); });

    CardkeepCardConfig config;
    config.videoBins = {{QUuid::createUuid(), QStringLiteral("Drone")}, {QUuid::createUuid(), QStringLiteral("Interviews")}};
    CardkeepCategoryBinEditor editor(CardkeepFileCategory::video, config, cache, &quickLook);
    editor.resize(600, 700);
    editor.setInputs({files, {}, false, true});
    editor.show();
    QElapsedTimer clock;
    clock.start();
    editor.setFileBrowserExpanded(true);
    QCoreApplication::processEvents();
    editor.fileList()->viewport()->repaint();
    const double openMs = clock.nsecsElapsed() / 1e6;

    QStringListModel referenceModel(names);
    QListView reference;
    reference.setModel(&referenceModel);
    reference.setUniformItemSizes(true);
    reference.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    reference.resize(editor.fileList()->size());
    reference.show();
    QCoreApplication::processEvents();

    std::vector<double> ours, theirs;
    // Four rounds, taking turns at which list scrolls first, so that both see the same machine.
    for (int round = 0; round < 4; ++round) {
        const auto scrollOurs = [&] {
            const auto times = scrollThrough(*editor.fileList());
            ours.insert(ours.end(), times.begin(), times.end());
        };
        const auto scrollReference = [&] {
            const auto times = scrollThrough(reference);
            theirs.insert(theirs.end(), times.begin(), times.end());
        };
        bench::inTurn(round, scrollOurs, scrollReference);
    }
    clock.restart();
    editor.handleFileClick(files.first().id, false, false);
    editor.handleFileClick(files.last().id, true, false);
    const double rangeMs = clock.nsecsElapsed() / 1e6;

    const double p95 = percentile95(ours), referenceP95 = percentile95(theirs);
    // A floor of 0.05 ms keeps a reference that paints next to nothing from deciding alone.
    const double ratio = p95 / std::max(referenceP95, 0.05);
    const int widgets = static_cast<int>(editor.findChildren<QWidget*>().size());
    const std::int64_t bytes = editor.tiles().heldBytes();
    bench::Figures figures("card_browser");
    figures.note("files", kFiles, 0);
    figures.note("opening_ms", openMs, 1);
    figures.note("shift_range_over_all_ms", rangeMs, 1);
    figures.equal("files_selected", double(editor.selectedFileIDs().size()), kFiles);
    figures.note("page_scroll_paint_p95_ms", p95);
    figures.note("plain_list_page_scroll_paint_p95_ms", referenceP95);
    figures.below("widgets", widgets, kMaxWidgets, false, 0);
    figures.below("image_mib_held", bytes / 1048576.0, kMaxImageBytes / 1048576.0, false, 1);
    figures.below("ratio_scroll_paint_to_plain_list", ratio, kTargetRatio);
    return figures.exitCode();
}
