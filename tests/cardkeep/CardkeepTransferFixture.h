#pragma once

#include "cardkeep/CardkeepCopyIO.h"
#include "cardkeep/CardkeepTransfer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

namespace kestrune::test {

// The real file operations, with a log of calls and hooks to fail or hold them.
class RecordingIO : public CardkeepCopyIO {
public:
    int open(const QByteArray& path, int flags, mode_t mode = 0) override;
    int fsync(int fd) override;
    int dropCache(int fd) override;
    int renameNoReplace(const QByteArray& from, const QByteArray& to) override;
    void betweenPasses(const QByteArray& tempPath, int attempt) override;

    std::function<int(const QByteArray& path, int flags)> failOpen;  // an errno to fail with, or 0
    std::function<int()> failRename;
    std::function<void(const QByteArray& tempPath, int attempt)> onBetweenPasses;
    QStringList calls() const;

private:
    void log(const QString& call);
    mutable std::mutex m_mutex;
    QStringList m_calls;
    QHash<int, QString> m_paths;
};

// A card file and its mapping into destinationFolder.
CardkeepFileMapping mappingFor(const QString& sourcePath, const QString& destinationFolder, qint64 scannedSize = -1);

// Starts a transfer and waits for its report; the caller deletes it.
CardkeepTransfer* runTransfer(const QString& projectPath, const QList<CardkeepFileMapping>& mappings,
                              CardkeepCopyIO* io = nullptr, bool skipDuplicates = true, int timeoutMs = 30000);

QString sha256sum(const QString& path);

}  // namespace kestrune::test
