#pragma once

#include <QPointer>
#include <QToolButton>

class QFrame;

namespace kestrune {

// A question-mark button that opens a small popup with a help text; a click elsewhere closes it.
class CardkeepHelpButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kMaximumPopupWidth = 250;

    explicit CardkeepHelpButton(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    bool isPresented() const;
    // The open popup, or nothing.
    QFrame* popup() const { return m_popup; }

private:
    void toggle();

    QString m_text;
    QPointer<QFrame> m_popup;
};

}  // namespace kestrune
