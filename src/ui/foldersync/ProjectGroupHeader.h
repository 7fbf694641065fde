#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrune {

class ProjectDeleteConfirmation;

// The header of one project's folder syncs: chevron, film symbol, project name and count; while
// hovered, a delete-all button that opens a confirmation under the header. The confirmation stays
// until answered, wherever the pointer goes.
class ProjectGroupHeader : public QWidget {
    Q_OBJECT
public:
    ProjectGroupHeader(const QString& projectName, int syncCount, bool isExpanded, QWidget* parent = nullptr);

    QPushButton* toggleButton() const { return m_toggle; }
    QPushButton* deleteAllButton() const { return m_deleteAll; }
    ProjectDeleteConfirmation* confirmation() const { return m_confirmation; }
    void openConfirmation();
    void setSyncCount(int syncCount);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }

signals:
    void toggled();
    void deleteAllConfirmed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closeConfirmation();

    QString m_projectName;
    int m_syncCount;
    bool m_expanded;
    QWidget* m_line;
    QLabel* m_chevron;
    QLabel* m_count;
    QPushButton* m_toggle;
    QPushButton* m_deleteAll;
    ProjectDeleteConfirmation* m_confirmation = nullptr;
    bool m_hovered = false;
};

}  // namespace kestrune
