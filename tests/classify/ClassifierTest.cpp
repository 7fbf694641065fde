/*
 * Runs a Classifier with stub detection, heuristic and language model, and checks which of them it
 * asks and what ends up in the DownloadItem. The stubs answer later from the event loop, so a test
 * has to run the loop, through the fixture's classify() or waitFor(), before it can look at an
 * item. The fixture shares its stubs with the classifier and can read their counters afterwards.
 * The model stub comes from a factory instead, so the settings, its answer and its delay must be
 * set before the strategy is made.
 */
#include "ClassifyFixture.h"

#include "classify/Classifier.h"
#include "platform/MainThread.h"
#include "support/MemorySettings.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

class StubDetection : public SourceDetection {
public:
    void detectWithScraping(const QString& path, const std::optional<DownloadMetadata>&, bool enableScraping,
                            QObject* receiver, Completion completion) override {
        ++calls;
        scraping = enableScraping;
        // The result is copied into the closure, so neither a later change of `result` nor the end
        // of the stub can affect an answer under way.
        postToMainThread(receiver, [completion, result = result] { completion(result); });
    }
    SourceDetectionResult result;
    int calls = 0;
    // Empty until the first call, so a comparison with true or false also fails when detection was
    // not asked.
    std::optional<bool> scraping;
};

class StubModel : public DetailedClassificationStrategy {
public:
    void classifyWithDetails(const QString& path, const std::optional<QString>& uti,
                             const std::optional<DownloadMetadata>&, const std::optional<QString>& originUrl,
                             QObject* receiver, DetailsCompletion completion) override {
        ++calls;
        lastUti = uti;
        lastOrigin = originUrl;
        // Even a delay of 0 fires from the event loop and not inside this call. The receiver is
        // the timer's context, so nothing runs once it is destroyed, and the answer is copied
        // because the stub may be gone by then.
        QTimer::singleShot(delayMs, receiver, [completion, answer = answer] { completion(answer); });
    }
    ClassificationDetails answer;
    int delayMs = 0;
    int calls = 0;
    std::optional<QString> lastUti;
    std::optional<QString> lastOrigin;
};

class StubHeuristic : public ClassificationStrategy {
public:
    void classify(const QString& path, const std::optional<QString>& uti, const std::optional<DownloadMetadata>& metadata,
                  const std::optional<QString>& originUrl, QObject* receiver, Completion completion) override {
        ++calls;
        lastPath = path;
        lastUti = uti;
        lastHadMetadata = metadata.has_value();
        lastOrigin = originUrl;
        postToMainThread(receiver, [completion, type = type] { completion(type); });
    }
    AssetType type = AssetType::unknown;
    int calls = 0;
    QString lastPath;
    std::optional<QString> lastUti;
    bool lastHadMetadata = false;
    std::optional<QString> lastOrigin;
};

using Text = std::optional<QString>;

class ClassifierTest : public ::testing::Test {
protected:
    ClassifierTest() {
        settings = std::make_shared<MemorySettings>();
        detection = std::make_shared<StubDetection>();
        heuristic = std::make_shared<StubHeuristic>();
    }

    std::unique_ptr<Classifier> makeClassifier() {
        Classifier::Parts parts;
        parts.settings = settings;
        parts.sourceDetection = detection;
        parts.classificationStrategy = heuristic;
        // The answer and the delay are copied when the factory runs, so later changes to
        // modelAnswer or modelDelayMs do not reach a model already made.
        parts.makeLanguageModelStrategy = [this] {
            ++modelsMade;
            model = std::make_shared<StubModel>();
            model->answer = modelAnswer;
            model->delayMs = modelDelayMs;
            // The fixture keeps its own reference beside the one returned, so a test that waits
            // for the model's release must reset `model` too.
            return model;
        };
        return std::make_unique<Classifier>(parts);
    }

