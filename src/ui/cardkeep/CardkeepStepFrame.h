#pragma once

#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace kestrune {

class CardkeepNavBar;

// The frame of a configuration step: the title bar with its back button, a vertical scroll area
// holding the step's column, and one prominent button across the whole width at the foot.
class CardkeepStepFrame : public QWidget {
    Q_OBJECT
public:
    CardkeepStepFrame(const QString& title, const QString& buttonTitle, int padding, int spacing, int footerPadding,
                      QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    QVBoxLayout* column() const { return m_column; }
    QPushButton* button() const { return m_button; }

signals:
    void backClicked();

private:
    QWidget* m_content;
    QVBoxLayout* m_column;
    QPushButton* m_button;
};

}  // namespace kestrune
