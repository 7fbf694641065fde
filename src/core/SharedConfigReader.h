#pragma once

#include "core/FolderTemplate.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kestrune {

// Writes the folder-template settings to deploy_config.json in the application folder.
class SharedConfigReader {
public:
    static constexpr const char* kFileName = "deploy_config.json";

    // Writes into appSupportDirectory(); failures are ignored.
    static void saveDeployConfig(const DeployConfig& config);
    // Same, into a given folder (created when missing).
    static void saveDeployConfig(const DeployConfig& config, const QString& folder);

    // The application folder; absent when no such folder can be named.
    static std::optional<QString> appSupportDirectory();

    // Creates the folder and writes the bytes atomically as deploy_config.json; false on failure.
    static bool writeConfig(const QByteArray& data, const QString& folder);

    // The file in a folder, or nothing when it is missing or does not decode.
    static std::optional<DeployConfig> readDeployConfig(const QString& folder);
};

}  // namespace kestrune
