/*
 * Keeps a read-only text box as tall as its wrapped text. A resize rewraps the text, and the
 * height is then worked out from the line count, capped and fixed; the size hint reports that
 * height to the layout.
 */
#include "ui/common/ScrollingTextBox.h"

#include "ui/common/Symbols.h"

#include <QFontDatabase>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace kestrune {

ScrollingTextBox::ScrollingTextBox(const QString& text, int maximumHeight, QWidget* parent)
    : QPlainTextEdit(text, parent), m_maximumHeight(maximumHeight) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setMaximumHeight(maximumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border-radius: 8px; padding: 4px; }")
                      .arg(palette::controlBackground().darker(106).name()));
}

QSize ScrollingTextBox::sizeHint() const {
    const QSize hint = QPlainTextEdit::sizeHint();
    return {hint.width(), height()};
}

void ScrollingTextBox::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void ScrollingTextBox::fitHeight() {
    // The document's height in lines at the current width, plus the frame and padding.
    const int lines = std::max(1, int(document()->documentLayout()->documentSize().height()));
    const int lineHeight = fontMetrics().lineSpacing();
    // Three lines of 16 with a document margin of 4 and no frame give 48 + 8 + 8 = 64. The lone 8
    // is the style sheet's padding of 4, above and below.
    const int wanted = lines * lineHeight + 2 * int(document()->documentMargin()) + 8 + 2 * frameWidth();
    const int fitted = std::min(m_maximumHeight, wanted);
    // Fixing the height causes another resize event; the comparison ends that loop.
    if (fitted != height()) setFixedHeight(fitted);
}

}  // namespace kestrune
