/*
 * Loads and saves the settings as one JSON file, taking care not to overwrite a file it could not
 * read. Constructing the store prepares its folder, so the paths are fixed before any load or
 * save. Loading and saving share a remembered file state: load sets it, and save consults it,
 * checking the file itself if no load came first. Save also remembers the bytes it last wrote, to
 * skip identical writes.
 */
#include "core/ConfigManager.h"

#include "core/Localization.h"
#include "core/SystemErrorText.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/MemoryPages.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrune {

namespace {

enum class ReadOutcome { missing, unreadable, decoded };

// The whole file, read into one buffer whose pages are mapped before the read fills them.
std::optional<QByteArray> readWhole(QFile& file) {
    const qint64 expected = file.size();
    // An empty or unknown size, or one of 1 GiB (1 << 30) and up, gives no usable size for a
    // buffer allocated up front, so readAll() does its own sizing.
    if (expected <= 0 || expected >= qint64(1) << 30) {
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) return std::nullopt;
        return bytes;
    }
    QByteArray bytes(qsizetype(expected), Qt::Uninitialized);
    prepareToFill(bytes.data(), std::size_t(bytes.size()));
    const qint64 read = file.read(bytes.data(), expected);
    if (read < 0) return std::nullopt;
    // A read may return less than asked: with 500 bytes expected and 480 read, the last 20 are
    // uninitialized memory and must not reach the decoder.
    bytes.truncate(qsizetype(read));
    bytes += file.readAll();  // the file grew meanwhile
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

// With a null `out` the file is still fully decoded, but only the outcome is reported.
ReadOutcome readConfig(const QString& path, std::optional<Config>* out) {
    if (!QFileInfo::exists(path)) return ReadOutcome::missing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return ReadOutcome::unreadable;
    const std::optional<QByteArray> bytes = readWhole(file);
    if (!bytes) return ReadOutcome::unreadable;
    auto decoded = decodeConfig(*bytes);
    if (!decoded) return ReadOutcome::unreadable;
    if (out) *out = std::move(decoded.value());
    return ReadOutcome::decoded;
}

}  // namespace

ConfigManager& ConfigManager::shared() {
    static ConfigManager instance(Paths::applicationSupportParent());
    return instance;
}

ConfigManager::ConfigManager(const QString& applicationSupportParent) {
    m_folder = QDir::cleanPath(applicationSupportParent + "/" + kFolderName);
    const QString oldFolder = QDir::cleanPath(applicationSupportParent + "/" + kOldFolderName);
    // The earlier product's folder moves once; when both exist the old one is left alone.
    bool moved = false;
    // The move must come before mkpath(), since an existing new folder rules it out. If the rename
    // fails, an empty new folder is made and the old one stays.
    if (QFileInfo(oldFolder).isDir() && !QFileInfo::exists(m_folder))
        moved = FileSystem::renameNoReplace(oldFolder, m_folder) == 0;
    if (!moved) QDir().mkpath(m_folder);
    m_configURL = m_folder + "/" + kFileName;
}

std::optional<Config> ConfigManager::load() {
    std::optional<Config> config;
    const ReadOutcome outcome = readConfig(m_configURL, &config);
    // A missing file counts as replaceable, as there is nothing to lose.
    m_fileState = outcome == ReadOutcome::unreadable ? FileState::unreadable : FileState::replaceable;
    return config;
}

bool ConfigManager::keepAsideIfUnreadable() {
    if (m_fileState == FileState::unchecked)
        m_fileState = readConfig(m_configURL, nullptr) == ReadOutcome::unreadable ? FileState::unreadable
                                                                                  : FileState::replaceable;
    if (m_fileState == FileState::replaceable) return true;
    // A file that has vanished since it was checked needs no keeping aside, so saving may go on.
    if (AtomicFile::keepAside(m_configURL) || !QFileInfo::exists(m_configURL)) {
        m_fileState = FileState::replaceable;
        return true;
    }
    return false;
}

QString ConfigSaveError::message() const {
    if (kind == Kind::cannotKeepAside) return Localization::shared().text(QStringLiteral("settings.error.not_set_aside"));
    return errorCode ? systemErrorText(errorCode) : Localization::shared().text(QStringLiteral("settings.error.not_written"));
}

Status<ConfigSaveError> ConfigManager::save(const Config& config) {
    const QByteArray bytes = encodeConfig(config);
    if (bytes == m_lastWritten) return Done{};
    // Never overwrite settings we could not read: if they cannot be kept aside, skip this save.
    if (!keepAsideIfUnreadable()) return Status<ConfigSaveError>::failure({ConfigSaveError::Kind::cannotKeepAside, 0});
    int errorCode = 0;
    if (AtomicFile::write(m_configURL, bytes, &errorCode))
        return Status<ConfigSaveError>::failure({ConfigSaveError::Kind::writeFailed, errorCode});
    // Set only after a successful write, so a failed save is tried again even with the same
    // settings.
    m_lastWritten = bytes;
    return Done{};
}

}  // namespace kestrune
