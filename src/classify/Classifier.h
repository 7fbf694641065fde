#pragma once

#include "classify/ClassificationStrategy.h"
#include "classify/DetailedClassificationStrategy.h"
#include "classify/SourceDetection.h"
#include "core/DownloadItem.h"
#include "core/SettingsSource.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

class DirectClassifier;

// Decides what a download is and gathers what the queue needs to show and place it. The type
// comes from a fixed cascade: the intake's source detection (final when sure), the rules (final
// when sure; a medium answer keeps its type), then the language model when it is switched on, and
// the heuristic strategy when the model is off or undecided. Genre and mood come from the source
// detection, then the model, then, for music, a guess from the file name.
//
// Lives on the main thread; disk walks and metadata reading run on worker threads, and the network
// is never waited on. Each classification takes one copy of the settings before its source
// detection and uses it to the end.
class Classifier : public QObject {
public:
    using Completion = std::function<void(DownloadItem)>;
    using LanguageModelFactory = std::function<std::shared_ptr<DetailedClassificationStrategy>()>;

    struct Parts {
        std::shared_ptr<SettingsSource> settings;                       // null: the default settings
        std::shared_ptr<SourceDetection> sourceDetection;               // null: finds nothing
        std::shared_ptr<ClassificationStrategy> classificationStrategy;  // null: the heuristic strategy
        LanguageModelFactory makeLanguageModelStrategy;                 // empty: the Messages API strategy
        const DirectClassifier* directClassifier = nullptr;             // null: the shared rules
    };

    Classifier();
    explicit Classifier(Parts parts);

    // Made on first use with the settings source given before.
    static Classifier& shared();
    static void setSharedSettingsSource(std::shared_ptr<SettingsSource> settings);
    // The intake's detector; used from the next classification on.
    void setSourceDetection(std::shared_ptr<SourceDetection> detection);

    // Never fails: every path ends in a queued item. `completion` runs once on the main thread,
    // unless `receiver` (a main-thread object) or the classifier is destroyed first.
    void classify(const QString& path, const std::optional<QString>& originUrl, QObject* receiver,
                  Completion completion);

    // Creates or drops the language-model strategy after a settings change. A classification
    // already waiting on a dropped strategy still gets its answer.
    void updateStrategy();
    bool hasLanguageModelStrategy() const { return m_languageModelStrategy != nullptr; }

private:
    struct Job;
    struct PathFacts;

    static PathFacts inspect(const QString& path);
    std::shared_ptr<const Config> settings() const;
    void classifyFile(const std::shared_ptr<Job>& job);
    void decideType(const std::shared_ptr<Job>& job);
    void askHeuristic(const std::shared_ptr<Job>& job, const QString& path, const std::optional<QString>& uti,
                      const std::optional<DownloadMetadata>& metadata, std::function<void(AssetType)> then);
    void finishFile(const std::shared_ptr<Job>& job, AssetType type, bool genreStage);

    std::shared_ptr<SettingsSource> m_settings;
    std::shared_ptr<SourceDetection> m_sourceDetection;
    std::shared_ptr<ClassificationStrategy> m_classificationStrategy;
    LanguageModelFactory m_makeLanguageModelStrategy;
    const DirectClassifier* m_directClassifier;
    std::shared_ptr<DetailedClassificationStrategy> m_languageModelStrategy;
};

}  // namespace kestrune
