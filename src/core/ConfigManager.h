#pragma once

#include "core/Config.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kestrune {

// Why config.json was not written.
struct ConfigSaveError {
    enum class Kind { cannotKeepAside, writeFailed };
    Kind kind = Kind::writeFailed;
    int errorCode = 0;  // the errno of the failed write, 0 when unknown

    // Why, in the interface language, for a line under the control that saved.
    QString message() const;
};

// The settings store: config.json in the application folder.
class ConfigManager {
public:
    static constexpr const char* kFolderName = "Kestrune";
    static constexpr const char* kOldFolderName = "Pellucar";
    static constexpr const char* kFileName = "config.json";

    // The store of the user's Application Support folder.
    static ConfigManager& shared();

    // Prepares "<parent>/Kestrune", moving an old "<parent>/Pellucar" into its place once.
    explicit ConfigManager(const QString& applicationSupportParent);

    // The decoded file, or nothing when it is missing, unreadable or does not decode.
    std::optional<Config> load();

    // Writes the whole record atomically. A file that could not be read or decoded is kept aside
    // first, so the user's old settings are never destroyed (and when that fails, nothing is
    // written). The same bytes as the last written are not written again (a success).
    Status<ConfigSaveError> save(const Config& config);

    QString configURL() const { return m_configURL; }
    QString folder() const { return m_folder; }

private:
    enum class FileState { unchecked, replaceable, unreadable };

    bool keepAsideIfUnreadable();

    QString m_folder;
    QString m_configURL;
    FileState m_fileState = FileState::unchecked;
    QByteArray m_lastWritten;
};

}  // namespace kestrune
