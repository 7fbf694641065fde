/*
 * Turns a path and its origin URL into a queued DownloadItem with a predicted type. classify()
 * reads the disk on a pool thread, then goes on with the main thread: folders get their type from
 * their contents or the heuristic strategy, while files pass through metadata, source detection,
 * decideType() and finishFile(). One shared Job carries the findings from step to step, and steps
 * test its receiver so that work stops once nobody waits for the answer. Settings come from an
 * optional source, and updateStrategy() must run after they change for the language model to be
 * made or dropped.
 */
#include "classify/Classifier.h"

#include "classify/ClaudeClassificationStrategy.h"
#include "classify/DirectClassifier.h"
#include "classify/GenreMoodGuess.h"
#include "classify/HeuristicClassificationStrategy.h"
#include "classify/MetadataExtractor.h"
#include "classify/NameText.h"
#include "core/FileSizes.h"
#include "platform/FileSystem.h"
#include "platform/MainThread.h"
#include "platform/MimeTypes.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

namespace kestrune {

namespace {

// These are matched exactly against the extension of the folded name, so spellings such as "tiff"
// and "tif" each need an entry.
const QStringList kFolderAudio = {"wav", "aiff", "mp3", "m4a", "aac", "flac", "ogg"};
const QStringList kFolderVideo = {"mp4", "mov", "avi", "mxf", "mkv", "webm", "m4v"};
const QStringList kFolderImage = {"png", "jpg", "jpeg", "svg", "psd", "gif", "webp", "tiff", "tif"};

// A static inside the function is built on first use, so callers don't depend on the order in
// which globals are initialised. It holds null until a source is set.
std::shared_ptr<SettingsSource>& sharedSettingsSource() {
    static std::shared_ptr<SettingsSource> source;
    return source;
}

// A folder of stems (two kinds at least) or of audio alone is music; anything else is left to the
// default strategy (nothing here).
std::optional<AssetType> folderRuleType(const QString& path) {
    bool hasStems = false;
    QSet<QString> stemKinds;
    int audio = 0, video = 0, image = 0;
    FileSystem::walk(path, [&](const WalkEntry& entry) {
        if (entry.kind != FileKind::regular) return true;
        const QString name = NameText::fold(entry.name);
        const QString extension = NameText::extension(name);
        // Kinds count only in names that also contain "stem", whatever the extension. One name can
        // add several: "drum and bass stem.wav" gives two and meets the stem rule alone.
        if (name.contains(QLatin1String("stem"))) {
            hasStems = true;
            if (name.contains(QLatin1String("bass"))) stemKinds.insert(QStringLiteral("bass"));
            if (name.contains(QLatin1String("drum"))) stemKinds.insert(QStringLiteral("drums"));
            if (name.contains(QLatin1String("instrument"))) stemKinds.insert(QStringLiteral("instruments"));
            if (name.contains(QLatin1String("melody"))) stemKinds.insert(QStringLiteral("melody"));
            if (name.contains(QLatin1String("vocal"))) stemKinds.insert(QStringLiteral("vocals"));
        }
        // Other extensions are not counted, so ten wav files beside a text file are still audio
        // alone.
        if (kFolderAudio.contains(extension)) ++audio;
        else if (kFolderVideo.contains(extension)) ++video;
        else if (kFolderImage.contains(extension)) ++image;
        return true;
    });
    // Tested before the media counts so that artwork doesn't spoil a stem folder: a bass stem, a
    // vocal stem and a png give two kinds, hence music. With the bass stem and the png only, both
    // rules fail. An empty folder also stays undecided.
    if (hasStems && stemKinds.size() >= 2) return AssetType::music;
    if (audio > 0 && video == 0 && image == 0) return AssetType::music;
    return std::nullopt;
}

// Each call makes a new id, so classifying one path twice gives two distinct items. The creation
// time is that of the result, not of the request.
DownloadItem newItem(const QString& path) {
    DownloadItem item;
    item.id = newUuid();
    item.path = path;
    item.createdAt = now();
    item.status = ItemStatus::queued;
    return item;
}

// The first value found wins, so the order of the calls sets the precedence: scraped, then the
// model's, then the file name guess.
void fillAbsent(std::optional<QString>& candidate, const std::optional<QString>& value) {
    if (!candidate) candidate = value;
}

}  // namespace

// Filled on the pool thread and copied to the main thread. The defaults describe a missing path;
// the last two fields have a meaning for folders only.
struct Classifier::PathFacts {
    bool exists = false;
    bool isFolder = false;
    std::int64_t size = 0;
    bool enumerable = false;
    std::optional<AssetType> folderType;
};

// The callbacks hold it by shared pointer, so it lives until the last of them is gone.
struct Classifier::Job {
    QString path;
    std::optional<QString> originUrl;
    QPointer<QObject> receiver;
    Completion done;

