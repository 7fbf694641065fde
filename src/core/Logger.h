#pragma once

#include <QMutex>
#include <QString>
#include <QUuid>

namespace kestrune {

// The move log: one JSON line per file or folder moved into a project, appended to actions.log.
// Nothing reads it back; failures are silent and never undo the move.
class Logger {
public:
    static constexpr char kFileName[] = "actions.log";

    // The log in the application folder; creating it does not create the folder.
    static Logger& shared();
    explicit Logger(QString logPath);

    QString logPath() const { return m_logPath; }
    void logMove(const QString& from, const QString& to, const QUuid& itemId);

private:
    QString m_logPath;
    QMutex m_mutex;
};

}  // namespace kestrune
