#pragma once

#include "ui/cardkeep/CardkeepProjectList.h"

#include <QHash>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kestrune {

class CardkeepProjectRow;
struct CardkeepProjectChoice;

// The existing-project mode of the project step: search, sort, the project rows (starred first,
// the editor's open project marked) and a folder dialog. Rows are kept by path and reordered.
class CardkeepProjectListView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshIntervalMs = 1000;

    CardkeepProjectListView(CardkeepProjectList& list, CardkeepProjectChoice& choice, QWidget* parent = nullptr);

    CardkeepProjectList& list() const { return m_list; }
    QLineEdit* searchField() const { return m_search; }
    QToolButton* sortButton() const { return m_sort; }
    QPushButton* browseButton() const { return m_browse; }
    // The shown project rows in order, without the active-project row.
    QList<CardkeepProjectRow*> rows() const;
    // The active-project row when it is shown.
    CardkeepProjectRow* activeRow() const;
    bool showsNoResults() const;
    bool showsNoRoots() const;
    bool isWaiting() const;

signals:
    // The chosen folder changed.
    void choiceChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void refreshFreshness();
    void choose(const QString& path);
    void pickExistingProjectFolder();
    void updateSortLabel();

    CardkeepProjectList& m_list;
    CardkeepProjectChoice& m_choice;
    QLabel* m_noRoots;
    QWidget* m_searchRow;
    QLineEdit* m_search;
    QToolButton* m_sort;
    QWidget* m_waiting;
    QLabel* m_noResults;
    CardkeepProjectRow* m_activeRow;
    QWidget* m_activeDivider;
    QVBoxLayout* m_rowsLayout;
    QWidget* m_rowsBox;
    QPushButton* m_browse;
    QHash<QString, CardkeepProjectRow*> m_rows;
    QList<CardkeepProjectRow*> m_order;
    std::optional<ActiveProjectFolder> m_shownActive;
    QTimer m_refresh;
};

}  // namespace kestrune
