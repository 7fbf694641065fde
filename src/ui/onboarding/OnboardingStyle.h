#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kestrune {

// The pieces the wizard's screens share.
namespace onboarding_style {

// A button filled with the accent colour; `large` is the big control size of the final and
// install buttons.
void makeProminent(QPushButton* button, bool large = false);
// A prominent button whose face is a row of a white symbol and its title, laid out side by side
// (a styled button would paint its own icon over the title).
QPushButton* iconButton(const QString& symbol, const QString& text, QWidget* parent, bool large = false);
// The column of a step's screen: centred items `spacing` apart.
QVBoxLayout* stepColumn(QWidget* view, int spacing);
// A step's big symbol (60 points) in `tint`.
QLabel* stepIcon(const QString& symbol, const QColor& tint, QWidget* parent);
// A title in bold; a centred, wrapping secondary line at most `maxWidth` wide.
QLabel* stepTitle(const QString& text, int size, QWidget* parent);
QLabel* stepSubtitle(const QString& text, int size, QWidget* parent, int maxWidth = 400);
// `content` centred in a row of the full width. Wrapping text placed in a column with an alignment
// would get its height for the column's width, not its own, and lose lines.
QWidget* centered(QWidget* content);
// A rounded card on the control background (at `opacity`), radius 8, with the given inset.
void makeCard(QWidget* card, double opacity = 1.0, int inset = 12);
// A card holding one switch with its label.
QWidget* toggleCard(const QString& text, QCheckBox** box, QWidget* parent);
// A line in red under a control, telling why its action failed.
QLabel* errorLine(QWidget* parent);
// A centred spinner with a line in the secondary colour, shown while a check runs.
QWidget* checkingRow(const QString& text, QWidget* parent);
// A centred row of a symbol and a wrapping line of text (at most 400 wide) in one colour.
QWidget* iconLine(const QString& symbol, int symbolSize, const QString& text, int textSize, const QColor& colour,
                  QWidget* parent, QLabel** textLabelOut = nullptr);

}  // namespace onboarding_style

}  // namespace kestrune
