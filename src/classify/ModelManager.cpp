/*
 * Finds a Python interpreter that can import mlx_lm, maps model names to folders and runs the
 * download script as a child process. A download goes through the other steps in turn: look for
 * the model, find the interpreter and the script, run it, then look for the model again. The
 * cached interpreter is the state that changes after construction, and the mutex guards it.
 */
#include "classify/ModelManager.h"

#include "platform/Paths.h"
#include "platform/ProcessRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kestrune {

ModelManager::ModelManager() : ModelManager(Options()) {}

// Empty options fall back to the defaults. A candidate list that is given replaces the default one
// instead of extending it.
ModelManager::ModelManager(Options options)
    : m_modelsDirectory(options.modelsDirectory.isEmpty()
                            ? QDir(Paths::applicationSupport()).filePath(QLatin1String(kModelsFolderName))
                            : options.modelsDirectory),
      m_scriptsDirectory(options.scriptsDirectory.isEmpty()
                             ? QDir(Paths::resources()).filePath(QLatin1String(kScriptsFolderName))
                             : options.scriptsDirectory),
      m_candidates(options.candidates.isEmpty() ? QStringList{QStringLiteral("/usr/bin/python3")}
                                                : options.candidates),
      m_findOnPath(options.findOnPath ? std::move(options.findOnPath)
                                      : [] { return QStandardPaths::findExecutable(QStringLiteral("python3")); }),
      m_checkTimeoutMs(options.checkTimeoutMs),
      m_downloadTimeoutMs(options.downloadTimeoutMs) {}

QStringList ModelManager::interpreterCheckArguments() {
    return {QStringLiteral("-c"), QStringLiteral("import mlx_lm; print('OK')")};
}

// The printed "OK" is not read; a finished run without a crash and with exit status 0 decides.
bool ModelManager::qualifies(const QString& interpreter) const {
    const ProcessResult result = ProcessRunner::run(interpreter, interpreterCheckArguments(), m_checkTimeoutMs);
    return result && !result->crashed && result->exitCode == 0;
}

// Candidates are tried in order and PATH comes last. Each check may use the whole check timeout,
// so with the default 30 seconds two hanging interpreters can hold the caller for about a minute.
std::optional<QString> ModelManager::findPythonWithMLXInternal() const {
    for (const QString& candidate : m_candidates)
        if (QFileInfo(candidate).isFile() && qualifies(candidate)) return candidate;
    const QString onPath = m_findOnPath().trimmed();
    if (!onPath.isEmpty() && QFileInfo(onPath).isFile() && qualifies(onPath)) return onPath;
    return std::nullopt;
}

std::optional<QString> ModelManager::findPythonWithMLX() {
    // The lock is held through the whole search, so a second thread waits and then reuses a path
    // the first one found instead of starting its own checks.
    QMutexLocker lock(&m_mutex);
    if (m_pythonPathChecked && m_cachedPythonPath) return m_cachedPythonPath;
    m_cachedPythonPath = findPythonWithMLXInternal();
    m_pythonPathChecked = true;
    return m_cachedPythonPath;
}

void ModelManager::refreshPythonPath() {
    QMutexLocker lock(&m_mutex);
    m_cachedPythonPath.reset();
    m_pythonPathChecked = false;
}

Status<ModelManagerError> ModelManager::installMLX() {
    std::optional<QString> cached;
    {
        // The inner scope releases the lock before findPythonWithMLX takes it again; QMutex is not
        // recursive, so holding it here would deadlock.
        QMutexLocker lock(&m_mutex);
        cached = m_cachedPythonPath;
    }
    if (cached && qualifies(*cached)) return Done{};
    if (findPythonWithMLX()) return Done{};
    // Installing packages is the user's decision: nothing is fetched or run from the network here.
    return Status<ModelManagerError>::failure(ModelManagerError::pythonNotAvailable);
}

// "org/model" becomes the single folder "org_model"; with the slash kept, the model would land in
// a nested folder.
QString ModelManager::modelPath(const QString& modelName) const {
    QString folder = modelName;
    folder.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QDir(m_modelsDirectory).filePath(folder);
}

bool ModelManager::modelExists(const QString& modelName) const {
    const QDir folder(modelPath(modelName));
    if (!folder.exists() || !folder.isReadable()) return false;
    // The marker's name must match exactly, including case. Its content is not read.
    return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System).contains(QLatin1String(kModelCompleteMarker));
}

bool ModelManager::validateModelPath(const QString& path) const {
    return QFileInfo::exists(path) && QFileInfo::exists(QDir(path).filePath(QLatin1String(kModelCompleteMarker)));
}

Status<ModelManagerError> ModelManager::downloadModel(const QString& modelName) {
    using Failure = Status<ModelManagerError>;
    if (modelExists(modelName)) return Done{};
    if (!installMLX()) return Failure::failure(ModelManagerError::downloadFailed);
    const auto python = findPythonWithMLX();
    if (!python) return Failure::failure(ModelManagerError::pythonNotAvailable);
    const QString script = downloadScriptPath();
    // Checked before the launch so that a missing script gets its own error; otherwise it would
    // show up as a failed run.
    if (!QFileInfo::exists(script)) return Failure::failure(ModelManagerError::scriptNotFound);

    const ProcessResult result = ProcessRunner::run(
        *python, {script, QStringLiteral("--model"), modelName, QStringLiteral("--output"), modelPath(modelName)},
        m_downloadTimeoutMs);
    // Without a result there is no exit status to judge, so the process error decides which
    // failure is reported.
    if (!result) {
        return Failure::failure(result.error() == ProcessError::failedToStart ? ModelManagerError::launchFailed
                                                                              : ModelManagerError::downloadFailed);
    }
    if (result->crashed || result->exitCode != 0) return Failure::failure(ModelManagerError::downloadFailed);
    // Exit status 0 is not enough: a script that ended normally without leaving the marker file
    // still counts as a failed download.
    if (!modelExists(modelName)) return Failure::failure(ModelManagerError::downloadFailed);
    return Done{};
}

QString ModelManager::downloadScriptPath() const {
    return QDir(m_scriptsDirectory).filePath(QLatin1String(kDownloadScriptName));
}

QString ModelManager::classifierScriptPath() const {
    return QDir(m_scriptsDirectory).filePath(QLatin1String(kClassifierScriptName));
}

QString ModelManager::daemonScriptPath() const {
    return QDir(m_scriptsDirectory).filePath(QLatin1String(kDaemonScriptName));
}

}  // namespace kestrune
