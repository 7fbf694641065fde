#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace kestrune {

// The inline question before the whole queue is emptied: a warning card with the count and two
// buttons.
class ClearQueueConfirmation : public QWidget {
    Q_OBJECT
public:
    ClearQueueConfirmation(int itemCount, std::function<void()> onConfirm, std::function<void()> onCancel,
                           QWidget* parent = nullptr);

    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};

}  // namespace kestrune
