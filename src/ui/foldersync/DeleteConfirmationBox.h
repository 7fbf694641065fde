#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrune {

// A question asked in place, under the item it concerns: a warning sign, a title and a message
// naming the item, Cancel and a red confirm button, in a box outlined in red.
class DeleteConfirmationBox : public QWidget {
    Q_OBJECT
public:
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    QLabel* messageLabel() const { return m_message; }

signals:
    void confirmed();
    void cancelled();

protected:
    DeleteConfirmationBox(const QString& title, const QString& message, const QString& confirmTitle, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_message;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

}  // namespace kestrune
