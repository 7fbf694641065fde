/*
 * Shows a row of tab buttons above a single content widget and keeps both in step with the
 * application state and the mounted volumes. Signals from those two sources take one of two paths:
 * updateBadges keeps the buttons and renews their numbers, while rebuildBar makes the buttons
 * anew. Both take the current set of tabs from visibleTabs. After construction the selection
 * changes in selectTab alone, which also swaps the content. Each path ends in fitBar, because the
 * numbers and the window's width decide how much room the buttons get.
 */
#include "ui/MainTabView.h"

#include "app/AppState.h"
#include "app/VolumeDetector.h"
#include "ui/common/Retire.h"
#include "ui/CardkeepLauncherView.h"
#include "ui/DownloadSyncContent.h"
#include "ui/TabButton.h"
#include "ui/foldersync/FolderSyncView.h"
#include "ui/foldersync/LoadFolderView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

// Holds the card tab even while no volume is mounted, unlike visibleTabs. tabFromRawValue searches
// this list, so a tab missing here cannot be found by its name.
const QList<MainTabView::Tab>& MainTabView::allTabs() {
    static const QList<Tab> tabs{Tab::downloadSync, Tab::folderSync, Tab::loadFolder, Tab::cardkeep};
    return tabs;
}

// updateBadges recognises buttons by these strings, so no two tabs may share one. The empty result
// is reached only by a value outside the enum.
QString MainTabView::rawValue(Tab tab) {
    switch (tab) {
    case Tab::downloadSync: return QStringLiteral("DownloadSync");
    case Tab::folderSync: return QStringLiteral("FolderSync");
    case Tab::loadFolder: return QStringLiteral("LoadFolder");
    case Tab::cardkeep: return QStringLiteral("Cardkeep");
    }
    return {};
}

std::optional<MainTabView::Tab> MainTabView::tabFromRawValue(const QString& raw) {
    // The comparison is exact and case-sensitive: "FolderSync" is found, "folderSync" gives
    // nullopt.
    for (Tab tab : allTabs())
        if (rawValue(tab) == raw) return tab;
    return std::nullopt;
}

QString MainTabView::iconName(Tab tab) {
    switch (tab) {
    case Tab::downloadSync: return QStringLiteral("arrow.down.circle");
    case Tab::folderSync: return QStringLiteral("arrow.triangle.2.circlepath");
    case Tab::loadFolder: return QStringLiteral("folder.badge.plus");
    case Tab::cardkeep: return QStringLiteral("externaldrive.badge.checkmark");
    }
    return {};
}

// The two inner layouts start without a parent and pass to the column through addLayout. The bar
// and the content are filled last, once the layouts and connections stand.
MainTabView::MainTabView(const PopoverContext& context, PopoverState& popoverState, QWidget* parent)
    : QWidget(parent), m_context(context), m_popoverState(popoverState), m_bar(new QHBoxLayout),
      m_contentLayout(new QVBoxLayout) {
    setObjectName(QStringLiteral("MainTabView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar->setSpacing(0);
    column->addLayout(m_bar);
    column->addSpacing(8);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    column->addLayout(m_contentLayout, 1);

    AppState* appState = m_context.appState;
    // If the flag is already raised here, it has to drop to false once before a new raise counts
    // as a change.
    m_lastCardTabRequest = appState->shouldSwitchToCardkeepTab();
    // The queue changes often (a burst of downloads): the buttons stay, their numbers change.
    connect(appState, &AppState::queuedItemsChanged, this, &MainTabView::updateBadges);
    connect(appState, &AppState::configChanged, this, &MainTabView::updateBadges);
    // When the last volume goes while its tab is open, the selection has to move, as that tab
    // loses its button. selectTab rebuilds the bar itself, so only the other case does it here.
    connect(m_context.volumeDetector, &VolumeDetector::externalVolumesChanged, this, [this] {
        if (m_context.volumeDetector->externalVolumes().isEmpty() && m_selectedTab == Tab::cardkeep)
            selectTab(Tab::downloadSync);
        else rebuildBar();
    });
    connect(appState, &AppState::shouldSwitchToCardkeepTabChanged, this, [this, appState] {
        const bool request = appState->shouldSwitchToCardkeepTab();
        if (request == m_lastCardTabRequest) return;
        // Stored before the flag is lowered below: if that reset signals again, the nested call
        // records false and returns without touching the tabs.
        m_lastCardTabRequest = request;
        // Without a volume the request waits, raised, for nothing: the card tab is not there.
        if (!request || m_context.volumeDetector->externalVolumes().isEmpty()) return;
        selectTab(Tab::cardkeep);
        appState->setShouldSwitchToCardkeepTab(false);
    });
    rebuildBar();
    showSelectedContent();
}

QList<MainTabView::Tab> MainTabView::visibleTabs() const {
    QList<Tab> tabs{Tab::downloadSync, Tab::folderSync, Tab::loadFolder};
    if (!m_context.volumeDetector->externalVolumes().isEmpty()) tabs.append(Tab::cardkeep);
    return tabs;
}

int MainTabView::badgeCount(Tab tab) const {
    const AppState& state = *m_context.appState;
    switch (tab) {
    // Every row of the list, finished ones included: the badge is the queue's length.
    case Tab::downloadSync: return int(state.queuedItems().size());
    case Tab::folderSync:
        // Disabled syncs are left out: three folder syncs with one switched off give 2.
        return int(std::count_if(state.config().folderSyncs.cbegin(), state.config().folderSyncs.cend(),
                                 [](const FolderSync& sync) { return sync.isEnabled; }));
    case Tab::loadFolder: return int(state.config().loadFolderPresets.size());
    case Tab::cardkeep: return int(m_context.volumeDetector->externalVolumes().size());
    }
    return 0;
}

// The bar is rebuilt even for the same tab, but the content is replaced only on a change, so a
// click on the current tab does not discard what is open in it.
void MainTabView::selectTab(Tab tab) {
    const bool changed = tab != m_selectedTab;
    m_selectedTab = tab;
    rebuildBar();
    if (changed) showSelectedContent();
}

void MainTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_context.volumeDetector->startMonitoring();
}

void MainTabView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitBar();
}

