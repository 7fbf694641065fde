#pragma once

#include "cardkeep/CardkeepCopyRecords.h"

#include <QAbstractListModel>

namespace kestrune {

// The files of a report as a list: every result, or only the failed ones.
class CardkeepReportResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Rows { all, failed };
    CardkeepReportResultsModel(const QList<CardkeepCopyResult>& results, Rows rows, QObject* parent = nullptr);

    Rows rows() const { return m_rows; }
    const CardkeepCopyResult& result(int row) const { return m_results[m_index[row]]; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<CardkeepCopyResult> m_results;
    QList<int> m_index;
    Rows m_rows;
};

}  // namespace kestrune
