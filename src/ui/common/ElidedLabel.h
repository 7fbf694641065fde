#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

namespace kestrune {

// A label that shortens its text with an ellipsis to the width it is given: to one line, or with
// more lines to wrap into (at blanks and zero-width spaces) with the middle of the text left out.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr, int maximumLines = 1);

    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    Qt::TextElideMode m_mode;
    int m_maximumLines;
    QString m_fullText;
};

// The text with a place to break after each "/" (a zero-width space), so that a path, which has no
// blanks to wrap at, stays whole on screen; none right after a leading "/".
QString breakableAtSlashes(const QString& text);

// A folder path in at most two lines: broken after any "/", its middle left out when longer.
ElidedLabel* pathLabel(const QString& path, int pixelSize, const QColor& color, QWidget* parent);

// A warning sign before a reason read whole in up to `maximumLines` lines (its middle left out
// beyond): a row's word on why an item goes nowhere. `label` gets the reason's label.
QWidget* warningLine(QWidget* parent, const QFont& font, const QColor& color, int maximumLines, ElidedLabel** label);

}  // namespace kestrune
