/*
 * Offers the interface languages in a menu, each with its flag and its own name. A choice goes to
 * the settings view as a language code; this section stores nothing and changes no text itself. If
 * the view reports that the relaunch failed, a warning appears below the menu.
 */
#include "ui/settings/LanguageSection.h"

#include "ui/common/Text.h"
#include "ui/settings/SettingsView.h"
#include "ui/common/SystemColors.h"

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

namespace kestrune {

// The code is what gets stored and compared, the name is shown as it is, and the region serves
// only to make the flag.
const QList<LanguageSection::Language>& LanguageSection::languages() {
    static const QList<Language> list{
        {"en", "English", "GB"}, {"nl", "Nederlands", "NL"}, {"de", "Deutsch", "DE"},
        {"fr", "Fran\u00e7ais", "FR"}, {"es", "Espa\u00f1ol", "ES"},
    };
    return list;
}

// Makes a flag emoji from regional indicator characters, one for each letter. Only capitals A to Z
// work, as the offset counts from 'A': for "GB", G is 6 and gives U+1F1EC, B is 1 and gives
// U+1F1E7.
QString LanguageSection::flag(const char* region) {
    QString text;
    for (const char* letter = region; *letter; ++letter) {
        const char32_t indicator = 0x1F1E6 + static_cast<char32_t>(*letter - 'A');
        text += QString::fromUcs4(&indicator, 1);
    }
    return text;
}

LanguageSection::LanguageSection(SettingsView& view, QWidget* parent) : SettingsSection(Card::solid, parent) {
    setObjectName(QStringLiteral("LanguageSection"));
    addTitle(uiText("settings.language"));
    auto* row = new QHBoxLayout;
    m_menu = new QComboBox(this);
    int widest = 0;
    for (const Language& language : languages()) {
        const QString entry = flag(language.region) + ' ' + QString::fromUtf8(language.name);
        // The code travels as item data, so the handler and load don't depend on the order of the
        // entries.
        m_menu->addItem(entry, QString::fromLatin1(language.code));
        widest = std::max(widest, m_menu->fontMetrics().horizontalAdvance(entry));
    }
    // Wide enough for every name: a colour flag draws wider than the font measures it.
    QStyleOptionComboBox option;
    option.initFrom(m_menu);
    const QFontMetrics metrics = m_menu->fontMetrics();
    // Adds one line height to the widest entry as room for the flag, then lets the style add its
    // frame and arrow.
    const QSize needed = m_menu->style()->sizeFromContents(QStyle::CT_ComboBox, &option,
                                                           QSize(widest + metrics.height(), metrics.height()), m_menu);
    m_menu->setMinimumWidth(needed.width());
    // At least 200, but never below the minimum: a needed width of 230 makes both limits 230.
    m_menu->setMaximumWidth(std::max(200, needed.width()));
    row->addWidget(m_menu);
    row->addStretch(1);
    body()->addLayout(row);
    addNote(uiText("settings.language.restart_needed"), 11);
    m_failed = label(uiText("settings.language.relaunch_failed"), 11, QFont::Normal, kSystemOrange, this);
    m_failed->setWordWrap(true);
    m_failed->hide();
    body()->addWidget(m_failed);

    // Sent only when the user picks an entry, not when load selects one. The view is captured by
    // reference and has to outlive the menu.
    connect(m_menu, &QComboBox::activated, this, [this, &view](int index) {
        view.languageChosen(m_menu->itemData(index).toString());
    });
    connect(&view, &SettingsView::relaunchFailed, this, [this] { m_failed->show(); });
}

void LanguageSection::load(const SettingsState& state) {
    // Keeps the menu silent, so showing the stored language isn't reported as a change.
    const QSignalBlocker blocker(m_menu);
    // A saved language outside the list selects no entry.
    m_menu->setCurrentIndex(m_menu->findData(state.appLanguage));
}

}  // namespace kestrune
