#pragma once

#include <QWidget>

class QLabel;

namespace kestrune {

// One figure of a report's summary: symbol, label, the number and an optional note.
class ReportStatRow : public QWidget {
    Q_OBJECT
public:
    ReportStatRow(const QString& icon, const QColor& color, const QString& label, const QString& value,
                  const QString& detail, QWidget* parent = nullptr);
    QString value() const;
    QString detail() const;

private:
    QLabel* m_value;
    QLabel* m_detail = nullptr;
};

}  // namespace kestrune
