#pragma once

#include <QWidget>

class QLabel;

namespace kestrune {

// One running count of a scan: symbol, number and a fixed caption.
class ScanCountBadge : public QWidget {
    Q_OBJECT
public:
    ScanCountBadge(const QString& icon, qint64 count, const QString& label, QWidget* parent = nullptr);
    void setCount(qint64 count);
    QString countText() const;

private:
    QLabel* m_count;
};

}  // namespace kestrune