    std::int64_t size = 0;
    std::optional<QString> uti;
    std::optional<DownloadMetadata> metadata;
    // One snapshot serves the whole decision, so a settings change midway cannot mix two sets of
    // rules. It is null until the metadata has arrived, and stays null for folders.
    std::shared_ptr<const Config> settings;
    SourceDetectionResult detection;
    std::optional<QString> genre;
    std::optional<QString> mood;
    std::optional<QString> sfxCategory;

    void deliver(DownloadItem item) const {
        if (receiver) done(std::move(item));
    }
};

// Parts left empty get defaults, except the settings, whose absence settings() handles. The direct
// classifier is a plain pointer and not owned, so one passed in must outlive this object.
// updateStrategy() comes last because it needs the settings and the factory in place.
Classifier::Classifier(Parts parts)
    : m_settings(std::move(parts.settings)),
      m_sourceDetection(parts.sourceDetection ? std::move(parts.sourceDetection)
                                              : std::make_shared<NoSourceDetection>()),
      m_classificationStrategy(parts.classificationStrategy
                                   ? std::move(parts.classificationStrategy)
                                   : std::make_shared<HeuristicClassificationStrategy>()),
      m_makeLanguageModelStrategy(parts.makeLanguageModelStrategy
                                      ? std::move(parts.makeLanguageModelStrategy)
                                      : [] { return std::make_shared<ClaudeClassificationStrategy>(); }),
      m_directClassifier(parts.directClassifier ? parts.directClassifier : &DirectClassifier::shared()) {
    updateStrategy();
}

Classifier::Classifier() : Classifier(Parts()) {}

Classifier& Classifier::shared() {
    static Classifier classifier([] {
        Parts parts;
        parts.settings = sharedSettingsSource();
        return parts;
    }());
    return classifier;
}

// Must be called before the first shared(): that call copies the source into the classifier, and a
// later change here does not reach it.
void Classifier::setSharedSettingsSource(std::shared_ptr<SettingsSource> settings) {
    sharedSettingsSource() = std::move(settings);
}

// Null puts back the strategy without detection, so classifyFile() can use the member unchecked.
void Classifier::setSourceDetection(std::shared_ptr<SourceDetection> detection) {
    m_sourceDetection = detection ? std::move(detection) : std::make_shared<NoSourceDetection>();
}

std::shared_ptr<const Config> Classifier::settings() const {
    if (m_settings) return m_settings->snapshot();
    return std::make_shared<const Config>(Config::defaultValue());
}

// A model that already exists is kept while the setting stays on; the factory runs only when there
// is none.
void Classifier::updateStrategy() {
    if (!settings()->useClaudeClassification)
        m_languageModelStrategy.reset();
    else if (!m_languageModelStrategy)
        m_languageModelStrategy = m_makeLanguageModelStrategy();
}

Classifier::PathFacts Classifier::inspect(const QString& path) {
    PathFacts facts;
    const QFileInfo info(path);
    const FileStatus status = FileSystem::status(path);  // a link is not followed
    facts.exists = status.kind != FileKind::missing;
    if (!facts.exists) return facts;
    facts.isFolder = status.kind == FileKind::directory;
    // A size that cannot be read is reported as 0, the same as an empty file.
    facts.size = fileSize(path).value_or(0);
    if (facts.isFolder) {
        // Listing a folder takes read permission and reaching its entries takes execute
        // permission. Without both, the rules would judge a partial view.
        facts.enumerable = info.isReadable() && info.isExecutable();
        if (facts.enumerable) facts.folderType = folderRuleType(path);
    }
    return facts;
}

// Returns before any result is ready. A null receiver fails the later tests, so its completion
// never runs.
void Classifier::classify(const QString& path, const std::optional<QString>& originUrl, QObject* receiver,
                          Completion completion) {
    auto job = std::make_shared<Job>();
    job->path = path;
    job->originUrl = originUrl;
    job->receiver = receiver;
    job->done = std::move(completion);

    // Sizes and folder walks touch the disk: off the main thread.
    const QPointer<QObject> self(this);
    QThreadPool::globalInstance()->start([this, self, job] {
        const PathFacts facts = inspect(job->path);
        postToMainThread(self, [this, job, facts] {
            if (!job->receiver) return;
            if (!facts.exists) {
                // Gone before it could be looked at: no origin, no detection.
                job->deliver(newItem(job->path));
                return;
            }
            job->size = facts.size;
            if (!facts.isFolder) {
                classifyFile(job);
                return;
            }
            // Folders bypass finishFile(), which needs the settings snapshot they never take. The
            // lambda holds the job itself because the heuristic may call it after this function
            // has returned.
            const auto folderItem = [job](AssetType type) {
                DownloadItem item = newItem(job->path);
                item.size = job->size;
                item.originUrl = job->originUrl;
                item.predictedType = type;
                item.originalPrediction = type;
                item.detectedSource = DetectedSource::unknown;
                job->deliver(std::move(item));
            };
            // Must be tested first: an unreadable folder also has no folderType and would
            // otherwise go to the heuristic as merely undecided.
            if (!facts.enumerable)
                folderItem(AssetType::unknown);
            else if (facts.folderType)
                folderItem(*facts.folderType);
            else
                askHeuristic(job, job->path, std::nullopt, std::nullopt, folderItem);
        });
    });
}

void Classifier::classifyFile(const std::shared_ptr<Job>& job) {
    job->uti = MimeTypes::nameForFile(job->path);
    MetadataExtractor::extractMetadata(job->path, job->uti, this, [this, job](std::optional<DownloadMetadata> metadata) {
        if (!job->receiver) return;
        job->metadata = std::move(metadata);
        job->settings = settings();
        // Without genre and mood detection the scraped texts would be dropped below, so web
        // scraping alone does not turn this on.
        const bool enableScraping = job->settings->useWebScraping && job->settings->useGenreMoodDetection;
        m_sourceDetection->detectWithScraping(
            job->path, job->metadata, enableScraping, this, [this, job](SourceDetectionResult detection) {
                if (!job->receiver) return;
                job->detection = std::move(detection);
                if (job->settings->useGenreMoodDetection) {
                    job->genre = job->detection.scrapedGenre;
                    job->mood = job->detection.scrapedMood;
                    job->sfxCategory = job->detection.sfxCategory;
                }
                decideType(job);
            });
    });
}

// Takes the first answer in this order: a source detected with high confidence, rules above low
// confidence, the model, the heuristic. A weaker source detection does not set the type, but its
// source still reaches the item.
void Classifier::decideType(const std::shared_ptr<Job>& job) {
    const SourceDetectionResult& detection = job->detection;
    if (detection.assetType && detection.confidence == DetectionConfidence::high) {
        finishFile(job, *detection.assetType, true);
        return;
    }

    const Config& settings = *job->settings;
    const auto rules = m_directClassifier->classify(NameText::fileName(job->path), job->metadata, job->originUrl);
    // Read now, not when the classification began: a strategy made or dropped meanwhile counts.
    const std::shared_ptr<DetailedClassificationStrategy> model =
        settings.useClaudeClassification ? m_languageModelStrategy : nullptr;
    const auto fillFromModel = [job](const ClassificationDetails& details) {
        fillAbsent(job->genre, details.genre);
        fillAbsent(job->mood, details.mood);
        fillAbsent(job->sfxCategory, details.sfxCategory);
    };

    // A low-confidence type is discarded, not kept as a fallback: if the model and the heuristic
    // both answer unknown, the item is unknown.
    if (rules.assetType && rules.confidence != DetectionConfidence::low) {
        const AssetType type = *rules.assetType;
        if (rules.confidence == DetectionConfidence::high || !model) {
            finishFile(job, type, true);
        } else if (!settings.useGenreMoodDetection) {
            finishFile(job, type, false);
        } else if (job->genre && job->mood) {
            // Both texts are known, so the model is not asked. With a genre but no mood it is, and
            // only the gaps are filled.
            finishFile(job, type, true);
        } else {
            // Only the texts are wanted; the rules' type stands.
            model->classifyWithDetails(job->path, job->uti, job->metadata, job->originUrl, this,
                                       [this, job, type, fillFromModel, model](ClassificationDetails details) {
                                           fillFromModel(details);
                                           finishFile(job, type, true);
                                       });
        }
        return;
    }

    const auto heuristic = [this, job] {
        askHeuristic(job, job->path, job->uti, job->metadata,
                     [this, job](AssetType type) { finishFile(job, type, true); });
    };
    if (!model) {
        heuristic();
        return;
    }
    // The callback holds the model too, so it survives updateStrategy() dropping it before the
    // answer comes.
    model->classifyWithDetails(job->path, job->uti, job->metadata, job->originUrl, this,
                               [this, job, fillFromModel, heuristic, model](ClassificationDetails details) {
                                   // The texts are kept even when the type is unknown. If the
                                   // model gives only a genre and the heuristic then says music,
                                   // finishFile() keeps that genre and guesses at most the mood.
                                   fillFromModel(details);
                                   if (details.assetType != AssetType::unknown)
                                       finishFile(job, details.assetType, true);
                                   else
                                       heuristic();
                               });
}

// The receiver is tested before asking and again on the answer, since it may be destroyed in
// between; `then` is not called in that case.
void Classifier::askHeuristic(const std::shared_ptr<Job>& job, const QString& path, const std::optional<QString>& uti,
                              const std::optional<DownloadMetadata>& metadata, std::function<void(AssetType)> then) {
    if (!job->receiver) return;
    // Held for the call, so a strategy in flight outlives any change of the classifier.
    const std::shared_ptr<ClassificationStrategy> strategy = m_classificationStrategy;
    strategy->classify(path, uti, metadata, job->originUrl, this,
                       [strategy, job, then = std::move(then)](AssetType type) {
                           if (job->receiver) then(type);
                       });
}

void Classifier::finishFile(const std::shared_ptr<Job>& job, AssetType type, bool genreStage) {
    if (!job->receiver) return;
    // The file name guess is the last resort and for music only. Other types keep whatever texts
    // they already have.
    if (genreStage && job->settings->useGenreMoodDetection && type == AssetType::music && (!job->genre || !job->mood)) {
        const GenreMoodGuess guess = guessGenreMoodFromFilename(NameText::fileName(job->path));
        fillAbsent(job->genre, guess.genre);
        fillAbsent(job->mood, guess.mood);
    }
    DownloadItem item = newItem(job->path);
    item.uti = job->uti;
    item.size = job->size;
    item.originUrl = job->originUrl;
    item.metadata = job->metadata;
    item.predictedType = type;
    item.originalPrediction = type;
    item.detectedSource = job->detection.source;
    item.predictedGenre = job->genre;
    item.predictedMood = job->mood;
    item.predictedSfxCategory = job->sfxCategory;
    job->deliver(std::move(item));
}

}  // namespace kestrune
