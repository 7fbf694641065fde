#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrune {

// A question asked inside the window it belongs to: the window is dimmed and a card with a title,
// a message and two buttons sits in its middle. It stays inside the popover, so asking never takes
// the focus away (which would close the popover). Either button closes it, then reports.
class ConfirmationSheet : public QWidget {
    Q_OBJECT
public:
    ConfirmationSheet(const QString& title, const QString& message, const QString& confirmText,
                      const QString& cancelText, bool destructive, QWidget* parent);

    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString title() const;

signals:
    void confirmed();
    void cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void close(bool confirm);

    QLabel* m_title;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};

}  // namespace kestrune
