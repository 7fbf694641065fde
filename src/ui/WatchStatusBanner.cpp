/*
 * Builds the warning about folders that cannot be watched. Whenever the app state signals a
 * changed watch status, refresh() discards the old entries, fetches the current list and builds
 * one entry a folder from the texts of textsFor(). It then shows or hides the banner and emits
 * changed(). Entries are not updated in place, so a new detail needs adding only where they are
 * built. textsFor() is static and can be used without a banner.
 */
#include "ui/WatchStatusBanner.h"

#include "app/AppState.h"
#include "core/SystemErrorText.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Labels.h"
#include "ui/common/Retire.h"
#include "ui/common/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

namespace {

QLabel* line(const QString& text, int pixelSize, QFont::Weight weight, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    // Folder names and system messages may hold angle brackets, which a label left to guess the
    // format could take for markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

}  // namespace

// The reason picks a pair of keys: missing gives watch.reason.missing and watch.do.missing, joined
// by a space. A missing Downloads folder also gets the hint to choose another.
WatchStatusBanner::Texts WatchStatusBanner::textsFor(const UnwatchedFolder& folder) {
    using Reason = UnwatchedFolder::Reason;
    const bool downloads = folder.role == UnwatchedFolder::Role::downloads;
    Texts texts;
    texts.title = uiText(downloads ? "watch.title.downloads" : "watch.title.video_downloader");
    texts.folder = folder.folder;
    QString reason;
    QString todo;
    bool settings = false;  // another Downloads folder may be chosen in the settings
    // Each reason says what it is and what to do, under one key each.
    const auto told = [&](const char* key, bool chooseOther = false) {
        reason = uiText(QStringLiteral("watch.reason.") + QLatin1String(key));
        todo = uiText(QStringLiteral("watch.do.") + QLatin1String(key));
        // Both conditions count: a missing folder in the other role gets no hint, and neither does
        // a Downloads folder without access.
        settings = chooseOther && downloads;
    };
    // A new Reason needs a case here and both its texts; without a case the advice would be a lone
    // space.
    switch (folder.reason()) {
    case Reason::missing: told("missing", true); break;
    case Reason::notAFolder: told("not_a_folder", true); break;
    case Reason::noAccess: told("no_access"); break;
    case Reason::outOfWatches: told("out_of_watches"); break;
    case Reason::outOfInstances: told("out_of_instances"); break;
    case Reason::replaced: told("replaced"); break;
    case Reason::other:
        // This text takes the system's message as an argument, so it cannot go through told(),
        // which looks up fixed texts.
        reason = uiFormat(QStringLiteral("watch.reason.other %@"), {systemErrorText(folder.error)});
        todo = uiText("watch.do.other");
        break;
    }
    texts.advice = reason + u' ' + todo;
    if (settings) texts.advice += u' ' + uiText("watch.do.choose_other");
    return texts;
}

WatchStatusBanner::WatchStatusBanner(AppState& appState, QWidget* parent) : QFrame(parent), m_appState(appState) {
    setObjectName(QStringLiteral("watchStatusBanner"));
    setStyleSheet(QStringLiteral("QFrame#watchStatusBanner { background: rgba(224,150,40,0.18); }"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(20, 8, 20, 8);
    m_column->setSpacing(8);
    connect(&m_appState, &AppState::watchStatusChanged, this, &WatchStatusBanner::refresh);
    // Folders may already be unwatched before the first signal, so the first fill is made by hand.
    refresh();
}

void WatchStatusBanner::refresh() {
    // takeAt() returns null once the column is empty, which ends the loop. The layout item is ours
    // to delete, but it does not own its widget, which is handed to retire() separately.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        retire(item->widget());
        delete item;
    }
    const UnwatchedFolders folders = m_appState.unwatchedFolders();
    for (const UnwatchedFolder& folder : folders) {
        const Texts texts = textsFor(folder);
        auto* entry = new QWidget(this);
        entry->setObjectName(QStringLiteral("unwatchedEntry"));
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        // Aligned to the top, so the symbol stays beside the title when the text wraps over
        // several lines.
        row->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 18, entry), 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(line(texts.title, 12, QFont::DemiBold, QStringLiteral("unwatchedTitle"), entry));
        QLabel* path = line(breakableAtSlashes(texts.folder), 11, QFont::Normal, QStringLiteral("unwatchedFolder"), entry);
        path->setToolTip(texts.folder);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->addWidget(path);
        text->addWidget(line(texts.advice, 11, QFont::Normal, QStringLiteral("unwatchedAdvice"), entry));
        row->addLayout(text, 1);
        m_column->addWidget(entry);
        entry->show();  // a child added to a shown banner stays hidden, and takes no room, until shown
    }
    setVisible(!folders.isEmpty());
    // Sent after the visibility is set, so a listener finds the final state. The emission from the
    // constructor reaches nobody, as nothing can be connected yet.
    emit changed();
}

}  // namespace kestrune
