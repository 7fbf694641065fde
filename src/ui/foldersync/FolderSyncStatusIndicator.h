#pragma once

#include "core/FolderSyncRecords.h"

#include <QWidget>

class QLabel;

namespace kestrune {

class Spinner;

// The small status icon of a compact folder-sync row: a spinner while syncing, a green check when
// completed (fainter while idle), a red triangle on error. The payloads are not shown.
class FolderSyncStatusIndicator : public QWidget {
    Q_OBJECT
public:
    explicit FolderSyncStatusIndicator(const FolderSyncStatus& status, QWidget* parent = nullptr);
    void setStatus(const FolderSyncStatus& status);
    const FolderSyncStatus& status() const { return m_status; }
    // The symbol shown ("" while the spinner turns) and its opacity.
    QString symbolName() const;
    double symbolOpacity() const;

private:
    FolderSyncStatus m_status;
    QLabel* m_symbol;
    Spinner* m_spinner;
};

}  // namespace kestrune
