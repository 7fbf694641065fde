#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace kestrune {

// A short text on an accent capsule with a remove button.
class TagChip : public QWidget {
    Q_OBJECT
public:
    explicit TagChip(const QString& text, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QToolButton* removeButton() const { return m_remove; }

signals:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QLabel* m_label;
    QToolButton* m_remove;
};

}  // namespace kestrune
