#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

class QButtonGroup;
class QPushButton;

namespace kestrune {

// A row of joined, mutually exclusive buttons. activated() reports the user's picks only;
// setCurrentIndex() reports nothing.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget* parent = nullptr);
    void addSegment(const QString& text, const QIcon& icon = QIcon());
    void setCurrentIndex(int index);
    int currentIndex() const;
    QPushButton* segment(int index) const { return m_buttons.value(index); }

signals:
    void activated(int index);

private:
    QButtonGroup* m_group;
    QList<QPushButton*> m_buttons;
};

}  // namespace kestrune
