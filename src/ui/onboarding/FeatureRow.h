#pragma once

#include <QWidget>

namespace kestrune {

// A feature of the program: its symbol in the accent colour, a title and a line about it.
class FeatureRow : public QWidget {
    Q_OBJECT
public:
    FeatureRow(const QString& icon, const QString& title, const QString& description, QWidget* parent = nullptr);
};

}  // namespace kestrune
