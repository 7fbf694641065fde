/*
 * Measures and paints a small pass or fail mark with its label beside it. width() and paint() use
 * the same font helper and the same two constants, so the space a caller reserves agrees with what
 * is drawn; a change to the layout in one has to be made in the other.
 */
#include "ui/cardkeep/VerificationCheckMark.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"

#include <QApplication>
#include <QPainter>

namespace kestrune {

namespace {
constexpr int kCheckMark = 8;
constexpr int kCheckSpacing = 2;

QFont checkLabelFont() {
    QFont font = QApplication::font();
    font.setPixelSize(9);
    return font;
}
}  // namespace

int VerificationCheckMark::width() const { return kCheckMark + kCheckSpacing + QFontMetrics(checkLabelFont()).horizontalAdvance(m_label); }

void VerificationCheckMark::paint(QPainter& painter, int left, int middle) const {
    painter.save();
    const QColor color = m_passed ? QColor(52, 199, 89) : QColor(Qt::red);
    painter.drawPixmap(left, middle - kCheckMark / 2,
                       tintedSymbol(m_passed ? QStringLiteral("checkmark") : QStringLiteral("xmark"), kCheckMark, color));
    const QFont font = checkLabelFont();
    painter.setFont(font);
    painter.setPen(palette::secondaryText());
    const QFontMetrics metrics(font);
    // The spare pixel gives the text some slack against a clipped last letter; width() does not
    // count it.
    painter.drawText(QRect(left + kCheckMark + kCheckSpacing, middle - metrics.height() / 2, metrics.horizontalAdvance(m_label) + 1,
                           metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_label);
    painter.restore();
}

}  // namespace kestrune