void MainTabView::updateBadges() {
    const QList<Tab> tabs = visibleTabs();
    // The sizes are compared first and the loop stops once `same` is false, so m_buttons is never
    // read past its end.
    bool same = tabs.size() == m_buttons.size();
    for (qsizetype i = 0; same && i < tabs.size(); ++i) same = m_buttons[i]->title() == rawValue(tabs[i]);
    if (!same) return rebuildBar();
    for (qsizetype i = 0; i < tabs.size(); ++i) m_buttons[i]->setBadgeCount(badgeCount(tabs[i]));
    fitBar();
}

// Four tabs with their numbers are wider than the popover in a wide font: they are drawn closer,
// then without their symbols, so that every title stays whole; only then is a title shortened.
void MainTabView::fitBar() {
    using Fit = TabButton::Fit;
    for (const Fit fit : {Fit::spacious, Fit::tight, Fit::spaciousWithoutSymbol, Fit::tightWithoutSymbol}) {
        const int side = TabButton::isTight(fit) ? 4 : 8;
        m_bar->setContentsMargins(side, 8, side, 0);
        // Both margins count, and the bar has no spacing to add. With a side of 8, four buttons of
        // 130 need 16 + 520 = 536, too much for a width of 520, so the next fit is tried. If none
        // is narrow enough, the last one stays applied.
        int needed = 2 * side;
        for (TabButton* button : std::as_const(m_buttons)) {
            button->setFit(fit);
            needed += button->sizeHint().width();
        }
        if (needed <= width()) return;
    }
}

void MainTabView::rebuildBar() {
    // A click on one of these buttons leads here through selectTab, so the sender may still be in
    // its own signal. That is why they go through retire and not a plain delete.
    for (TabButton* button : m_buttons) retire(button);
    // The pointers must not outlive the buttons. The loop below also removes the old stretch,
    // which would otherwise pile up with every rebuild.
    m_buttons.clear();
    while (QLayoutItem* item = m_bar->takeAt(0)) delete item;
    for (Tab tab : visibleTabs()) {
        auto* button = new TabButton(rawValue(tab), iconName(tab), tab == m_selectedTab, badgeCount(tab), this);
        connect(button, &TabButton::clicked, this, [this, tab] { selectTab(tab); });
        m_bar->addWidget(button);
        m_buttons.append(button);
    }
    m_bar->addStretch();
    fitBar();
}

// Contents are not kept: returning to a tab builds a new widget, so anything that must survive a
// switch belongs in the shared state objects.
void MainTabView::showSelectedContent() {
    retire(m_content);
    switch (m_selectedTab) {
    case Tab::downloadSync: m_content = new DownloadSyncContent(m_context, m_popoverState, this); break;
    case Tab::folderSync: m_content = new FolderSyncView(m_context, m_popoverState, this); break;
    case Tab::loadFolder: m_content = new LoadFolderView(m_context, this); break;
    case Tab::cardkeep: m_content = new CardkeepLauncherView(m_context.appState, *m_context.volumeDetector, this); break;
    }
    m_contentLayout->addWidget(m_content);
}

}  // namespace kestrune
