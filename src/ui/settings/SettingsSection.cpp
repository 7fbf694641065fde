/*
 * Provides the painted card and the shared building blocks for the settings sections. Switches are
 * the part with state: addToggle() files each check box under its flag, load() sets the boxes from
 * a state, and a user's click leaves as flagEdited. The section does not store the new value
 * itself; that is up to whoever listens.
 */
#include "ui/settings/SettingsSection.h"

#include "ui/common/Symbols.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestrune {

// Creating the layout with this as its parent also installs it as the widget's layout, so whatever
// goes into body() becomes part of the card.
SettingsSection::SettingsSection(Card card, QWidget* parent)
    : QWidget(parent), m_card(card), m_body(new QVBoxLayout(this)) {
    m_body->setContentsMargins(12, 12, 12, 12);
    m_body->setSpacing(8);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

// An override that does not call this one leaves the section's switches unset, which matters only
// if it has added any.
void SettingsSection::load(const SettingsState& state) {
    // flagValue() wants a state it could write to, so the values are read from a copy and the
    // caller's state stays const.
    SettingsState copy = state;
    for (auto it = m_toggles.cbegin(); it != m_toggles.cend(); ++it) {
        // setChecked() emits toggled for program changes too; unblocked, each load would be
        // reported as a user's edit.
        const QSignalBlocker blocker(it.value());
        it.value()->setChecked(flagValue(copy, it.key()));
    }
}

QLabel* SettingsSection::label(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                               QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

QLabel* SettingsSection::secondary(const QString& text, int pixelSize, QWidget* parent) {
    QLabel* note = label(text, pixelSize, QFont::Normal, kestrune::palette::secondaryText(), parent);
    note->setWordWrap(true);
    return note;
}

QFrame* SettingsSection::divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return line;
}

QWidget* SettingsSection::spinner(int width, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    // An equal minimum and maximum of 0 puts a progress bar into its busy mode, with movement but
    // no percentage.
    bar->setRange(0, 0);
    bar->setFixedSize(width, 8);
    bar->setTextVisible(false);
    return bar;
}

QLabel* SettingsSection::addTitle(const QString& text) {
    QLabel* title = label(text, 13, QFont::DemiBold, QColor(), this);
    m_body->addWidget(title);
    return title;
}

QLabel* SettingsSection::addNote(const QString& text, int pixelSize, QBoxLayout* into) {
    QLabel* note = secondary(text, pixelSize, this);
    (into ? into : m_body)->addWidget(note);
    return note;
}

// Use each flag once per section: a second box with the same flag takes the first one's place in
// the map, and load() and toggle() would no longer reach the first. Without a target layout the
// box goes into the card's body.
QCheckBox* SettingsSection::addToggle(const QString& text, SettingsFlag flag, int pixelSize, QBoxLayout* into) {
    auto* box = new QCheckBox(text, this);
    QFont font = box->font();
    font.setPixelSize(pixelSize);
    box->setFont(font);
    m_toggles.insert(flag, box);
    connect(box, &QCheckBox::toggled, this, [this, flag](bool value) { emit flagEdited(flag, value); });
    (into ? into : m_body)->addWidget(box);
    return box;
}

// The colour is read from the application palette at each paint, so a changed palette shows at the
// next one. The corners outside the rounded path are left unpainted.
void SettingsSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The control background of the design is lighter than the window; the base colour is ours.
    QColor fill = QApplication::palette().color(QPalette::Base);
    qreal radius = 8;
    if (m_card == Card::faint) {
        fill.setAlphaF(0.55);
        radius = 6;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, fill);
}

}  // namespace kestrune
