#pragma once

#include <QWidget>

namespace kestrune {

// One line of the summary: a green tick when done, an empty circle and grey text when not.
class CompletionCheckItem : public QWidget {
    Q_OBJECT
public:
    CompletionCheckItem(bool isCompleted, const QString& text, QWidget* parent = nullptr);
    bool isCompleted() const { return m_completed; }

private:
    bool m_completed;
};

}  // namespace kestrune
