#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;

namespace kestrune {

// One verification stage of the file being copied: a check when done, a spinner while it runs,
// an empty circle while it waits.
class VerificationStepRow : public QWidget {
    Q_OBJECT
public:
    enum class Mark { pending, active, complete };

    explicit VerificationStepRow(const QString& label, QWidget* parent = nullptr);
    void setState(bool isComplete, bool isActive);
    Mark mark() const { return m_mark; }

private:
    Mark m_mark = Mark::pending;
    QStackedWidget* m_marks;
    QLabel* m_label;
    QLabel* m_ok;
};

}  // namespace kestrune
