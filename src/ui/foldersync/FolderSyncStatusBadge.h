#pragma once

#include "core/FolderSyncRecords.h"
#include "core/JsonValues.h"

#include <QWidget>

#include <optional>

namespace kestrune {

class Spinner;

// A sync's status on one line: an indicator and a short text, cut at the end when it does not fit.
// The relative date of the last sync is worked out at every paint, so it is as fresh as the last
// redraw; there is no timer of its own.
class FolderSyncStatusBadge : public QWidget {
    Q_OBJECT
public:
    FolderSyncStatusBadge(const FolderSyncStatus& status, std::optional<TimeStamp> lastSyncDate,
                          QWidget* parent = nullptr);
    void setStatus(const FolderSyncStatus& status, std::optional<TimeStamp> lastSyncDate);

    // What the badge shows now: the text, its colour and the symbol ("" for the spinner).
    QString text() const;
    QColor textColor() const;
    QString symbolName() const;
    QColor symbolColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FolderSyncStatus m_status;
    std::optional<TimeStamp> m_lastSyncDate;
    Spinner* m_spinner;
};

}  // namespace kestrune
