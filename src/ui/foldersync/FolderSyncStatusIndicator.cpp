/*
 * Shows a sync's status as a single icon in a fixed box of 12 by 12, holding a label and a spinner
 * of which one is visible at a time. setStatus is the only way in, for the constructor too: it
 * drops a repeated status, swaps the two widgets and renders the symbol again in the colour of the
 * new kind.
 */
#include "ui/foldersync/FolderSyncStatusIndicator.h"

#include "ui/common/Labels.h"
#include "ui/common/Spinner.h"
#include "ui/common/SystemColors.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kestrune {

FolderSyncStatusIndicator::FolderSyncStatusIndicator(const FolderSyncStatus& status, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("FolderSyncStatusIndicator"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_symbol = new QLabel(this);
    m_spinner = new Spinner(8, this);
    row->addWidget(m_symbol);
    row->addWidget(m_spinner);
    setFixedSize(12, 12);
    m_status.kind = FolderSyncStatus::Kind::error;  // anything but the first status
    setStatus(status);
}

QString FolderSyncStatusIndicator::symbolName() const {
    switch (m_status.kind) {
    case FolderSyncStatus::Kind::syncing: return {};
    case FolderSyncStatus::Kind::error: return QStringLiteral("exclamationmark.triangle.fill");
    case FolderSyncStatus::Kind::waiting: return QStringLiteral("clock");
    case FolderSyncStatus::Kind::completed:
    case FolderSyncStatus::Kind::idle: return QStringLiteral("checkmark.circle.fill");
    }
    return {};
}

double FolderSyncStatusIndicator::symbolOpacity() const {
    return m_status.kind == FolderSyncStatus::Kind::idle ? 0.7 : 1.0;
}

void FolderSyncStatusIndicator::setStatus(const FolderSyncStatus& status) {
    // The whole status is compared, so a change of progress or file name alone still passes; only
    // an identical status is dropped.
    if (status == m_status) return;
    m_status = status;
    const bool syncing = status.kind == FolderSyncStatus::Kind::syncing;
    m_spinner->setVisible(syncing);
    m_symbol->setVisible(!syncing);
    // The hidden label keeps its old symbol while the spinner turns. Leaving the syncing kind is a
    // change of status, so the symbol is set anew before it can be seen out of date.
    if (syncing) return;
    const QColor colour = status.kind == FolderSyncStatus::Kind::error     ? QColor(Qt::red)
                          : status.kind == FolderSyncStatus::Kind::waiting ? kSystemOrange
                                                                           : kSystemGreen;
    setSymbol(m_symbol, symbolName(), 10, withOpacity(colour, symbolOpacity()));
}

}  // namespace kestrune