    // Changes just the stored settings. An existing classifier takes up a new `claude` value when
    // updateStrategy() is called.
    void configure(bool claude, bool genreMood, bool scraping = true) {
        settings->update([&](Config& c) {
            c.useClaudeClassification = claude;
            c.useGenreMoodDetection = genreMood;
            c.useWebScraping = scraping;
        });
    }

    // Runs the event loop until the answer arrives. After 20 seconds without one the item is
    // returned empty, which callers catch with ASSERT_TRUE(item).
    std::optional<DownloadItem> classify(Classifier& classifier, const QString& path,
                                         const std::optional<QString>& origin = std::nullopt) {
        QObject receiver;
        std::optional<DownloadItem> item;
        classifier.classify(path, origin, &receiver, [&item](DownloadItem answer) { item = std::move(answer); });
        waitFor([&] { return item.has_value(); }, 20000);
        return item;
    }

    // The content is 16 bytes long, which is the size CascadeTable expects.
    QString file(const QString& name) { return writeFile(home.downloads() + "/" + name, "not really media"); }

    TempHome home;
    std::shared_ptr<MemorySettings> settings;
    std::shared_ptr<StubDetection> detection;
    std::shared_ptr<StubHeuristic> heuristic;
    std::shared_ptr<StubModel> model;
    ClassificationDetails modelAnswer;
    int modelDelayMs = 0;
    int modelsMade = 0;
};

}  // namespace

