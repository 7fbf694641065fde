#include "core/Logger.h"

#include "core/JsonValues.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>

namespace kestrune {

Logger& Logger::shared() {
    static Logger logger(QDir(Paths::applicationSupport()).filePath(QLatin1String(kFileName)));
    return logger;
}

Logger::Logger(QString logPath) : m_logPath(std::move(logPath)) {}

void Logger::logMove(const QString& from, const QString& to, const QUuid& itemId) {
    Json entry = Json::object();
    entry["id"] = toStd(uuidToString(newUuid()));
    entry["from"] = toStd(from);
    entry["to"] = toStd(to);
    entry["time"] = now();
    entry["itemId"] = toStd(uuidToString(itemId));
    const QByteArray line = QByteArray::fromStdString(entry.dump()) + '\n';

    // Opened for appending and created when missing, never truncated. A missing folder is not
    // created here: the line is lost and the move stands.
    QMutexLocker lock(&m_mutex);
    QFile file(m_logPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return;
    file.write(line);
}

}  // namespace kestrune
