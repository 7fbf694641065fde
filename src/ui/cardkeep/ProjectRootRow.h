#pragma once

#include <QWidget>

class QLabel;

namespace kestrune {

class ElidedLabel;

// A project root offered as the location of a new project: its name over its full path, checked
// when chosen.
class ProjectRootRow : public QWidget {
    Q_OBJECT
public:
    explicit ProjectRootRow(const QString& root, QWidget* parent = nullptr);

    const QString& root() const { return m_root; }
    void setChosen(bool chosen);
    bool isChosen() const { return m_chosen; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_root;
    bool m_chosen = false;
    QLabel* m_check;
};

}  // namespace kestrune
