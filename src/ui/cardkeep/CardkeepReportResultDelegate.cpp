/*
 * Paints a report row by hand, at a fixed height, from the result its model holds. Two running
 * edges share out the width: x moves right past the mark, and right moves left past the checks or
 * the error text. The file name is drawn last because it gets what remains between them.
 */
#include "ui/cardkeep/CardkeepReportResultDelegate.h"

#include "cardkeep/CardkeepFailureText.h"
#include "ui/cardkeep/CardkeepReportResultsModel.h"
#include "ui/cardkeep/VerificationCheckMark.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/SystemColors.h"
#include "ui/common/Text.h"

#include <QPainter>

namespace kestrune {

namespace {
constexpr int kResultMark = 10;

QFont resultFont(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}
}  // namespace

QSize CardkeepReportResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

void CardkeepReportResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The view has to use the results model directly: with a proxy in between, the cast gives null
    // and the row stays blank.
    const auto* model = qobject_cast<const CardkeepReportResultsModel*>(index.model());
    if (!model) return;
    const CardkeepCopyResult& result = model->result(index.row());
    const bool failedList = model->rows() == CardkeepReportResultsModel::Rows::failed;
    const QRect rect = option.rect;
    // QRect::center() rounds down for an even height. In a row of 20 starting at 0 it gives 9, so
    // 1 is added to reach 10, and the mark of 10 then starts at 5.
    const int middle = rect.center().y() + 1;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    int x = rect.left();
    const QString mark = failedList ? QStringLiteral("xmark.circle")
                                    : result.succeeded() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill");
    painter->drawPixmap(x, middle - kResultMark / 2, tintedSymbol(mark, kResultMark, result.succeeded() && !failedList ? kSystemGreen : QColor(Qt::red)));
    x += kResultMark + 6;

    // The right-hand part first: the checks, or the error text.
    int right = rect.right();
    if (failedList) {
        painter->setFont(resultFont(option.font, 10));
        // Measured on the painter, so the text is cut only when it does not fit.
        const QFontMetrics metrics = painter->fontMetrics();
        const QString error = result.error ? cardkeepFailureText(*result.error) : uiText(QStringLiteral("cardkeep.report.unknown_error"));
        // The error takes at most half the row, so the name keeps some room. In a row 300 wide, a
        // text of 80 gets 82, while one of 200 is cut to 150.
        const int width = std::min(metrics.horizontalAdvance(error) + 2, rect.width() / 2);
        painter->setPen(palette::secondaryText());
        painter->drawText(QRect(right - width, rect.top(), width, rect.height()), Qt::AlignRight | Qt::AlignVCenter,
                          metrics.elidedText(error, Qt::ElideRight, width));
        right -= width + 8;
    } else {
        const QList<VerificationCheckMark> checks{{uiText(QStringLiteral("cardkeep.report.check.size")), result.sizesMatch},
                                                  {QStringLiteral("SHA-256"), result.checksumsMatch},
                                                  {uiText(QStringLiteral("cardkeep.report.check.bytes")), result.bytesMatch}};
        // Starts at -4 because the loop adds a gap after the last check too. Widths of 30, 50 and
        // 40 give 128: 120 for the checks and two gaps of 4.
        int width = -4;
        for (const VerificationCheckMark& check : checks) width += check.width() + 4;
        int left = right - width;
        for (const VerificationCheckMark& check : checks) {
            check.paint(*painter, left, middle);
            left += check.width() + 4;
        }
        right -= width + 6;
    }
    painter->setFont(resultFont(option.font, 11));
    const QFontMetrics nameMetrics = painter->fontMetrics();
    painter->setPen(option.palette.color(QPalette::WindowText));
    // In a narrow row the right-hand part can reach past x, so the width is held at 0 or more.
    const int nameWidth = std::max(0, right - x);
    painter->drawText(QRect(x, rect.top(), nameWidth, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(result.sourceFile.fileName, failedList ? Qt::ElideRight : Qt::ElideMiddle, nameWidth));
    painter->restore();
}

}  // namespace kestrune
