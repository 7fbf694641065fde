/*
 * Supplies the bin editor tests with fake thumbnails, invented card files and ready-made editors.
 * An editor asks for images through the function that request() returns; the fake answers on the
 * spot or keeps the request until the test calls answer(). The card files are descriptions with
 * made-up paths, and nothing is written to disk for them. Editors of one fixture share its config,
 * and their change signals raise one common counter.
 */
#include "CardkeepBinEditorFixture.h"

#include <QColor>
#include <QDate>
#include <QDateTime>

namespace kestrune::test {

// The returned function holds the address of this fake, which therefore has to outlive the editors
// that call it.
CardkeepTileImages::Request FakeCardThumbnails::request() {
    return [this](const QString& path, QObject* context, ThumbnailCache::Callback done) {
        requested << path;
        if (answerAtOnce) {
            QImage image(320, 320, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(int(qHash(path) % 360), 160, 220));
            done(image);
            return;
        }
        m_pending.append({path, context, std::move(done)});
    };
}

void FakeCardThumbnails::answer(const QString& path, bool withImage) {
    // Matching requests leave m_pending before a callback runs: a callback that asks again appends
    // a new request, which must not be answered in the same round.
    QList<Pending> now;
    for (qsizetype i = 0; i < m_pending.size();) {
        if (path.isEmpty() || m_pending[i].path == path) now.append(m_pending.takeAt(i));
        else ++i;
    }
    for (const Pending& pending : now) {
        // The QPointer turns null when the asking object is deleted; its callback is then dropped
        // uncalled.
        if (!pending.context) continue;
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(int(qHash(pending.path) % 360), 160, 220));
        pending.done(withImage ? ThumbnailCache::Result(image) : std::nullopt);
    }
}

double localDay(int year, int month, int day) {
    return double(QDate(year, month, day).startOfDay().toSecsSinceEpoch());
}

QList<CardkeepSourceFile> cardFiles(CardkeepFileCategory category, int count, double firstDay, int perDay) {
    QList<CardkeepSourceFile> files;
    const bool video = category == CardkeepFileCategory::video;
    for (int i = 1; i <= count; ++i) {
        CardkeepSourceFile file;
        file.id = QUuid::createUuid();
        file.fileExtension = video ? "MP4" : "ARW";
        file.fileName = QStringLiteral("%1%2.%3").arg(video ? "C" : "DSC").arg(i, 4, 10, QLatin1Char('0')).arg(file.fileExtension);
        file.relativePath = "/media/editor/A7S/DCIM/" + file.fileName;
        file.category = category;
        // Adding i keeps the sizes within one call distinct: video file 3 has 180,000,003 bytes.
        file.fileSize = 1'000'000LL * (video ? 180 : 25) + i;
        if (firstDay > 0) {
            // Files are dealt out perDay at a time, or all to the first day when perDay is 0. With
            // perDay 4, file 5 gets day (5 - 1) / 4 = 1, the second one, at 9 hours and 5 minutes
            // past its start.
            const int day = perDay > 0 ? (i - 1) / perDay : 0;
            file.creationDate = firstDay + day * 86400.0 + 9 * 3600 + i * 60;
        }
        files.append(file);
    }
    return files;
}

CardkeepShootDay shootDay(int number, std::optional<double> date) {
    return {QUuid::createUuid(), number, date, std::nullopt};
}

std::unique_ptr<CardkeepCategoryBinEditor> CardkeepBinEditorFixture::editor(CardkeepFileCategory category,
                                                                            const QList<CardkeepSourceFile>& files,
                                                                            QList<CardkeepShootDay> days, bool multiDay) {
    auto view = std::make_unique<CardkeepCategoryBinEditor>(category, config, thumbnails.request(), &coordinator);
    view->setAnimationMs(0);  // bins and the batch bar come and go at once; a test may turn it back on
    view->setInputs({files, days, multiDay, true});
    QObject::connect(view.get(), &CardkeepCategoryBinEditor::cardConfigChanged, [this] { ++changes; });
    view->resize(560, 700);
    return view;
}

}  // namespace kestrune::test
