#pragma once

#include "classify/ClassificationStrategy.h"
#include "platform/ZipTool.h"

#include <QByteArray>
#include <QStringList>

namespace kestrune {

// The default strategy: origin sites first, then the extension, words in the name, the media
// metadata and, for ZIP archives, the listing that `unzip -l` prints (run off the main thread).
// Its word lists are its own and differ from the rule classifier's.
class HeuristicClassificationStrategy : public ClassificationStrategy {
public:
    static constexpr const char* kUnzipProgram = ZipTool::kUnzipProgram;
    static constexpr int kListingTimeoutMs = 60'000;

    explicit HeuristicClassificationStrategy(QString unzipProgram = QString::fromLatin1(kUnzipProgram),
                                             int listingTimeoutMs = kListingTimeoutMs);

    void classify(const QString& path, const std::optional<QString>& uti,
                  const std::optional<DownloadMetadata>& metadata, const std::optional<QString>& originUrl,
                  QObject* receiver, Completion completion) override;

    // The entries' extensions (lower case, listing order) of an `unzip -l` listing; nothing when
    // the listing is not UTF-8.
    static std::optional<QStringList> extensionsFromListing(const QByteArray& listing);
    // `lowerName` is the archive's own file name in lower case.
    static AssetType classifyZipContents(const QStringList& extensions, const QString& lowerName);

private:
    // Everything but the archive listing; nothing when the file is a ZIP archive to be listed.
    std::optional<AssetType> classifyWithoutListing(const QString& path,
                                                    const std::optional<DownloadMetadata>& metadata,
                                                    const std::optional<QString>& originUrl) const;
    static AssetType inspectZipContents(const QString& unzipProgram, int timeoutMs, const QString& path);

    QString m_unzipProgram;
    int m_listingTimeoutMs;
};

}  // namespace kestrune
