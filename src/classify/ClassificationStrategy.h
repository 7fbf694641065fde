#pragma once

#include "core/AssetType.h"
#include "core/DownloadMetadata.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

// A way of deciding the asset type of a download when the rules leave it open.
class ClassificationStrategy {
public:
    using Completion = std::function<void(AssetType)>;

    virtual ~ClassificationStrategy() = default;

    // Asynchronous and never failing: a strategy that cannot decide, or whose tool or service is
    // unavailable, answers AssetType::unknown. `completion` runs exactly once, later, on the main
    // thread, unless `receiver` (a main-thread object) is destroyed first. `uti` is the MIME type
    // name of the file's extension. A strategy may ignore any argument.
    virtual void classify(const QString& path, const std::optional<QString>& uti,
                          const std::optional<DownloadMetadata>& metadata,
                          const std::optional<QString>& originUrl, QObject* receiver,
                          Completion completion) = 0;
};

}  // namespace kestrune
