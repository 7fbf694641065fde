#pragma once

#include <QPlainTextEdit>

namespace kestrune {

// A read-only path or file name in a monospaced font on the control background, wrapped at any
// character (names seldom have spaces), as tall as its text up to a limit, scrolling beyond it.
class ScrollingTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    ScrollingTextBox(const QString& text, int maximumHeight, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    int m_maximumHeight;
};

}  // namespace kestrune
