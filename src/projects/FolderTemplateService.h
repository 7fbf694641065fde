#pragma once

#include "core/FolderTemplate.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

enum class FolderTemplateError { invalidProxyURL, analysisFailedAllRetries };

QString folderTemplateErrorText(FolderTemplateError error);

struct FolderAnalysisSettings {
    // The maker's proxy base URL; empty: ServiceSettings::shared().proxyURL at each analysis.
    std::function<std::optional<QString>()> proxyURL;
    int requestTimeoutMs = 30'000;
    int retryPauseMs = 500;
};

// Reads the folder tree of an example project and asks the maker's folder-analysis service where
// each kind of asset belongs in it. Holds no state between calls.
class FolderTemplateService {
public:
    using AnalysisResult = Result<FolderTypeMapping, FolderTemplateError>;

    static constexpr int kScanDepth = 5;
    static constexpr char kEndpointPath[] = "/api/analyze-folder-structure";
    static constexpr char kAction[] = "analyze_folder_structure";
    static constexpr int kAttempts = 2;

    static FolderTemplateService& shared();
    explicit FolderTemplateService(FolderAnalysisSettings settings = {});

    // The folders below `folder` (never files or hidden entries, nor what the system or the editor
    // made there: its previews, auto-saves, caches and kept versions), at most maxDepth levels deep,
    // sorted by name; symbolic links to folders count as folders. Unreadable folders have no
    // children. Blocking: a disk walk.
    static FolderNode scanFolderTree(const QString& folder, int maxDepth = kScanDepth);
    // The same on the thread pool; `done` runs on the main thread unless `receiver` is gone.
    static void scanFolderTreeAsync(const QString& folder, int maxDepth, QObject* receiver,
                                    std::function<void(FolderNode)> done);

    // "<indent>name/\n" for the node, then its children indented two more spaces each level.
    static QString treeToString(const FolderNode& node, const QString& indent = {});

    // Sends the tree's text to the service: up to two attempts with a pause between them. Call on
    // the main thread, which never waits. `done` is called once, later, on the main thread; when
    // `receiver` is destroyed first the analysis is abandoned and `done` is never called.
    void analyzeStructure(const FolderNode& tree, const QString& deviceId, QObject* receiver,
                          std::function<void(AnalysisResult)> done) const;

    // Reading a 200 answer: the first "content" element's "text" holds the model's answer, with
    // the result as a JSON object somewhere in it. Nothing when any step does not hold.
    static std::optional<FolderTypeMapping> parseProxyResponse(const QByteArray& body);
    // The JSON text in a model answer: the answer without code fences, else from its first "{"
    // to its last "}"; nothing when neither parses.
    static std::optional<QByteArray> extractJSON(const QString& answer);

private:
    FolderAnalysisSettings m_settings;
};

}  // namespace kestrune
