/*
 * Builds the buttons, labels, cards and rows that the wizard's screens are put together from, so
 * that sizes and colours agree between steps. The functions keep no state: they style a widget
 * passed in or return a new one owned through its Qt parent, and the caller places it in a layout.
 * Larger pieces build on smaller ones, as iconButton does on makeProminent and toggleCard on
 * makeCard. Style sheets take the palette's colours as they are at the time of the call.
 */
#include "ui/onboarding/OnboardingStyle.h"

#include "ui/common/Labels.h"
#include "ui/common/Spinner.h"
#include "ui/common/Symbols.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune::onboarding_style {

void makeProminent(QPushButton* button, bool large) {
    // Starts from the button's own font, so the family stays and only size and weight change.
    QFont font = button->font();
    font.setPixelSize(large ? 15 : 13);
    font.setWeight(QFont::Medium);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    const QColor accent = palette::accent();
    // Each arg fills the lowest marker still open, so the calls must keep the order %1 to %5. With
    // large set the radius is 8 and the padding 9px 24px. The disabled fill is written as
    // #AARRGGBB because a plain name() would drop its opacity.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: %2px;"
                                         " padding: %3; }"
                                         "QPushButton:hover { background: %4; }"
                                         "QPushButton:disabled { background: %5; color: rgba(255,255,255,200); }")
                              .arg(accent.name())
                              .arg(large ? 8 : 6)
                              .arg(large ? QStringLiteral("9px 24px") : QStringLiteral("5px 16px"))
                              .arg(accent.darker(110).name())
                              .arg(withOpacity(accent, 0.4).name(QColor::HexArgb)));
}

QPushButton* iconButton(const QString& symbol, const QString& text, QWidget* parent, bool large) {
    auto* button = new QPushButton(parent);
    makeProminent(button, large);
    auto* face = new QHBoxLayout(button);
    // The margins must be set before the size hint is read below, since it includes them: a large
    // face adds 40 to the width and 16 to the height of its content.
    face->setContentsMargins(large ? 20 : 14, large ? 8 : 5, large ? 20 : 14, large ? 8 : 5);
    face->setSpacing(8);
    face->addStretch(1);
    QLabel* icon = symbolLabel(symbol, large ? 16 : 14, button, Qt::white);
    icon->setObjectName(QStringLiteral("buttonIcon"));
    face->addWidget(icon);
    QLabel* title = textLabel(text, large ? 15 : 13, QFont::Medium, button, Qt::white);
    title->setObjectName(QStringLiteral("buttonTitle"));
    title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    face->addWidget(title);
    face->addStretch(1);
    // Mouse events pass through both labels, so the button itself gets the clicks and hovering
    // over its face.
    for (QWidget* child : {static_cast<QWidget*>(icon), static_cast<QWidget*>(title)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button computes its size from its own text and icon, which are empty here, and
    // ignores the row inside it. Without this minimum a layout could cut the face off. It is
    // measured once, so a longer title set later does not widen the button.
    button->setMinimumSize(face->sizeHint());
    // The title is a separate label, so assistive tools need the name set on the button.
    button->setAccessibleName(text);
    return button;
}

QVBoxLayout* stepColumn(QWidget* view, int spacing) {
    // This installs the layout on the view, which must not have one yet.
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

QWidget* centered(QWidget* content) {
    // The box takes the content's present parent, and adding the content to the row then moves it
    // into the box. From there on content->parentWidget() is the box, which is what a caller hides
    // to remove the whole row.
    auto* box = new QWidget(content->parentWidget());
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(content);
    row->addStretch(1);
    return box;
}

QLabel* stepIcon(const QString& symbol, const QColor& tint, QWidget* parent) {
    QLabel* icon = symbolLabel(symbol, 60, parent, tint);
    // Themes without a large size give a small image: scale it to the step's size.
    const QPixmap image = icon->pixmap();
    // A 40 x 20 image becomes 60 x 30, as the ratio is kept within the square. An image at least
    // 60 high stays as it is, and a null one is skipped.
    if (!image.isNull() && image.height() < 60) icon->setPixmap(image.scaled(60, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setObjectName(QStringLiteral("stepIcon"));
    return icon;
}

QLabel* stepTitle(const QString& text, int size, QWidget* parent) {
    QLabel* title = textLabel(text, size, QFont::Bold, parent);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    return title;
}

QLabel* stepSubtitle(const QString& text, int size, QWidget* parent, int maxWidth) {
    QLabel* subtitle = textLabel(text, size, QFont::Normal, parent, palette::secondaryText());
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    // The width is fixed, not just limited: wrapping and height then follow from this width
    // whatever the column's is, and a short text is centred within it.
    subtitle->setFixedWidth(maxWidth);
    return subtitle;
}

void makeCard(QWidget* card, double opacity, int inset) {
    card->setAttribute(Qt::WA_StyledBackground);
    // The rule below selects by object name, so that the background does not spread to the card's
    // children. A caller's own name must therefore be set before this call; one changed afterwards
    // no longer matches.
    if (card->objectName().isEmpty()) card->setObjectName(QStringLiteral("card"));
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                            .arg(card->objectName(), withOpacity(palette::controlBackground(), opacity).name(QColor::HexArgb)));
    // The inset goes to the layout, so the layout has to be installed first; a card without one
    // gets no inset.
    if (card->layout()) card->layout()->setContentsMargins(inset, inset, inset, inset);
}

QWidget* toggleCard(const QString& text, QCheckBox** box, QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("toggleCard"));
    auto* row = new QHBoxLayout(card);
    *box = new QCheckBox(text, card);
    QFont font = (*box)->font();
    font.setPixelSize(13);
    (*box)->setFont(font);
    (*box)->setCursor(Qt::PointingHandCursor);
    // The card owns the switch; `box` only hands out a pointer to it and must not be null.
    row->addWidget(*box);
    makeCard(card, 1.0, 12);
    return card;
}

QLabel* errorLine(QWidget* parent) {
    QLabel* line = textLabel(QString(), 12, QFont::Normal, parent, palette::red());
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    // Starts empty and hidden, taking no room until the caller sets a text and shows it.
    line->hide();
    return line;
}

QWidget* checkingRow(const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("checkingRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addStretch(1);
    line->addWidget(new Spinner(14, row));
    line->addWidget(textLabel(text, 13, QFont::Normal, row, palette::secondaryText()));
    line->addStretch(1);
    return row;
}

// Wrapping is decided once, from the text given here: one measuring 250 stays on a single line,
// one of 460 wraps. Empty text turns wrapping on, because the length of a text set later through
// `textLabelOut` is not known yet.
QWidget* iconLine(const QString& symbol, int symbolSize, const QString& text, int textSize, const QColor& colour,
                  QWidget* parent, QLabel** textLabelOut) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    row->addWidget(symbolLabel(symbol, symbolSize, line, colour));
    QLabel* label = textLabel(text, textSize, QFont::Normal, line, colour);
    // Only a line too long for 400 wraps; a short one keeps its own width.
    label->setWordWrap(text.isEmpty() || label->fontMetrics().horizontalAdvance(text) > 400);
    label->setMaximumWidth(400);
    row->addWidget(label);
    row->addStretch(1);
    if (textLabelOut) *textLabelOut = label;
    return line;
}

}  // namespace kestrune::onboarding_style