// The order is detection, rules, model, heuristic, and each step is asked only for what the
// earlier ones left open. In the row with scraped Funk and a model answer of Rock, Dark and Hits,
// the rules have settled on music, so the model's sfx is ignored; Funk stays, while Dark and Hits
// fill the empty fields. For bundle.zip the rules give no type, so the model's type counts, and if
// that is unknown the heuristic's does.
TEST_F(ClassifierTest, CascadeTable) {
    struct Row {
        const char* name;
        QString file;
        bool claude;
        bool genreMood;
        SourceDetectionResult detection;
        ClassificationDetails model;
        AssetType heuristic;
        AssetType type;
        Text genre;
        Text mood;
        Text category;
        int modelCalls;
        int heuristicCalls;
    };
    const auto detected = [](std::optional<AssetType> type, DetectionConfidence confidence, Text genre = {},
                             Text mood = {}, Text category = {}) {
        SourceDetectionResult r;
        r.source = DetectedSource::epidemicSound;
        r.assetType = type;
        r.confidence = confidence;
        r.scrapedGenre = genre;
        r.scrapedMood = mood;
        r.sfxCategory = category;
        return r;
    };
    const auto answer = [](AssetType type, Text genre = {}, Text mood = {}, Text category = {}) {
        return ClassificationDetails{type, genre, mood, category};
    };
    using A = AssetType;
    using C = DetectionConfidence;
    const SourceDetectionResult nothing;
    // "jazz calm.mp3": medium music by the rules; the name guesses Jazz and Relaxing.
    const QList<Row> rows = {
        {"high detection is final", "jazz calm.mp3", true, true, detected(A::sfx, C::high, {}, {}, "Whooshes"),
         answer(A::vo), A::vo, A::sfx, {}, {}, "Whooshes", 0, 0},
        {"medium detection goes on to the rules", "logo.png", true, true, detected(A::sfx, C::medium), answer(A::vo),
         A::vo, A::graphic, {}, {}, {}, 0, 0},
        {"high rules are final", "logo.png", true, true, nothing, answer(A::vo), A::vo, A::graphic, {}, {}, {}, 0, 0},
        {"medium rules, model off: name guess", "jazz calm.mp3", false, true, nothing, answer(A::vo), A::vo, A::music,
         "Jazz", "Relaxing", {}, 0, 0},
        {"medium rules ask the model only for missing texts", "jazz calm.mp3", true, true,
         detected(std::nullopt, C::low, "Funk"), answer(A::sfx, "Rock", "Dark", "Hits"), A::vo, A::music, "Funk",
         "Dark", "Hits", 1, 0},
        {"medium rules with genre and mood known", "jazz calm.mp3", true, true,
         detected(std::nullopt, C::low, "Funk", "Happy"), answer(A::sfx, "Rock", "Dark"), A::vo, A::music, "Funk",
         "Happy", {}, 0, 0},
        {"genre and mood detection off: no model, no guess", "jazz calm.mp3", true, false,
         detected(std::nullopt, C::low, "Funk", "Happy"), answer(A::sfx, "Rock", "Dark"), A::vo, A::music, {}, {}, {},
         0, 0},
        {"unknown type goes to the model", "bundle.zip", true, true, nothing, answer(A::motionGraphic, {}, {}, "UI"),
         A::vo, A::motionGraphic, {}, {}, "UI", 1, 0},
        {"model unknown: heuristic, texts kept", "bundle.zip", true, true, nothing, answer(A::unknown, {}, "Calm"),
         A::stockFootage, A::stockFootage, {}, "Calm", {}, 1, 1},
        {"model off: heuristic", "bundle.zip", false, true, nothing, answer(A::music), A::graphic, A::graphic, {}, {},
         {}, 0, 1},
        {"genre and mood detection off: the model still fills", "bundle.zip", true, false,
         detected(std::nullopt, C::low, "Funk"), answer(A::music, "Pop", "Happy"), A::vo, A::music, "Pop", "Happy", {},
         1, 0},
        {"music with a scraped mood guesses only the genre", "jazz calm.zip", true, true,
         detected(std::nullopt, C::low, {}, "Sad"), answer(A::music), A::vo, A::music, "Jazz", "Sad", {}, 1, 0},
        {"other types keep scraped texts unguessed", "qwerty.mov", false, true,
         detected(std::nullopt, C::low, "Jazz", "Calm"), answer(A::music), A::vo, A::stockFootage, "Jazz", "Calm", {},
         0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        configure(row.claude, row.genreMood);
        detection->result = row.detection;
        modelAnswer = row.model;
        heuristic->type = row.heuristic;
        heuristic->calls = 0;
        auto classifier = makeClassifier();
        const QString path = file(row.file);

        const auto item = classify(*classifier, path, QString("https://example.com/dl"));

        ASSERT_TRUE(item);
        EXPECT_EQ(item->predictedType, row.type);
        EXPECT_EQ(item->originalPrediction, row.type);
        EXPECT_EQ(item->predictedGenre, row.genre);
        EXPECT_EQ(item->predictedMood, row.mood);
        EXPECT_EQ(item->predictedSfxCategory, row.category);
        EXPECT_EQ(model ? model->calls : 0, row.modelCalls);
        EXPECT_EQ(heuristic->calls, row.heuristicCalls);
        EXPECT_EQ(item->detectedSource, row.detection.source);
        EXPECT_EQ(item->status, ItemStatus::queued);
        EXPECT_EQ(item->path, path);
        EXPECT_EQ(item->originUrl, QString("https://example.com/dl"));
        EXPECT_EQ(item->size, 16);
        // Web scraping is switched on in every row, so the value passed to detection follows the
        // genre and mood switch here.
        EXPECT_EQ(detection->scraping, row.genreMood);
        if (row.modelCalls > 0) EXPECT_EQ(model->lastOrigin, QString("https://example.com/dl"));
        // Without this, a row with the model off would read an old counter: "model off: heuristic"
        // expects 0 but would see the 1 left by the row before it.
        model.reset();
    }
}

TEST_F(ClassifierTest, TypeIdentifierComesFromTheExtensionAndFeedsTheMetadata) {
    configure(true, true, false);
    auto classifier = makeClassifier();
    const QString wav = makeWav(home.downloads() + "/qwerty.wav", 3);
    ASSERT_FALSE(wav.isEmpty());

    const auto item = classify(*classifier, wav);
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->uti);
    EXPECT_TRUE(item->uti->startsWith("audio/")) << item->uti->toStdString();
    ASSERT_TRUE(item->metadata);
    EXPECT_EQ(item->metadata->duration, 3);
    // A short sound is a medium-confidence sound effect by the rules; the model fills the texts.
    EXPECT_EQ(item->predictedType, AssetType::sfx);
    // Scraping is off although genre and mood detection is on. Together with CascadeTable this
    // shows that both switches are needed.
    EXPECT_EQ(detection->scraping, false);

    heuristic->calls = 0;
    const auto unknown = classify(*classifier, file("data.qwertyext"));
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->uti);
    EXPECT_FALSE(unknown->metadata);
    EXPECT_EQ(heuristic->calls, 1);
    EXPECT_FALSE(heuristic->lastUti);
}

