/*
 * Checks that thumbnails are made once for each path on pool threads, kept in a bounded cache and
 * handed back by callback or by future. GatedGenerator replaces the real image maker and can hold
 * a generation until the test releases it, so a test can act while a request is pending. Callbacks
 * for a pending generation need a turning event loop, hence waitFor, while a future can simply be
 * blocked on. The last test runs the real generator over several file formats and draws the
 * results on one sheet.
 */
#include "core/ThumbnailCache.h"
#include "core/ThumbnailService.h"
#include "platform/Thumbnailer.h"

#include "support/GatedGenerator.h"
#include "support/MediaFixtures.h"
#include "support/TempHome.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Collects what a request hands back on the main thread.
struct Answer {
    bool arrived = false;
    ThumbnailCache::Result image;
    ThumbnailCache::Callback callback() {
        // The callback writes through this, so an Answer must stay at its address until the result
        // has come.
        return [this](const ThumbnailCache::Result& result) {
            arrived = true;
            image = result;
        };
    }
};

}  // namespace

TEST(ThumbnailCache, ConcurrentRequestsForOnePathShareOneGenerationOnAPoolThread) {
    GatedGenerator gate;
    ThumbnailCache cache(gate.function(), {});
    QObject context;
    Answer first, second;
    cache.request("/a.jpg", QSize(80, 80), &context, first.callback());
    cache.request("/a.jpg", QSize(80, 80), &context, second.callback());
    // Once a pool thread stands at the gate, the check below cannot pass merely because nothing
    // has started.
    ASSERT_TRUE(gate.waitForWaiting(1));
    EXPECT_FALSE(first.arrived);  // nothing is answered before the generation ends

    gate.release("/a.jpg");
    ASSERT_TRUE(waitFor([&] { return first.arrived && second.arrived; }));
    EXPECT_EQ(gate.runs(), 1);
    ASSERT_TRUE(first.image && second.image);
    EXPECT_EQ(first.image->cacheKey(), second.image->cacheKey());  // the same image, shared
    EXPECT_FALSE(gate.threads().contains(QThread::currentThread()));

    // A hit answers before the call returns.
    Answer third;
    cache.request("/a.jpg", QSize(80, 80), &context, third.callback());
    EXPECT_TRUE(third.arrived);
    EXPECT_EQ(gate.runs(), 1);
}

TEST(ThumbnailCache, ManyThreadsOverManyPathsMakeOneGenerationEach) {
    GatedGenerator gate;
    ThumbnailCache cache(gate.function(), {});
    std::vector<std::thread> threads;
    std::vector<std::shared_future<ThumbnailCache::Result>> futures(1000);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Thread t takes every fourth index, so each slot of futures has one writer and needs
            // no lock. Path 7 is asked for at i = 7, 107 and on to 907, ten times in all.
            for (int i = t; i < 1000; i += 4)
                futures[i] = cache.future(QStringLiteral("/card/%1.jpg").arg(i % 100), QSize(32, 32));
        });
    }
    for (auto& thread : threads) thread.join();
    // The gate opens after all 1000 requests are in, so 900 of them must have joined a generation
    // that had not ended.
    gate.openAll();
    for (auto& future : futures) EXPECT_TRUE(future.get().has_value());
    EXPECT_EQ(gate.runs(), 100);
    EXPECT_EQ(cache.cachedCount(), 100);
}

TEST(ThumbnailCache, AFailureLeavesNoTraceAndTheNextRequestTriesAgain) {
    // With true the gate starts open, so the blocking get() calls below need no release.
    GatedGenerator gate(true);
    gate.setFailing("/broken.jpg", true);
    ThumbnailCache cache(gate.function(), {});
    EXPECT_FALSE(cache.future("/broken.jpg", QSize(10, 10)).get().has_value());
    EXPECT_FALSE(cache.contains("/broken.jpg"));

    gate.setFailing("/broken.jpg", false);
    EXPECT_TRUE(cache.future("/broken.jpg", QSize(10, 10)).get().has_value());
    EXPECT_EQ(gate.runs(), 2);
    EXPECT_TRUE(cache.contains("/broken.jpg"));
}

TEST(ThumbnailCache, ARequesterThatGoesAwayDoesNotStopTheGeneration) {
    GatedGenerator gate;
    ThumbnailCache cache(gate.function(), {});
    auto context = std::make_unique<QObject>();
    bool called = false;
    cache.request("/clip.mp4", QSize(40, 40), context.get(), [&](const ThumbnailCache::Result&) { called = true; });
    ASSERT_TRUE(gate.waitForWaiting(1));
    context.reset();
    gate.release("/clip.mp4");
    ASSERT_TRUE(waitFor([&] { return cache.contains("/clip.mp4"); }));
    // Delivers what is still queued for this thread, so a callback that is merely late would be
    // caught below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);  // its callback is dropped, the image kept
    EXPECT_EQ(gate.runs(), 1);
}

