/*
 * Turns a card's files into list rows, either flat or under day headers that open and close.
 * setFlat and setGrouped fill m_browsing with the full file order, and rebuildRows derives the
 * rows and both lookup tables from it. rebuildRows announces nothing itself, so it must run
 * between the matching begin and end calls of the Qt model.
 */
#include "ui/cardkeep/CardkeepFileListModel.h"

namespace kestrune {

CardkeepFileListModel::CardkeepFileListModel(QObject* parent) : QAbstractListModel(parent) {}

void CardkeepFileListModel::setFlat(const QList<CardkeepSourceFile>& files) {
    beginResetModel();
    m_grouped = false;
    m_days.clear();
    m_expanded.clear();
    m_dayStart.clear();
    m_browsing = files;
    rebuildRows();
    endResetModel();
}

void CardkeepFileListModel::setGrouped(const QList<Day>& days) {
    beginResetModel();
    m_grouped = true;
    m_days.clear();
    m_dayStart.clear();
    m_browsing.clear();
    for (const Day& day : days) {
        // Skipping empty days here keeps m_days, m_dayStart and m_expanded aligned by index. Days
        // with 3, 0 and 2 files leave two entries, starting at 0 and 3.
        if (day.files.isEmpty()) continue;
        m_dayStart.append(static_cast<int>(m_browsing.size()));
        m_browsing.append(day.files);
        m_days.append(day);
    }
    m_expanded = QList<bool>(m_days.size(), false);
    rebuildRows();
    endResetModel();
}

void CardkeepFileListModel::setDayExpanded(int day, bool expanded) {
    if (day < 0 || day >= m_days.size() || m_expanded[day] == expanded) return;
    int header = 0;
    while (!(m_rows[header].isDay && m_rows[header].day == day)) ++header;
    // A header at row 4 with 3 files covers rows 5 to 7. Stored days have at least one file, so
    // the range is never empty.
    const int first = header + 1, last = header + static_cast<int>(m_days[day].files.size());
    // Rows come and go below the header, so the scroll position stays.
    if (expanded) beginInsertRows({}, first, last);
    else beginRemoveRows({}, first, last);
    // Qt expects the old rows to be in place until the begin call has returned, so the flag
    // changes only now.
    m_expanded[day] = expanded;
    rebuildRows();
    if (expanded) endInsertRows();
    else endRemoveRows();
}

void CardkeepFileListModel::rebuildRows() {
    m_positions.clear();
    m_positions.reserve(m_browsing.size());
    for (int i = 0; i < m_browsing.size(); ++i) m_positions.insert(m_browsing[i].id, i);
    m_rows.clear();
    m_rowsByPath.clear();
    const auto addFile = [this](int file) {
        // Rows are collected per path because several files may share one.
        m_rowsByPath[m_browsing[file].relativePath].append(static_cast<int>(m_rows.size()));
        m_rows.append({false, -1, file});
    };
    if (!m_grouped) {
        m_rows.reserve(m_browsing.size());
        for (int i = 0; i < m_browsing.size(); ++i) addFile(i);
        return;
    }
    for (int day = 0; day < m_days.size(); ++day) {
        m_rows.append({true, day, -1});
        if (!m_expanded[day]) continue;
        for (int i = 0; i < m_days[day].files.size(); ++i) addFile(m_dayStart[day] + i);
    }
}

int CardkeepFileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant CardkeepFileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::DisplayRole) return {};
    const Row& row = m_rows[index.row()];
    return row.isDay ? m_days[row.day].day.displayName(true) : m_browsing[row.file].fileName;
}

void CardkeepFileListModel::pathChanged(const QString& path) {
    // Files of closed days have no row, so a change to them emits nothing.
    for (const int row : m_rowsByPath.value(path)) emit dataChanged(index(row), index(row));
}

void CardkeepFileListModel::allChanged() {
    if (!m_rows.isEmpty()) emit dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1));
}

}  // namespace kestrune