// A path that does not exist ends the work early. An item still arrives, with type unknown and
// size 0, but neither detection nor the heuristic is called, and even the origin passed in is left
// out, unlike for folders.
TEST_F(ClassifierTest, MissingPathIsUnknownWithoutDetection) {
    auto classifier = makeClassifier();
    const auto item = classify(*classifier, home.downloads() + "/gone.wav", QString("https://example.com/x"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->predictedType, AssetType::unknown);
    EXPECT_EQ(item->size, 0);
    EXPECT_FALSE(item->originUrl);
    EXPECT_FALSE(item->originalPrediction);
    EXPECT_FALSE(item->detectedSource);
    EXPECT_EQ(item->status, ItemStatus::queued);
    EXPECT_EQ(detection->calls, 0);
    EXPECT_EQ(heuristic->calls, 0);
}

// Folders skip source detection. Two different stem kinds make music even beside an image, as bass
// and drums do with cover.jpg, and "stem" matches in either case. Otherwise a folder is music when
// it holds audio and no visible image or video; subfolders count, while hidden entries and
// notes.txt do not. What is left, including an empty folder, goes to the heuristic.
TEST_F(ClassifierTest, FoldersByStemsAndAudioElseTheDefaultStrategy) {
    struct Row {
        const char* name;
        QStringList files;
        AssetType type;
        bool heuristicAsked;
    };
    const QList<Row> rows = {
        {"two stem kinds", {"Song stem bass.wav", "Song STEM drums.wav", "cover.jpg"}, AssetType::music, false},
        {"one stem kind and an image", {"Song stem vocals.wav", "cover.jpg"}, AssetType::graphic, true},
        {"audio only, in a subfolder too", {"a.mp3", "sub/b.flac", "notes.txt"}, AssetType::music, false},
        {"audio and a hidden image", {"a.wav", ".cover.jpg", ".hidden/clip.mp4"}, AssetType::music, false},
        {"audio and video", {"a.wav", "b.mov"}, AssetType::graphic, true},
        {"empty", {}, AssetType::graphic, true},
    };
    auto classifier = makeClassifier();
    // The heuristic says graphic and the folder rules say music, so the type alone tells which of
    // them decided.
    heuristic->type = AssetType::graphic;
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString folder = home.downloads() + QString("/pack%1").arg(++n);
        // Needed for the empty row, which writes no file but must still have an existing folder,
        // or it would count as a path that is not there.
        QDir().mkpath(folder);
        for (const QString& name : row.files) writeFile(folder + "/" + name, "1234");
        heuristic->calls = 0;
        detection->calls = 0;

        const auto item = classify(*classifier, folder, QString("https://epidemicsound.com/x"));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->predictedType, row.type);
        EXPECT_EQ(item->detectedSource, DetectedSource::unknown);
        EXPECT_FALSE(item->uti);
        EXPECT_FALSE(item->metadata);
        EXPECT_EQ(item->originUrl, QString("https://epidemicsound.com/x"));
        EXPECT_EQ(detection->calls, 0);
        EXPECT_EQ(heuristic->calls, row.heuristicAsked ? 1 : 0);
        if (row.heuristicAsked) {
            EXPECT_EQ(heuristic->lastPath, folder);
            EXPECT_FALSE(heuristic->lastUti);
            EXPECT_FALSE(heuristic->lastHadMetadata);
            EXPECT_EQ(heuristic->lastOrigin, QString("https://epidemicsound.com/x"));
        }
    }
}

