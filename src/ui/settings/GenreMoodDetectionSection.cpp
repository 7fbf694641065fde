/*
 * Builds a card with a main switch and, under it, an options block with a second switch for web
 * scraping and a list of detection methods. Visibility is nested: the main switch shows or hides
 * the whole block, the web switch the provider chips and one row inside it. Both load and an
 * edited flag end in updateVisibility, which reads the check boxes themselves, so there is no
 * second copy of their values to keep in step.
 */
#include "ui/settings/GenreMoodDetectionSection.h"

#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// A check mark with a text beside it, as a widget of its own so that a whole row can be hidden at
// once.
QWidget* checkRow(const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    auto* mark = new QLabel(row);
    mark->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), 10));
    line->addWidget(mark);
    line->addWidget(SettingsSection::label(text, 10, QFont::Normal, QColor(), row), 1);
    return row;
}

}  // namespace

const QStringList& GenreMoodDetectionSection::providers() {
    static const QStringList names{"Artlist", "Epidemic Sound", "Envato"};
    return names;
}

GenreMoodDetectionSection::GenreMoodDetectionSection(QWidget* parent) : SettingsSection(Card::faint, parent) {
    setObjectName(QStringLiteral("GenreMoodDetectionSection"));
    auto* header = new QVBoxLayout;
    header->setSpacing(2);
    header->addWidget(label(uiText("settings.genre_mood_detection"), 13, QFont::DemiBold, QColor(), this));
    addNote(uiText("settings.genre_mood_description"), 10, header);
    body()->addLayout(header);
    addToggle(uiText("settings.enable_genre_mood"), SettingsFlag::useGenreMoodDetection);

    m_options = new QWidget(this);
    auto* options = new QVBoxLayout(m_options);
    options->setContentsMargins(0, 4, 0, 0);
    options->setSpacing(8);
    options->addWidget(divider(m_options));
    QCheckBox* web = addToggle(uiText("settings.web_scraping"), SettingsFlag::useWebScraping, 11, options);
    // As a child of the options block the check box disappears together with it.
    web->setParent(m_options);
    options->addWidget(secondary(uiText("settings.web_scraping_description"), 10, m_options));

    m_providers = new QWidget(m_options);
    auto* providerColumn = new QVBoxLayout(m_providers);
    providerColumn->setContentsMargins(0, 0, 0, 0);
    providerColumn->setSpacing(4);
    providerColumn->addWidget(secondary(uiText("settings.supported_providers"), 10, m_providers));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // The chips share one object name, which the selector in each chip's own style sheet matches.
    // The alpha of 51 out of 255 makes the blue 20 percent opaque.
    for (const QString& name : providers()) {
        QLabel* chip = label(name, 9, QFont::Normal, QColor(), m_providers);
        chip->setObjectName(QStringLiteral("providerChip"));
        chip->setStyleSheet(QStringLiteral("#providerChip { background: rgba(0, 122, 255, 51); border-radius: 4px;"
                                           " padding: 2px 6px; }"));
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    providerColumn->addLayout(chips);
    options->addWidget(m_providers);

    options->addWidget(divider(m_options));
    options->addWidget(secondary(uiText("settings.detection_methods"), 10, m_options));
    options->addWidget(checkRow(uiText("settings.filename_analysis"), m_options));
    // Kept in a member because it comes and goes with the web switch; the file name row above is
    // there whenever the block is.
    m_webRow = checkRow(uiText("settings.web_scraping_available"), m_options);
    options->addWidget(m_webRow);
    body()->addWidget(m_options);

    connect(this, &SettingsSection::flagEdited, this, &GenreMoodDetectionSection::updateVisibility);
}

void GenreMoodDetectionSection::load(const SettingsState& state) {
    // The base class goes first, because updateVisibility goes by the state of the check boxes.
    SettingsSection::load(state);
    updateVisibility();
}

// With the main switch off and the web switch on, the providers are marked visible but stay unseen
// inside the hidden block. They reappear without further work when the main switch is turned on
// again.
void GenreMoodDetectionSection::updateVisibility() {
    m_options->setVisible(toggle(SettingsFlag::useGenreMoodDetection)->isChecked());
    const bool web = toggle(SettingsFlag::useWebScraping)->isChecked();
    m_providers->setVisible(web);
    m_webRow->setVisible(web);
}

}  // namespace kestrune
