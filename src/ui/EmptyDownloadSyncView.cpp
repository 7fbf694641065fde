/*
 * Fills the download tab while nothing is queued, with three introductory steps for a first run or
 * a short notice for a returning user. The constructor picks one of the two, and the app state is
 * read while that content is built, so a later change of ownership or watching shows only in a
 * newly made view. For a returning user with records from today there is also a button, which
 * opens the history popup through setShowHistory().
 */
#include "ui/EmptyDownloadSyncView.h"

#include "app/AppState.h"

#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/queue/HistoryView.h"
#include "ui/common/Labels.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

QLabel* text(const QString& value, int pixelSize, QFont::Weight weight, QWidget* parent, const QColor& color = {}) {
    auto* label = new QLabel(value, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    if (color.isValid()) label->setStyleSheet(QString("color: %1;").arg(color.name(QColor::HexArgb)));
    return label;
}

QColor emptyViewFaded(QColor color, float opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

}  // namespace

EmptyDownloadSyncView::EmptyDownloadSyncView(bool isFirstRun, std::function<QList<HistoryItem>()> todayRecords,
                                             AppState* appState, QWidget* parent)
    : QWidget(parent), m_isFirstRun(isFirstRun), m_todayRecords(std::move(todayRecords)), m_appState(appState) {
    setObjectName(QStringLiteral("EmptyDownloadSyncView"));
    if (m_isFirstRun) buildFirstRunContent();
    else buildReturningUserContent();
}

void EmptyDownloadSyncView::buildFirstRunContent() {
    // The gaps give way before the texts do: steps that wrap in a longer language stay whole.
    const auto gap = [](QBoxLayout* layout, int height) {
        layout->addSpacerItem(new QSpacerItem(0, height, QSizePolicy::Minimum, QSizePolicy::Preferred));
    };
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addStretch();
    // Not ready while the folders are another program's (nothing is watched yet), nor while a
    // folder cannot be watched (the banner above says which and why).
    const QString symbol = isWaiting()     ? QStringLiteral("hourglass")
                           : isUnwatched() ? QStringLiteral("exclamationmark.triangle.fill")
                                           : QStringLiteral("checkmark.circle.fill");
    auto* mark = symbolLabel(symbol, 40, this);
    mark->setObjectName(QStringLiteral("firstRunSymbol"));
    mark->setAccessibleName(symbol);
    column->addWidget(mark, 0, Qt::AlignCenter);
    gap(column, 16);
    // Tested in the same order as the symbol above, so mark and title agree; waiting wins when
    // both conditions hold.
    const char* titleKey = isWaiting()     ? "empty.first_run.title_waiting"
                           : isUnwatched() ? "empty.first_run.title_unwatched"
                                           : "empty.first_run.title";
    auto* title = text(uiText(titleKey), 15, QFont::DemiBold, this);
    title->setObjectName(QStringLiteral("firstRunTitle"));
    column->addWidget(title, 0, Qt::AlignCenter);
    gap(column, 16);

    auto* steps = new QVBoxLayout;
    steps->setSpacing(0);
    steps->setContentsMargins(20, 0, 20, 0);
    const QColor accent = palette::accent();
    for (const auto& [number, key] : {std::pair{"1", "empty.first_run.step1"}, std::pair{"2", "empty.first_run.step2"},
                                      std::pair{"3", "empty.first_run.step3"}}) {
        // The count is still 0 at the first step, so three steps get two gaps between them and
        // none above the first.
        if (steps->count() > 0) gap(steps, 12);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* badge = text(QString::fromLatin1(number), 13, QFont::Bold, this);
        badge->setObjectName(QStringLiteral("stepBadge"));
        badge->setFixedSize(28, 28);
        badge->setAlignment(Qt::AlignCenter);
        // The radius is half of the 28 pixel side, which makes the badge a circle. An opaque
        // accent faded to 0.15 has alpha 38 of 255, written as 26 in front of the colour's hex
        // digits; HexArgb is needed to keep it.
        badge->setStyleSheet(QString("color: %1; background: %2; border-radius: 14px;")
                                 .arg(accent.name(), emptyViewFaded(accent, 0.15f).name(QColor::HexArgb)));
        row->addWidget(badge, 0, Qt::AlignVCenter);
        auto* step = text(uiText(QString::fromLatin1(key)), 12, QFont::Normal, this, palette::secondaryText());
        step->setObjectName(QStringLiteral("stepText"));
        step->setWordWrap(true);
        // The stretch gives the text all the width the badge leaves, and the text wraps within it.
        row->addWidget(step, 1);
        steps->addLayout(row);
    }
    column->addLayout(steps);
    column->addStretch();
}

void EmptyDownloadSyncView::buildReturningUserContent() {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addStretch();
    const QColor secondary = palette::secondaryText();
    auto* tray = symbolLabel(QStringLiteral("tray"), 40, this);
    // The symbol is a picture, so it is faded by an effect rather than by a text colour. The label
    // takes ownership of the effect.
    auto* trayOpacity = new QGraphicsOpacityEffect(tray);
    trayOpacity->setOpacity(0.5);
    tray->setGraphicsEffect(trayOpacity);
    column->addWidget(tray, 0, Qt::AlignCenter);
    auto* title = text(uiText("queue.no_downloads"), 13, QFont::Medium, this, secondary);
    title->setObjectName(QStringLiteral("noDownloadsTitle"));
    column->addWidget(title, 0, Qt::AlignCenter);
    const char* hintKey = isWaiting()     ? "queue.auto_shown_waiting"
                          : isUnwatched() ? "queue.auto_shown_unwatched"
                                          : "queue.auto_shown";
    auto* hint = text(uiText(hintKey), 11, QFont::Normal, this, emptyViewFaded(secondary, 0.7f));
    hint->setObjectName(QStringLiteral("noDownloadsHint"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);

    // An empty function counts as no records. The button is made only when there are some, so a
    // non-null m_historyButton also tells that m_todayRecords can be called, which
    // setShowHistory() relies on.
    const QList<HistoryItem> today = m_todayRecords ? m_todayRecords() : QList<HistoryItem>{};
    if (!today.isEmpty()) {
        // The number is fixed when the view is built, while the popup fetches its records on
        // opening and may therefore list more.
        m_historyButton = new QPushButton(
            Symbols::icon(QStringLiteral("clock.arrow.circlepath")),
            uiFormat(QStringLiteral("history.show_today %lld"), {Localization::shared().number(today.size())}), this);
        m_historyButton->setObjectName(QStringLiteral("historyButton"));
        QFont font = m_historyButton->font();
        font.setPixelSize(11);
        m_historyButton->setFont(font);
        connect(m_historyButton, &QPushButton::clicked, this, [this] { setShowHistory(true); });
        column->addWidget(m_historyButton, 0, Qt::AlignCenter);
    }
    column->addStretch();
}

// Without an app state both this and isUnwatched() are false, which selects the ordinary texts and
// symbol.
bool EmptyDownloadSyncView::isWaiting() const { return m_appState && m_appState->isWaitingForOwnership(); }

bool EmptyDownloadSyncView::isUnwatched() const { return m_appState && !m_appState->unwatchedFolders().isEmpty(); }

void EmptyDownloadSyncView::setShowHistory(bool show) {
    // Asking for the state already in force does nothing, so a second click cannot open a second
    // popup. Opening also needs the button, which the popup is given as its first argument; on a
    // first run, or with no records today, the request is dropped.
    if (show == showHistory() || (show && !m_historyButton)) return;
    if (!show) {
        m_history->close();
        return;
    }
    // Taken again each time it opens, so items processed meanwhile are there.
    m_history = showHistoryPopup(m_historyButton, m_todayRecords(), m_appState, {});
}

// The view is looked up inside the popup at each call, and the result is null while there is no
// popup.
HistoryView* EmptyDownloadSyncView::historyView() const {
    return m_history ? m_history->findChild<HistoryView*>() : nullptr;
}

}  // namespace kestrune
