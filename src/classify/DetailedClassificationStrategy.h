#pragma once

#include "classify/ClassificationStrategy.h"

namespace kestrune {

// A type with the texts a model may add to it. Genre, mood and category are outside input: they
// are kept as data, and whoever builds paths from them checks them first.
struct ClassificationDetails {
    AssetType assetType = AssetType::unknown;
    std::optional<QString> genre;
    std::optional<QString> mood;
    std::optional<QString> sfxCategory;
};

// A strategy that can also say a genre, a mood and a sound-effect category.
class DetailedClassificationStrategy : public ClassificationStrategy {
public:
    using DetailsCompletion = std::function<void(ClassificationDetails)>;

    // Same contract as classify(): never fails (unknown and no texts), answers once on the main
    // thread unless `receiver` is gone.
    virtual void classifyWithDetails(const QString& path, const std::optional<QString>& uti,
                                     const std::optional<DownloadMetadata>& metadata,
                                     const std::optional<QString>& originUrl, QObject* receiver,
                                     DetailsCompletion completion) = 0;

    // The type part of classifyWithDetails().
    void classify(const QString& path, const std::optional<QString>& uti,
                  const std::optional<DownloadMetadata>& metadata, const std::optional<QString>& originUrl,
                  QObject* receiver, Completion completion) override {
        classifyWithDetails(path, uti, metadata, originUrl, receiver,
                            [completion = std::move(completion)](ClassificationDetails details) {
                                completion(details.assetType);
                            });
    }
};

}  // namespace kestrune
