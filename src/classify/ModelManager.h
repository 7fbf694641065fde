#pragma once

#include "platform/Result.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrune {

enum class ModelManagerError {
    modelNotFound,
    invalidModelPath,
    downloadFailed,
    pythonNotAvailable,
    scriptNotFound,
    daemonStartFailed,
    launchFailed,  // the interpreter could not be started
};

// Prepares what local-model classification needs: a python3 that can import the local-model
// module, model folders and the helper scripts. Nothing is installed for the user: a missing
// module is reported as pythonNotAvailable, never fetched with pip.
//
// The operations start child processes and wait for them, so they belong on worker threads; the
// interpreter cache is locked, so several threads may use one manager.
class ModelManager {
public:
    static constexpr char kModelsFolderName[] = "Models";
    static constexpr char kScriptsFolderName[] = "mlx";
    static constexpr char kDownloadScriptName[] = "download_model.py";
    static constexpr char kClassifierScriptName[] = "classify_file.py";
    static constexpr char kDaemonScriptName[] = "classifier_daemon.py";
    static constexpr char kModelCompleteMarker[] = "config.json";
    static constexpr int kCheckTimeoutMs = 30'000;
    static constexpr int kDownloadTimeoutMs = 60 * 60 * 1000;

    struct Options {
        QString modelsDirectory;   // empty: "Models" in the application folder
        QString scriptsDirectory;  // empty: "mlx" in the program's resources
        QStringList candidates;    // empty: /usr/bin/python3
        std::function<QString()> findOnPath;  // empty: python3 on PATH
        int checkTimeoutMs = kCheckTimeoutMs;
        int downloadTimeoutMs = kDownloadTimeoutMs;
    };

    ModelManager();
    explicit ModelManager(Options options);

    // The arguments an interpreter must run with exit status 0 to qualify.
    static QStringList interpreterCheckArguments();

    // A qualifying interpreter, or nothing. A found path is reused without checking it again; a
    // search that found nothing is repeated next time.
    std::optional<QString> findPythonWithMLX();
    // Forgets the cached interpreter.
    void refreshPythonPath();
    // Succeeds when a qualifying interpreter exists; otherwise pythonNotAvailable.
    Status<ModelManagerError> installMLX();

    // modelsDirectory + the name with every "/" replaced by "_".
    QString modelPath(const QString& modelName) const;
    bool modelExists(const QString& modelName) const;
    bool validateModelPath(const QString& path) const;
    // Runs the download script unless the model is complete already.
    Status<ModelManagerError> downloadModel(const QString& modelName);

    QString modelsDirectory() const { return m_modelsDirectory; }
    QString downloadScriptPath() const;
    QString classifierScriptPath() const;
    QString daemonScriptPath() const;

private:
    std::optional<QString> findPythonWithMLXInternal() const;
    bool qualifies(const QString& interpreter) const;

    QString m_modelsDirectory;
    QString m_scriptsDirectory;
    QStringList m_candidates;
    std::function<QString()> m_findOnPath;
    int m_checkTimeoutMs;
    int m_downloadTimeoutMs;

    QMutex m_mutex;
    std::optional<QString> m_cachedPythonPath;
    bool m_pythonPathChecked = false;
};

}  // namespace kestrune
