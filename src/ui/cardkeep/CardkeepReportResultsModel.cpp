/*
 * Presents a report's copy results as list rows through m_index, which holds positions in the
 * model's own list of results. The choice of rows is made once, in the constructor.
 */
#include "ui/cardkeep/CardkeepReportResultsModel.h"

#include "cardkeep/CardkeepFailureText.h"
#include "ui/common/Text.h"

namespace kestrune {

CardkeepReportResultsModel::CardkeepReportResultsModel(const QList<CardkeepCopyResult>& results, Rows rows, QObject* parent)
    : QAbstractListModel(parent), m_results(results), m_rows(rows) {
    // With results passed, failed, passed, failed, the failed list holds 1 and 3, so its row 1 is
    // result 3.
    for (int i = 0; i < m_results.size(); ++i)
        if (rows == Rows::all || !m_results[i].succeeded()) m_index.append(i);
}

int CardkeepReportResultsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_index.size()); }

QVariant CardkeepReportResultsModel::data(const QModelIndex& index, int role) const {
    // result() does no range check of its own, so the row is tested before it is used.
    if (!index.isValid() || index.row() >= m_index.size()) return {};
    const CardkeepCopyResult& row = result(index.row());
    if (role == Qt::DisplayRole) return row.sourceFile.fileName;
    if (role == Qt::ToolTipRole) return m_rows == Rows::failed ? (row.error ? cardkeepFailureText(*row.error)
                                                                                 : uiText(QStringLiteral("cardkeep.report.unknown_error")))
                                                                    : row.destinationPath;
    return {};
}

}  // namespace kestrune