TEST(ThumbnailService, TheFirstSizeAnswersEveryLaterSizeAndOnlyTheHundredNewestStay) {
    GatedGenerator gate(true);
    ThumbnailService service(gate.function());
    QObject context;
    Answer large, small;
    service.thumbnail("/song.png", QSizeF(80, 80), &context, large.callback());
    ASSERT_TRUE(waitFor([&] { return large.arrived; }));
    // This asks for 80 pixels but gets the 160-pixel image made first, as the cache goes by path
    // and not by size.
    service.thumbnail("/song.png", QSizeF(40, 40), &context, small.callback());
    ASSERT_TRUE(small.arrived && small.image);
    // No screen here: two pixels a point.
    EXPECT_EQ(small.image->size(), QSize(160, 160));

    for (int i = 0; i < 100; ++i) service.cache().future(QStringLiteral("/%1.png").arg(i), QSize(8, 8)).get();
    EXPECT_EQ(service.cache().cachedCount(), ThumbnailService::kCountLimit);
    EXPECT_FALSE(service.cache().contains("/song.png"));  // the least recently used went
    const int runs = gate.runs();
    // Bringing /song.png back pushes out /0.png and leaves /1.png the oldest. Using /1.png then
    // makes /2.png the oldest, and /new.png pushes that one out.
    service.cache().future("/song.png", QSize(8, 8)).get();
    EXPECT_EQ(gate.runs(), runs + 1);
    // A recently used entry survives newer ones.
    service.cache().future("/1.png", QSize(8, 8)).get();
    service.cache().future("/new.png", QSize(8, 8)).get();
    EXPECT_TRUE(service.cache().contains("/1.png"));
    EXPECT_FALSE(service.cache().contains("/2.png"));
}

TEST(Thumbnailer, ScaleIsTwoWithoutScreens) { EXPECT_EQ(Thumbnailer::screenScale(), 2.0); }

// The real thumbnailer behind the service, over the fixtures, drawn as one sheet.
TEST(ThumbnailService, SheetOfRealThumbnails) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    QDir().mkpath(folder + "/folder");
    writeFile(folder + "/notes.txt", "plain text\n");
    // The order matters: the checks below expect an image for the first seven paths and none for
    // the last two.
    const QStringList paths = {
        writeJpeg(folder + "/photo.jpg", QSize(1600, 1200)),
        writePng(folder + "/graphic.png", QSize(300, 300)),
        writeJpeg(folder + "/turned.jpg", QSize(400, 300), 6),
        writeMp4(folder + "/clip.mp4"),
        writeDng(folder + "/raw.dng"),
        writeDng(folder + "/portrait.dng", 6),
        writeHeic(folder + "/photo.heic"),
        folder + "/notes.txt",
        folder + "/folder",
    };
    ThumbnailService service;
    QObject context;
    // Sized once and not grown afterwards, since the callbacks hold pointers to the elements.
    std::vector<Answer> answers(paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        ASSERT_FALSE(paths[i].isEmpty()) << "fixture " << i;
        service.thumbnail(paths[i], QSizeF(80, 80), &context, answers[i].callback());
    }
    ASSERT_TRUE(waitFor([&] {
        for (const Answer& a : answers)
            if (!a.arrived) return false;
        return true;
    }, 20000));
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(answers[i].image) << paths[i].toStdString();
    EXPECT_FALSE(answers[7].image);
    EXPECT_FALSE(answers[8].image);

    constexpr int kCell = 176;
    QImage sheet(kCell * 5, kCell * 2, QImage::Format_RGB32);
    sheet.fill(QColor(236, 236, 236));
    QPainter painter(&sheet);
    for (int i = 0; i < int(answers.size()); ++i) {
        // A margin of 8 pixels on each side leaves 160 of the 176, room for 80 points at two
        // pixels each. Index 6 falls in column 1, row 1, at x = 184 and y = 184.
        const QRect cell(kCell * (i % 5) + 8, kCell * (i / 5) + 8, kCell - 16, kCell - 16);
        painter.fillRect(cell, Qt::white);
        painter.setPen(QColor(200, 200, 200));
        // A one-pixel pen draws one pixel past the right and bottom edges, so the frame is shrunk
        // to stay inside the cell.
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
        if (!answers[i].image) continue;
        const QImage& image = *answers[i].image;
        painter.drawImage(QRect(cell.center() - QPoint(image.width() / 2, image.height() / 2), image.size()), image);
    }
    painter.end();
    EXPECT_TRUE(sheet.save(screensFolder() + "/thumbnails.png"));
}
