#pragma once

#include "core/DownloadItem.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace kestrune {

// The inline question before the whole queue is emptied: a warning card with the count, where the
// items' files stay, and two buttons.
class ClearQueueConfirmation : public QWidget {
    Q_OBJECT
public:
    ClearQueueConfirmation(const QList<DownloadItem>& items, std::function<void()> onConfirm,
                           std::function<void()> onCancel, QWidget* parent = nullptr);

    // The items the clear would remove, as the queue holds them now.
    void setItems(const QList<DownloadItem>& items);

    QLabel* messageLabel() const { return m_message; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_message;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};

}  // namespace kestrune
