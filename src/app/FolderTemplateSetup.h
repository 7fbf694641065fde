#pragma once

#include "core/FolderTemplate.h"

#include <QObject>
#include <QString>

#include <optional>

namespace kestrune {

class AppState;
class FolderTemplateService;

// Makes and refreshes the custom folder template: scans a chosen example folder (five levels,
// off the main thread), has the folder-analysis service map it, and stores the result in the
// settings. It outlives the windows that start a run, so closing one never loses a run. When runs
// overlap, only the one started last applies its result or shows its error; each run keeps its
// own folder and tree, so a result is never paired with another run's folder.
class FolderTemplateSetup : public QObject {
    Q_OBJECT
public:
    static FolderTemplateSetup& shared();
    FolderTemplateSetup(AppState& state, const FolderTemplateService& service, QObject* parent = nullptr);

    // A folder chosen as the example project: scan, analyse, store.
    void select(const QString& folder);
    // Sends the stored template's tree again and replaces its mapping.
    void reanalyze();

    bool isScanning() const { return m_scanning; }
    bool isAnalyzing() const { return m_analyzing; }
    // The last failure's text, until the next run starts.
    const std::optional<QString>& error() const { return m_error; }

signals:
    void stateChanged();

private:
    void analyze(int run, const FolderNode& tree, std::function<void(const FolderTypeMapping&)> apply);
    void finish(const std::optional<QString>& error);

    AppState& m_state;
    const FolderTemplateService& m_service;
    int m_run = 0;  // the newest run; answers of older ones are dropped
    bool m_scanning = false;
    bool m_analyzing = false;
    std::optional<QString> m_error;
};

}  // namespace kestrune
