#include "ui/common/Labels.h"

#include "ui/common/Symbols.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace kestrune {

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

void setLabelColor(QLabel* label, const QColor& color) {
    label->setStyleSheet(color.isValid() ? QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)) : QString());
}

QLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent, const QColor& color) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    if (color.isValid()) setLabelColor(label, color);
    return label;
}

void setSymbol(QLabel* label, const QString& name, int size, const QColor& tint) {
    QPixmap pixmap = Symbols::pixmap(name, size);
    if (tint.isValid() && !pixmap.isNull()) {
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), tint);
    }
    label->setPixmap(pixmap);
}

QLabel* symbolLabel(const QString& name, int size, QWidget* parent, const QColor& tint) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    setSymbol(label, name, size, tint);
    return label;
}

QPushButton* smallButton(const QString& title, QWidget* parent, bool prominent, const QColor& tint) {
    auto* button = new QPushButton(title, parent);
    QFont font = button->font();
    font.setPixelSize(11);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    if (prominent) {
        const QColor fill = tint.isValid() ? tint : palette::accent();
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 5px;"
                                             " padding: 3px 10px; }"
                                             "QPushButton:disabled { background: %2; color: %3; }")
                                  .arg(fill.name(), withOpacity(fill, 0.35).name(QColor::HexArgb),
                                       withOpacity(Qt::white, 0.8).name(QColor::HexArgb)));
    }
    return button;
}

QString barStyle() {
    return QStringLiteral("background: %1;").arg(withOpacity(palette::controlBackground(), 0.3).name(QColor::HexArgb));
}

}  // namespace kestrune
