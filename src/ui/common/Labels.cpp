#include "ui/common/Labels.h"

#include "ui/common/Symbols.h"

#include <QFrame>
#include <QHBoxLayout>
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

QPixmap tintedSymbol(const QString& name, int size, const QColor& tint) {
    QPixmap pixmap = tint.isValid() ? Symbols::glyph(name, size) : Symbols::pixmap(name, size);
    if (tint.isValid() && !pixmap.isNull()) {
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), tint);
    }
    return pixmap;
}

void setSymbol(QLabel* label, const QString& name, int size, const QColor& tint) {
    label->setPixmap(tintedSymbol(name, size, tint));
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

QWidget* makeBar(const QString& objectName, QWidget* parent, int vertical, QHBoxLayout** row) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(objectName);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#%1 { background: %2; }")
                           .arg(objectName, withOpacity(palette::controlBackground(), 0.3).name(QColor::HexArgb)));
    bar->setMinimumHeight(36);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, vertical, 12, vertical);
    layout->setSpacing(8);
    *row = layout;
    return bar;
}

QPushButton* backButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("backButton"));
    button->setFlat(true);
    button->setIcon(Symbols::icon("chevron.left"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QFrame* dividerLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QFrame* faintDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(0,0,0,0.12);"));
    return line;
}

}  // namespace kestrune
