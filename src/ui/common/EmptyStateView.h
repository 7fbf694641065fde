#pragma once

#include <QWidget>

class QPushButton;

namespace kestrune {

// A tab with nothing to list yet: a large faded symbol, a title, a short explanation and one
// prominent button, centred in the space given.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    QPushButton* addButton() const { return m_addButton; }

signals:
    void addRequested();

protected:
    EmptyStateView(const QString& symbol, const QString& title, const QString& description, const QString& buttonTitle,
                   QWidget* parent);

private:
    QPushButton* m_addButton;
};

}  // namespace kestrune
