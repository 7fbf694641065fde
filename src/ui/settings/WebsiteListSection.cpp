/*
 * Edits one of two website lists, picked by the section's kind. Adding or removing a site first
 * changes the view's mutable state, then redraws the rows and the field from it through load, and
 * last hands the view's committer a function that applies the change to the Config. The text being
 * typed is kept in that state too, so a reload puts it back into the field.
 */
#include "ui/settings/WebsiteListSection.h"

#include "ui/common/Text.h"
#include "ui/settings/EntryRows.h"
#include "ui/settings/SettingsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

namespace {

// Compares with sameEntry because QStringList::contains matches exact code units: an "é" stored as
// one character would miss the same letter typed as "e" plus a combining accent.
bool containsEntry(const QStringList& list, const QString& entry) {
    return std::any_of(list.begin(), list.end(), [&](const QString& item) { return WebsiteListSection::sameEntry(item, entry); });
}

// Entries equal to the given one go in whatever Unicode form they are stored, but an item survives
// only if keep holds its exact spelling.
void removeEveryEntry(QStringList& list, const QString& entry, const QStringList& keep = {}) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const QString& item) {
                                  return WebsiteListSection::sameEntry(item, entry) && !keep.contains(item);
                              }),
               list.end());
}

}  // namespace

WebsiteListSection::WebsiteListSection(Kind kind, SettingsView& view, QWidget* parent)
    : SettingsSection(Card::faint, parent), m_kind(kind), m_view(view) {
    const bool stock = kind == Kind::stock;
    setObjectName(stock ? QStringLiteral("StockWebsitesSection") : QStringLiteral("BlacklistWebsitesSection"));
    auto* header = new QVBoxLayout;
    header->setSpacing(2);
    header->addWidget(label(uiText(stock ? "settings.stock_websites" : "settings.blacklist_websites"), 13,
                            QFont::DemiBold, QColor(), this));
    addNote(uiText(stock ? "settings.stock_websites_description" : "settings.blacklist_description"), 10, header);
    body()->addLayout(header);
    m_rows = new EntryRows([this](const QString& site) { remove(site); }, this);
    body()->addWidget(m_rows);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(uiText("settings.example_website"));
    m_add = new QPushButton(uiText("common.add"), this);
    row->addWidget(m_field, 1);
    row->addWidget(m_add);
    body()->addLayout(row);
    // textEdited fires for the user's typing, not for setText. A lone blank enables Add too; add()
    // then trims it to nothing and returns.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        entry() = text;
        m_add->setEnabled(!text.isEmpty());
    });
    connect(m_add, &QPushButton::clicked, this, &WebsiteListSection::add);
}

QStringList& WebsiteListSection::list() const {
    SettingsState& state = m_view.mutableState();
    return m_kind == Kind::stock ? state.customStockWebsites : state.blacklistedWebsites;
}

QString& WebsiteListSection::entry() const {
    SettingsState& state = m_view.mutableState();
    return m_kind == Kind::stock ? state.newStockWebsite : state.newBlacklistedWebsite;
}

QString WebsiteListSection::cleanedEntry(const QString& typed) { return typed.trimmed(); }

bool WebsiteListSection::sameEntry(const QString& a, const QString& b) {
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

void WebsiteListSection::load(const SettingsState& state) {
    const bool stock = m_kind == Kind::stock;
    m_rows->setEntries(stock ? state.customStockWebsites : state.blacklistedWebsites);
    const QString& text = stock ? state.newStockWebsite : state.newBlacklistedWebsite;
    // setText would emit textChanged; the blocker keeps a reload silent to whoever listens to the
    // field.
    const QSignalBlocker blocker(m_field);
    m_field->setText(text);
    m_add->setEnabled(!text.isEmpty());
}

void WebsiteListSection::add() {
    const QString site = cleanedEntry(entry());
    // Leaves before the clear below, so a duplicate stays in the field for the user to correct.
    if (site.isEmpty() || containsEntry(list(), site)) return;
    list().append(site);
    entry().clear();
    load(m_view.state());
    if (m_kind == Kind::stock) {
        m_view.commit().commit([site](Config& config) {
            // Checked again because the state's list holds only custom sites, while this one can
            // also hold built-in ones: a built-in site typed here passes the first check and is
            // not appended twice.
            if (!containsEntry(config.stockWebsites, site)) config.stockWebsites.append(site);
        });
    } else {
        m_view.commit().commit([site](Config& config) { config.blacklistedWebsites.append(site); });
    }
}

void WebsiteListSection::remove(const QString& site) {
    removeEveryEntry(list(), site);
    load(m_view.state());
    if (m_kind == Kind::stock) {
        // A custom entry spelled like a built-in site loses its row, but the built-in one stays in
        // the Config.
        m_view.commit().commit(
            [site](Config& config) { removeEveryEntry(config.stockWebsites, site, Config::builtInStockWebsites()); });
    } else {
        m_view.commit().commit([site](Config& config) { removeEveryEntry(config.blacklistedWebsites, site); });
    }
}

}  // namespace kestrune
