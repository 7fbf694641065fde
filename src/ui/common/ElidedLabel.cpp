/*
 * Shortens text to the room a label has, and builds two ready-made lines from such labels. The
 * full text is kept apart from the shown text: setFullText() and each resize go through elide(),
 * which starts again from the full text, so a label that grows gets its letters back. For several
 * lines, heightForWidth() and elide() share elidedToLines(), which measures candidates with
 * wrappedLines().
 */
#include "ui/common/ElidedLabel.h"

#include "ui/common/Labels.h"

#include <QHBoxLayout>
#include <QTextLayout>

#include <cmath>

namespace kestrune {

namespace {

int wrappedLines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);  // as a word-wrapping label breaks it
    layout.setTextOption(option);
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where this line ends, so it has to be set before the next createLine()
        // can start after it.
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// The longest middle-elided form of text that wraps into at most maxLines lines.
QString elidedToLines(const QString& text, const QFont& font, int width, int maxLines) {
    if (wrappedLines(text, font, width) <= maxLines) return text;
    const auto shortened = [&text](qsizetype keep) {
        // Keeps `keep` characters of the original, the odd one at the front: 5 of "abcdefghij"
        // gives "abc…ij".
        return text.left(keep - keep / 2) + QChar(0x2026) + text.right(keep / 2);
    };
    // Halves the range between a count taken to fit and one known to be too long, until they are
    // neighbours. For 10 characters it tries 5, then 2 or 7. The ellipsis alone (0) is never
    // tested and is the result when nothing longer fits.
    qsizetype fits = 0, tooLong = text.size();
    while (tooLong - fits > 1) {
        const qsizetype keep = (fits + tooLong) / 2;
        if (wrappedLines(shortened(keep), font, width) <= maxLines) fits = keep;
        else tooLong = keep;
    }
    return shortened(fits);
}

// The height `lines` lines of text take with everything the font draws below its baseline. The
// whole-pixel descent of QFontMetrics is rounded down, and a small font's underscore lies in the
// pixel row below it: a label only that tall cuts "02_Footage" to "02 Footage".
int linesHeight(const QFont& font, int lines) {
    const QFontMetricsF metrics(font);
    // One line spacing for each line after the first, plus one full line, rounded up: 2 lines with
    // spacing 14.4, ascent 11.2 and descent 3.1 take 28.7, so 29.
    return int(std::ceil((lines - 1) * metrics.lineSpacing() + metrics.ascent() + metrics.descent()));
}

}  // namespace

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent, int maximumLines)
    : QLabel(parent), m_mode(mode), m_maximumLines(std::max(1, maximumLines)) {
    // Ignoring the width hint lets the layout alone set the width. Otherwise the shortened text
    // would influence the width it is shortened to.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Names containing markup characters are shown literally.
    setTextFormat(Qt::PlainText);
    setWordWrap(m_maximumLines > 1);
}

void ElidedLabel::setFullText(const QString& text) {
    // An unchanged text is skipped, unless the label shows nothing yet.
    if (text == m_fullText && !this->text().isEmpty()) return;
    m_fullText = text;
    setToolTip(text);
    elide();
}

QSize ElidedLabel::sizeHint() const {
    const QSize hint = QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    return {hint.width(), std::max(hint.height(), linesHeight(font(), 1) + margins.top() + margins.bottom() + 2 * margin())};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    const int oneLine = linesHeight(font(), 1) + margins.top() + margins.bottom() + 2 * margin();
    // A wrapping label's own hint is the height at the narrowest width: every word a line.
    if (m_maximumLines > 1) return {0, oneLine};
    return {0, std::max(QLabel::minimumSizeHint().height(), oneLine)};
}

int ElidedLabel::heightForWidth(int width) const {
    if (m_maximumLines == 1) return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    // Keeps the wrapping width at 1 or more, even when the margins use up the whole width.
    const int textWidth = std::max(1, width - margins.left() - margins.right() - 2 * margin());
    const int lines = wrappedLines(elidedToLines(m_fullText, font(), textWidth, m_maximumLines), font(), textWidth);
    return linesHeight(font(), lines) + margins.top() + margins.bottom() + 2 * margin();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    const int width = std::max(0, this->width());
    if (m_maximumLines == 1) setText(fontMetrics().elidedText(m_fullText, m_mode, width));
    else setText(elidedToLines(m_fullText, font(), width, m_maximumLines));
}

ElidedLabel* pathLabel(const QString& path, int pixelSize, const QColor& color, QWidget* parent) {
    auto* label = new ElidedLabel(Qt::ElideMiddle, parent, 2);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    // The font goes in before the text, because setFullText() measures with it; a later font
    // change shows its effect on the shortening only at the next resize or new text.
    label->setFont(font);
    setLabelColor(label, color);
    label->setFullText(breakableAtSlashes(path));
    return label;
}

// Writes the new label through `label` without a check, so it must point to a variable. The
// returned line owns both labels.
QWidget* warningLine(QWidget* parent, const QFont& font, const QColor& color, int maximumLines, ElidedLabel** label) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* warning = new QLabel(line);
    warning->setPixmap(tintedSymbol(QStringLiteral("exclamationmark.triangle.fill"), 10, QColor(255, 149, 0)));
    warning->setContentsMargins(0, 1, 0, 0);  // on the first line's text
    row->addWidget(warning, 0, Qt::AlignTop);
    *label = new ElidedLabel(Qt::ElideMiddle, line, maximumLines);
    (*label)->setFont(font);
    setLabelColor(*label, color);
    row->addWidget(*label, 1);
    return line;
}

QString breakableAtSlashes(const QString& text) {
    QString out = text;
    out.replace(u'/', QStringLiteral("/\u200B"));
    // Removes the break after a leading slash, which could otherwise stand alone on the first
    // line: "/a/b" keeps only the break before "b".
    if (out.startsWith(QStringLiteral("/\u200B"))) out.remove(1, 1);
    return out;
}

}  // namespace kestrune
