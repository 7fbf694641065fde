/*
 * Saves the deploy settings as JSON and reads them back. Both save paths end in writeConfig, whose
 * result they drop, so a caller that must know about a failure has to call writeConfig itself.
 */
#include "core/SharedConfigReader.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>

namespace kestrune {

void SharedConfigReader::saveDeployConfig(const DeployConfig& config) {
    if (const auto folder = appSupportDirectory()) saveDeployConfig(config, *folder);
}

void SharedConfigReader::saveDeployConfig(const DeployConfig& config, const QString& folder) {
    // Compact output on one line. With the replace handler, invalid UTF-8 becomes the replacement
    // character; the default handler would throw.
    const std::string text = toJson(config).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    writeConfig(QByteArray(text.data(), static_cast<qsizetype>(text.size())), folder);
}

std::optional<QString> SharedConfigReader::appSupportDirectory() {
    const QString parent = Paths::applicationSupportParent();
    if (parent.isEmpty()) return std::nullopt;
    return Paths::applicationSupport();
}

bool SharedConfigReader::writeConfig(const QByteArray& data, const QString& folder) {
    if (!QDir().mkpath(folder)) return false;
    // The write returns a value only on failure, hence the negation.
    return !AtomicFile::write(folder + "/" + kFileName, data).has_value();
}

std::optional<DeployConfig> SharedConfigReader::readDeployConfig(const QString& folder) {
    QFile file(folder + "/" + kFileName);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const Json json = parseJson(file.readAll());
    // Broken syntax stops here; whether valid JSON is acceptable is left to deployConfigFromJson.
    if (json.is_discarded()) return std::nullopt;
    return deployConfigFromJson(json);
}

}  // namespace kestrune
