/*
 * Lets the tests watch and disturb a real copy, and builds the mappings and finished transfers
 * they work on. A failure hook is asked before the real call, and a nonzero errno from it is
 * returned negated without that call being made. Tests hold the copy in a hook while their own
 * thread goes on, so the log and the names of open descriptors share one mutex.
 */
#include "CardkeepTransferFixture.h"

#include "cardkeep/CardkeepExtensions.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace kestrune::test {

int RecordingIO::open(const QByteArray& path, int flags, mode_t mode) {
    if (failOpen)
        if (const int error = failOpen(path, flags)) return -error;
    const int fd = CardkeepCopyIO::open(path, flags, mode);
    if (fd >= 0) {
        std::lock_guard lock(m_mutex);
        // The system reuses descriptor numbers after a close, so each successful open replaces the
        // name kept for its number. Otherwise dropCache would be logged under an earlier file's
        // name.
        m_paths.insert(fd, QString::fromUtf8(path).section('/', -1));
        m_calls.append("open " + m_paths.value(fd));
    }
    return fd;
}

int RecordingIO::fsync(int fd) {
    log("fsync");
    return CardkeepCopyIO::fsync(fd);
}

int RecordingIO::dropCache(int fd) {
    // Locks here instead of calling log(), because the name lookup needs the lock too and log()
    // would take the same non-recursive mutex again.
    std::lock_guard lock(m_mutex);
    m_calls.append("dropCache " + m_paths.value(fd));
    return CardkeepCopyIO::dropCache(fd);
}

int RecordingIO::renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (failRename)
        if (const int error = failRename()) return -error;
    return CardkeepCopyIO::renameNoReplace(from, to);
}

void RecordingIO::betweenPasses(const QByteArray& tempPath, int attempt) {
    log(QString("between %1").arg(attempt));
    if (onBetweenPasses) onBetweenPasses(tempPath, attempt);
}

void RecordingIO::log(const QString& call) {
    std::lock_guard lock(m_mutex);
    m_calls.append(call);
}

QStringList RecordingIO::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

CardkeepFileMapping mappingFor(const QString& sourcePath, const QString& destinationFolder, qint64 scannedSize) {
    const QFileInfo info(sourcePath);
    // A negative scannedSize means the size on disk; 0 or more is taken as given, so a test can
    // claim 10 bytes for a file of 11.
    CardkeepSourceFile source{newUuid(), sourcePath, info.fileName(), info.suffix(),
                              CardkeepExtensions::category(info.suffix()), scannedSize < 0 ? info.size() : scannedSize,
                              std::nullopt, std::nullopt};
    return {source, destinationFolder + "/" + info.fileName(), destinationFolder.section('/', -1), false, {}, std::nullopt};
}

CardkeepTransfer* runTransfer(const QString& projectPath, const QList<CardkeepFileMapping>& mappings, CardkeepCopyIO* io,
                              bool skipDuplicates, int timeoutMs) {
    auto* transfer = new CardkeepTransfer("Shoot", "CARD", "/media/CARD", projectPath, std::nullopt, mappings.size(), 0);
    CardkeepProjectConfig config;
    config.projectName = "Shoot";
    transfer->startCopy(mappings, config, skipDuplicates, io);
    waitFor([transfer] { return transfer->report().has_value(); }, timeoutMs);
    return transfer;
}

QString sha256sum(const QString& path) {
    QProcess process;
    process.start("sha256sum", {path});
    process.waitForFinished(30000);
    return QString::fromLatin1(process.readAllStandardOutput()).section(' ', 0, 0);
}

}  // namespace kestrune::test
