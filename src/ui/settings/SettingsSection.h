#pragma once

#include "ui/settings/SettingsState.h"

#include <QColor>
#include <QHash>
#include <QWidget>

class QBoxLayout;
class QCheckBox;
class QFrame;
class QLabel;
class QVBoxLayout;

namespace kestrune {

// One card of the settings screen: a rounded panel holding a section's rows, with the helpers the
// sections share for titles, notes and switches. A switch reports the user's changes only
// (flagEdited); load() sets them without reporting.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    // solid: the control background, radius 8; faint: the same at 30 %, radius 6.
    enum class Card { solid, faint };

    explicit SettingsSection(Card card, QWidget* parent = nullptr);

    // Shows the values of a freshly loaded screen; runs no handler.
    virtual void load(const SettingsState& state);
    QCheckBox* toggle(SettingsFlag flag) const { return m_toggles.value(flag); }

    // A label in the given pixel size and weight; an invalid colour keeps the palette's text.
    static QLabel* label(const QString& text, int pixelSize, QFont::Weight weight = QFont::Normal,
                         const QColor& color = QColor(), QWidget* parent = nullptr);
    static QLabel* secondary(const QString& text, int pixelSize, QWidget* parent = nullptr);
    // A thin line across a card or the screen.
    static QFrame* divider(QWidget* parent);
    // A small busy indicator.
    static QWidget* spinner(int width, QWidget* parent);

signals:
    void flagEdited(kestrune::SettingsFlag flag, bool value);

protected:
    QVBoxLayout* body() const { return m_body; }
    QLabel* addTitle(const QString& text);
    QLabel* addNote(const QString& text, int pixelSize = 10, QBoxLayout* into = nullptr);
    QCheckBox* addToggle(const QString& text, SettingsFlag flag, int pixelSize = 11, QBoxLayout* into = nullptr);
    void paintEvent(QPaintEvent* event) override;

private:
    Card m_card;
    QVBoxLayout* m_body;
    QHash<SettingsFlag, QCheckBox*> m_toggles;
};

}  // namespace kestrune
