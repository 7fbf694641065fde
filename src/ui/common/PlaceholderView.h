#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace kestrune {

// Stands in for a view that a later part of the program brings: its name and a short notice,
// centred in the space the real view will take.
class PlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderView(const QString& viewName, QWidget* parent = nullptr);
    QString viewName() const { return m_viewName; }

protected:
    QVBoxLayout* contentLayout() const { return m_layout; }

private:
    QString m_viewName;
    QVBoxLayout* m_layout;
};

}  // namespace kestrune