// hasLanguageModelStrategy() follows the settings as they were at construction or at the last
// updateStrategy() call, not the moment they change.
TEST_F(ClassifierTest, UpdateStrategyFollowsTheSwitch) {
    configure(false, true);
    auto classifier = makeClassifier();
    EXPECT_FALSE(classifier->hasLanguageModelStrategy());
    configure(true, true);
    classifier->updateStrategy();
    EXPECT_TRUE(classifier->hasLanguageModelStrategy());
    // Applying an unchanged setting keeps the model that is there, so the factory has still run
    // once.
    classifier->updateStrategy();
    EXPECT_EQ(modelsMade, 1);
    configure(false, true);
    classifier->updateStrategy();
    EXPECT_FALSE(classifier->hasLanguageModelStrategy());

    // Switched on in the settings but not yet applied: the model is not usable.
    configure(true, true);
    heuristic->type = AssetType::graphic;
    const auto item = classify(*classifier, file("bundle.zip"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->predictedType, AssetType::graphic);
}

TEST_F(ClassifierTest, StrategyDroppedWhileAskedStillAnswers) {
    configure(true, true);
    modelAnswer = {AssetType::vo, {}, {}, {}};
    modelDelayMs = 200;
    auto classifier = makeClassifier();
    std::weak_ptr<StubModel> asked = model;

    QObject receiver;
    std::optional<DownloadItem> item;
    classifier->classify(file("bundle.zip"), std::nullopt, &receiver, [&item](DownloadItem answer) { item = answer; });
    // The model has to be asked before it is dropped; otherwise the classifier would find no model
    // and turn to the heuristic.
    ASSERT_TRUE(waitFor([&] { return model->calls == 1; }));
    configure(false, true);
    classifier->updateStrategy();
    // The fixture's own reference would keep `asked` from expiring.
    model.reset();
    EXPECT_FALSE(classifier->hasLanguageModelStrategy());

    ASSERT_TRUE(waitFor([&] { return item.has_value(); }));
    EXPECT_EQ(item->predictedType, AssetType::vo);
    EXPECT_TRUE(waitFor([&] { return asked.expired(); }));
}

TEST_F(ClassifierTest, NothingArrivesAfterTheClassifierOrReceiverIsGone) {
    configure(true, true);
    modelDelayMs = 100;
    // Lives outside both blocks, so a late callback would still write to a valid variable and show
    // in the check at the end.
    bool called = false;
    {
        auto classifier = makeClassifier();
        QObject receiver;
        classifier->classify(file("bundle.zip"), std::nullopt, &receiver, [&called](DownloadItem) { called = true; });
        // The answer is now 100 ms away. Leaving the block destroys the receiver and then the
        // classifier, in reverse order of declaration.
        ASSERT_TRUE(waitFor([&] { return model->calls == 1; }));
    }
    {
        auto classifier = makeClassifier();
        auto receiver = std::make_unique<QObject>();
        classifier->classify(file("bundle.zip"), std::nullopt, receiver.get(), [&called](DownloadItem) { called = true; });
        ASSERT_TRUE(waitFor([&] { return model->calls == 1; }));
        receiver.reset();
        QObject probe;
        bool later = false;
        // A late callback can run only while the event loop does, so the loop is kept going for
        // 300 ms, past the 100 ms delay of either model.
        QTimer::singleShot(300, &probe, [&later] { later = true; });
        waitFor([&] { return later; });
    }
    EXPECT_FALSE(called);
}
