#pragma once

#include "FakePreviewPanel.h"

#include "cardkeep/CardkeepCardConfig.h"
#include "ui/cardkeep/CardkeepCategoryBinEditor.h"

#include <QImage>
#include <QSet>

#include <memory>

namespace kestrune::test {

// A card thumbnail cache that answers on request: every request is counted and kept until the
// test answers it, or answered at once with a 320 x 320 image when `answerAtOnce` is set.
class FakeCardThumbnails {
public:
    CardkeepTileImages::Request request();
    // Answers the kept requests of `path` (all when empty) with an image, or with nothing.
    void answer(const QString& path = {}, bool withImage = true);

    bool answerAtOnce = false;
    QStringList requested;  // in order, one entry per request

private:
    struct Pending {
        QString path;
        QPointer<QObject> context;
        ThumbnailCache::Callback done;
    };
    QList<Pending> m_pending;
};

// Card files for the editors: names C0001.MP4 ... (video) or DSC0001.ARW ... (photo), 1 MB each,
// made an hour apart from `firstDay` (seconds since 1970, local midnight) on.
QList<CardkeepSourceFile> cardFiles(CardkeepFileCategory category, int count, double firstDay = 0, int perDay = 0);
CardkeepShootDay shootDay(int number, std::optional<double> date);
// Local midnight of a calendar day, in seconds since 1970.
double localDay(int year, int month, int day);

class CardkeepBinEditorFixture {
protected:
    std::unique_ptr<CardkeepCategoryBinEditor> editor(CardkeepFileCategory category, const QList<CardkeepSourceFile>& files,
                                                      QList<CardkeepShootDay> days = {}, bool multiDay = false);

    CardkeepCardConfig config;
    FakeCardThumbnails thumbnails;
    FakePreviewPanel panel;
    CardkeepQuickLookCoordinator coordinator{[this] { return static_cast<PreviewPanel*>(&panel); }};
    int changes = 0;
};

}  // namespace kestrune::test
