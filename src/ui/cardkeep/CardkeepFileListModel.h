#pragma once

#include "cardkeep/CardkeepScanRecords.h"
#include "core/CardkeepRecords.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

namespace kestrune {

// The rows of the card file browser in browsing order: the files alone, or, grouped by shoot day,
// a header row per day that has files, followed by the day's files while the day is open.
class CardkeepFileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Day {
        CardkeepShootDay day;
        QList<CardkeepSourceFile> files;
    };
    struct Row {
        bool isDay = false;
        int day = -1;   // index into days()
        int file = -1;  // index into browsingOrder()
    };

    explicit CardkeepFileListModel(QObject* parent = nullptr);

    void setFlat(const QList<CardkeepSourceFile>& files);
    // Every day starts closed; days without files get no row.
    void setGrouped(const QList<Day>& days);

    bool isGrouped() const { return m_grouped; }
    const QList<Day>& days() const { return m_days; }
    bool isDayExpanded(int day) const { return m_expanded.value(day); }
    void setDayExpanded(int day, bool expanded);

    // Flat: the files; grouped: the days' files one day after the other, closed days included.
    const QList<CardkeepSourceFile>& browsingOrder() const { return m_browsing; }
    int indexOf(const QUuid& id) const { return m_positions.value(id, -1); }

    const Row& rowAt(int row) const { return m_rows[row]; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Repaints the rows showing `path` / every row.
    void pathChanged(const QString& path);
    void allChanged();

private:
    void rebuildRows();

    bool m_grouped = false;
    QList<Day> m_days;
    QList<bool> m_expanded;
    QList<int> m_dayStart;  // index of each day's first file in the browsing order
    QList<CardkeepSourceFile> m_browsing;
    QHash<QUuid, int> m_positions;
    QList<Row> m_rows;
    QHash<QString, QList<int>> m_rowsByPath;
};

}  // namespace kestrune
