/*
 * Assembles the popover's root widget and holds it at a fixed size worked out from the state.
 * Signals carry no values that are used here: the handlers read the state again, showScreen swaps
 * the middle part, and the other update methods refresh header and banners. Whatever can alter the
 * height ends in updateSize, which takes its figure from calculatedHeight and limits it to the
 * screen. That height is an estimate from row counts and constants, with only the banners
 * measured. A drag writes a height into the stored defaults, from where calculatedHeight reads it
 * back, so dragging and automatic sizing share one path.
 */
#include "ui/MenuBarView.h"

#include "app/AppState.h"
#include "app/VolumeDetector.h"
#include "platform/Paths.h"
#include "ui/MainTabView.h"
#include "ui/ResizeHandleView.h"
#include "ui/StatusBarController.h"
#include "ui/WatchStatusBanner.h"
#include "ui/common/Retire.h"
#include "ui/common/ScreenPlacement.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/queue/ProjectPickerView.h"
#include "ui/queue/ProjectSelectorView.h"
#include "ui/settings/SettingsView.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

namespace {

constexpr char kTitleAsset[] = "icons/KestruneTitle.png";
constexpr int kTitleHeight = 22;
// From here to kMaximumRows the values serve only calculatedHeight. They stand for widgets laid
// out elsewhere, so a change to the look of a list row or the tab bar needs a matching change
// here.
constexpr int kRowHeight = 80;
constexpr int kListChrome = 52;
constexpr int kMinimumListHeight = 200;
constexpr int kTabBarHeight = 112;
constexpr int kClearConfirmationHeight = 100;
constexpr int kListBottomGap = 10;
constexpr int kOuterGap = 20;
// Beyond this many rows the popover stops growing: seven queued items get the height of five.
constexpr int kMaximumRows = 5;

QFrame* popoverDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(1);
    return line;
}

}  // namespace

// The banners and the grip must exist before the first showScreen, since that call shows or hides
// the grip and reaches calculatedHeight, which measures the banners.
MenuBarView::MenuBarView(const PopoverContext& context, StatusBarController& statusBar, QWidget* parent)
    : QWidget(parent), m_context(context), m_statusBar(statusBar) {
    setObjectName(QStringLiteral("MenuBarView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    // A start beside a program that is still ending: it says why nothing of the user's is watched
    // or filed yet, and whether the editors reach it meanwhile.
    m_ownershipBanner = new QLabel(this);
    m_ownershipBanner->setObjectName(QStringLiteral("ownershipBanner"));
    m_ownershipBanner->setWordWrap(true);
    m_ownershipBanner->setContentsMargins(20, 8, 20, 8);
    m_ownershipBanner->setStyleSheet(QStringLiteral("background: rgba(224,150,40,0.18);"));
    column->addWidget(m_ownershipBanner);
    // A watched folder that cannot be watched: said on every tab, in place of "ready".
    m_watchBanner = new WatchStatusBanner(*m_context.appState, this);
    column->addWidget(m_watchBanner);
    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setSpacing(0);
    column->addLayout(m_contentLayout, 1);
    column->addWidget(popoverDivider(this));
    column->addWidget(buildFooter());
    m_resizeHandle = new ResizeHandleView([this](double translation) { dragged(translation); },
                                          [this] { dragStarted(); }, [this] { dragEnded(); }, this);
    column->addWidget(m_resizeHandle);

    AppState* appState = m_context.appState;
    connect(appState, &AppState::queuedItemsChanged, this, &MenuBarView::updateSize);
    connect(appState, &AppState::configChanged, this, &MenuBarView::updateSize);
    connect(appState, &AppState::isPausedChanged, this, &MenuBarView::updatePause);
    connect(appState, &AppState::jobServerStatusChanged, this, &MenuBarView::updateJobServerStatus);
    // The job server's status feeds two places, the badge in the header and the last sentence of
    // the ownership banner.
    connect(appState, &AppState::jobServerStatusChanged, this, &MenuBarView::updateOwnership);
    connect(appState, &AppState::ownershipChanged, this, &MenuBarView::updateOwnership);
    connect(m_watchBanner, &WatchStatusBanner::changed, this, &MenuBarView::updateSize);
    connect(&m_state, &PopoverState::screenChanged, this, &MenuBarView::showScreen);
    connect(&m_state, &PopoverState::folderSyncFormChanged, this, &MenuBarView::updateSize);
    connect(&m_state, &PopoverState::clearConfirmationChanged, this, &MenuBarView::updateSize);

    // The three ways the popover opens without a click; they work while it is closed.
    m_lastOpenRequest = appState->shouldOpenWindow();
    connect(appState, &AppState::shouldOpenWindowChanged, this, [this, appState] {
        const bool request = appState->shouldOpenWindow();
        if (request == m_lastOpenRequest) return;
        // Recorded before the flag is lowered below, so a signal from that reset is taken as a
        // plain change to false and ends there. The reset is needed for the next request to be a
        // change again.
        m_lastOpenRequest = request;
        if (!request) return;
        m_statusBar.showPopover();
        appState->setShouldOpenWindow(false);
    });
    // Closing drops both settings and picker, so the next opening starts on the tabs.
    connect(&m_statusBar, &StatusBarController::popoverDidClose, this, [this] {
        m_state.setShowingSettings(false);
        m_state.setSelectedItemForPicker(std::nullopt);
    });
    // The flag is raised even if the popover is already open. MainTabView answers it by selecting
    // the card tab and lowering the flag, provided a volume is listed by then.
    connect(m_context.volumeDetector, &VolumeDetector::newVolumeDidMount, this, [this, appState] {
        if (!m_statusBar.isShown()) m_statusBar.showPopover();
        appState->setShouldSwitchToCardkeepTab(true);
    });
    // Mounts are followed from the start, so a card inserted before the popover was first opened
    // still brings it up.
    m_context.volumeDetector->startMonitoring();

    // The connections above report only later changes, so the first values are fetched by hand.
    showScreen();
    updatePause();
    updateJobServerStatus();
    updateOwnership();
}

QWidget* MenuBarView::buildHeader() {
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(kBandHeight);
    // The selector names the object because QLabel is a QFrame too: a bare QFrame rule would paint
    // the labels inside the header as well.
    header->setStyleSheet(QString("QFrame#header { background: %1; }").arg(palette::brandBurntPeach().name()));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(10);

    auto* title = new QLabel(header);
    const QString asset = Paths::resources() + "/" + kTitleAsset;
    // A missing file and one that cannot be decoded both leave a null pixmap, and the name is then
    // written as text.
    const QPixmap artwork = QFile::exists(asset) ? QPixmap(asset) : QPixmap();
    if (!artwork.isNull()) {
        title->setPixmap(artwork.scaledToHeight(kTitleHeight, Qt::SmoothTransformation));
    } else {
        title->setText(QStringLiteral("Kestrune"));
        QFont font = title->font();
        font.setPixelSize(17);
        font.setWeight(QFont::Bold);
        title->setFont(font);
        title->setStyleSheet(QStringLiteral("color: white;"));
    }
    row->addWidget(title);
    row->addWidget(new ProjectSelectorView(*m_context.appState, header), 1);

    m_pausedBadge = new QLabel(uiText("menu.paused"), header);
    m_pausedBadge->setObjectName(QStringLiteral("pausedBadge"));
    QFont caption = m_pausedBadge->font();
    caption.setPixelSize(11);
    m_pausedBadge->setFont(caption);
    m_pausedBadge->setStyleSheet(
        QStringLiteral("color: white; background: rgba(255,255,255,0.3); border-radius: 8px; padding: 2px 6px;"));
    row->addWidget(m_pausedBadge);

    // The editors cannot reach the program while its port is taken; it keeps trying.
    m_jobServerBadge = new QLabel(uiText("menu.jobServerOffline"), header);
    m_jobServerBadge->setObjectName(QStringLiteral("jobServerBadge"));
    m_jobServerBadge->setFont(caption);
    m_jobServerBadge->setStyleSheet(
        QStringLiteral("color: white; background: rgba(120,20,10,0.55); border-radius: 8px; padding: 2px 6px;"));
    m_jobServerBadge->setToolTip(uiText("menu.jobServerOfflineHelp").arg(JobServer::kPort));
    row->addWidget(m_jobServerBadge);

    m_pauseButton = new QToolButton(header);
    m_pauseButton->setObjectName(QStringLiteral("pauseButton"));
    m_pauseButton->setAutoRaise(true);
    m_pauseButton->setIconSize(QSize(14, 14));
    // The click only toggles the state. Icon, tooltip and badge follow through isPausedChanged and
    // updatePause, so they also stay right when something else pauses the program.
    connect(m_pauseButton, &QToolButton::clicked, this, [this] { m_context.appState->togglePause(); });
    row->addWidget(m_pauseButton);
    return header;
}

QWidget* MenuBarView::buildFooter() {
    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("footer"));
    footer->setFixedHeight(kBandHeight);
    ScreenPlacement::keepPopupsClearOf(footer);
    QColor background = palette::controlBackground();
    background.setAlphaF(0.5f);
    // HexArgb keeps the alpha in the colour's name; the default form writes RGB only and the half
    // transparency would be lost.
    footer->setStyleSheet(QString("QFrame#footer { background: %1; }").arg(background.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 14, 20, 14);

    m_settingsButton = new QPushButton(uiText("common.settings"), footer);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    m_settingsButton->setFlat(true);
    connect(m_settingsButton, &QPushButton::clicked, this, [this] {
        if (m_state.showingSettings()) {
            m_state.setShowingSettings(false);
        } else {
            // The picker's item is cleared first. Otherwise showScreen, which tests settings
            // before the picker, would return to the picker once settings close.
            m_state.setSelectedItemForPicker(std::nullopt);
            m_state.setShowingSettings(true);
        }
    });
    row->addWidget(m_settingsButton);
    row->addStretch();

    m_closeButton = new QPushButton(uiText("common.close"), footer);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFlat(true);
    connect(m_closeButton, &QPushButton::clicked, this, [this] { m_statusBar.hidePopover(); });
    row->addWidget(m_closeButton);

    auto* separator = new QFrame(footer);
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedHeight(16);
    row->addSpacing(8);
    row->addWidget(separator);
    row->addSpacing(8);

    m_quitButton = new QPushButton(uiText("menu.quit"), footer);
    m_quitButton->setObjectName(QStringLiteral("quitButton"));
    m_quitButton->setFlat(true);
    m_quitButton->setStyleSheet(QStringLiteral("color: #e0463a;"));
    connect(m_quitButton, &QPushButton::clicked, &m_statusBar, &StatusBarController::requestQuit);
    row->addWidget(m_quitButton);
    return footer;
}

// Settings, picker and the folder sync form have fixed heights and return early, without banners,
// outer gap or the dragged height. For the rest the height is built from rows, then raised to the
// user's height, then extended by the visible banners.
int MenuBarView::calculatedHeight() const {
    if (m_state.showingSettings()) return kSettingsHeight;
    if (m_state.selectedItemForPicker()) return kPickerHeight;
    if (m_state.isShowingFolderSyncForm()) return kFolderSyncFormHeight;

    const Config& config = m_context.appState->config();
    // The longer of the two lists decides, whichever tab is open, so switching between them does
    // not make the popover jump. Disabled folder syncs count here, unlike in the tab's badge.
    const int rows = std::max(std::min(int(m_context.appState->queuedItems().size()), kMaximumRows),
                              std::min(int(config.folderSyncs.size()), kMaximumRows));
    int base = kEmptyHeight;
    if (rows > 0) {
        // One row gives 80 + 52 = 132, raised to 200; with 112 + 56 + 10 the base is 378. Three
        // rows give 292 and a base of 470. The outer gap of 20 is added at the end.
        const int list = std::max(kRowHeight * rows + kListChrome, kMinimumListHeight);
        base = list + kTabBarHeight + kBandHeight +
               (m_state.isShowingClearConfirmation() ? kClearConfirmationHeight : 0) + kListBottomGap;
    }
    const double user = userPopoverHeight();
    // Measured at kWidth, the width of the tabs screen, because the text wraps and its height
    // depends on the width. A banner that does not apply adds nothing.
    int banner = m_context.appState->isWaitingForOwnership() ? m_ownershipBanner->heightForWidth(kWidth) : 0;
    if (!m_context.appState->unwatchedFolders().isEmpty()) banner += m_watchBanner->heightForWidth(kWidth);
    // The dragged height is a lower limit, not a fixed size: with a base of 470, a stored 400
    // still gives 470 and a stored 600 gives 600, each before banners and gap.
    if (user > 0) return int(std::max<double>(base, user)) + banner + kOuterGap;
    return base + banner + kOuterGap;
}

// This is the wanted size; updateSize cuts it down to the screen.
QSize MenuBarView::popoverSize() const {
    return {m_state.showingSettings() ? kSettingsWidth : kWidth, calculatedHeight()};
}

// A result of zero or less is treated by the callers as no height chosen, and the automatic one is
// used.
double MenuBarView::userPopoverHeight() const {
    return m_context.defaults().value(PopoverContext::kUserPopoverHeightKey).toDouble();
}

// Fixes the height from which the whole drag is reckoned. The changed popover behavior lasts until
// dragEnded, so each start must be followed by an end.
void MenuBarView::dragStarted() {
    const double user = userPopoverHeight();
    m_dragStartHeight = user > 0 ? user : calculatedHeight();
    m_statusBar.setPopoverBehavior(StatusBarController::PopoverBehavior::applicationDefined);
}

// `translation` is the whole distance since dragStarted, not the step since the last call, as it
// is added to the unchanged start height. From 500, a move of 450 gives 950, cut to 900; a move of
// -300 gives 200, raised to 300.
void MenuBarView::dragged(double translation) {
    const double height = std::clamp(m_dragStartHeight + translation, kMinimumUserHeight, kMaximumUserHeight);
    // Stored on every move, since updateSize learns the new height only by reading it back from
    // the defaults.
    m_context.defaults().set(PopoverContext::kUserPopoverHeightKey, height);
    updateSize();
}

void MenuBarView::dragEnded() { m_statusBar.setPopoverBehavior(StatusBarController::PopoverBehavior::transient); }

// The cast holds because showScreen sets m_screen and m_screenView together, and the view for
// Screen::tabs is a MainTabView. Before the first showScreen the result is null.
MainTabView* MenuBarView::mainTabView() const {
    return m_screen == Screen::tabs ? static_cast<MainTabView*>(m_screenView) : nullptr;
}

void MenuBarView::showScreen() {
    // Settings win over a picker item, and the tabs are what remains when neither is set.
    const Screen screen = m_state.showingSettings()           ? Screen::settings
                          : m_state.selectedItemForPicker() ? Screen::picker
                                                            : Screen::tabs;
    // A new picker item replaces the picker; otherwise only a change of screen rebuilds.
    if (m_screenView && screen == m_screen && screen != Screen::picker) return updateSize();
    m_screen = screen;
    // Takes out the divider as well as the old screen. Deleting a layout item leaves its widget
    // alive, so the widget is retired separately. The old screen may itself have started this call
    // through its close callback, so it can still be running here.
    while (QLayoutItem* item = m_contentLayout->takeAt(0)) {
        retire(item->widget());
        delete item;
    }
    switch (screen) {
    case Screen::settings: {
        m_contentLayout->addWidget(popoverDivider(this));
        SettingsContext settings =
            m_context.settings ? m_context.settings() : SettingsContext::shared(m_context.appState);
        // The popover hold is always taken from this context, while a transfer manager already
        // present in the settings is kept and only a missing one is filled in.
        settings.holdPopover = m_context.setPopoverBehavior;
        if (!settings.transferManager) settings.transferManager = m_context.transferManager;
        m_screenView = new SettingsView(settings, [this] { m_state.setShowingSettings(false); }, this);
        break;
    }
    case Screen::picker:
        m_contentLayout->addWidget(popoverDivider(this));
        // The callback clears the item, and the resulting screen change leads back here and to the
        // tabs.
        m_screenView = new ProjectPickerView(*m_context.appState, m_state.selectedItemForPicker(),
                                             [this] { m_state.setSelectedItemForPicker(std::nullopt); }, this);
        break;
    case Screen::tabs: m_screenView = new MainTabView(m_context, m_state, this); break;
    }
    m_contentLayout->addWidget(m_screenView, 1);
    // The grip is hidden where the height is fixed: settings and picker ignore the dragged height.
    m_resizeHandle->setVisible(screen == Screen::tabs);
    updateSize();
}

void MenuBarView::updatePause() {
    const bool paused = m_context.appState->isPaused();
    m_pausedBadge->setVisible(paused);
    // The button shows what a click will do, the badge what is the case: while paused, the icon is
    // the play symbol.
    m_pauseButton->setIcon(Symbols::icon(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill")));
    m_pauseButton->setToolTip(uiText(paused ? QStringLiteral("menu.resume") : QStringLiteral("menu.pause")));
}

void MenuBarView::updateJobServerStatus() {
    m_jobServerBadge->setVisible(m_context.appState->isJobServerUnavailable());
}

void MenuBarView::updateOwnership() {
    const AppState* appState = m_context.appState;
    // The order matters: a failure to lock is named even if a folder is also held elsewhere, and
    // the text with a placeholder is used only when there is a folder name to put in it.
    QString text = appState->cannotLockFolders()                     ? uiText("menu.cannotLockFolders")
                   : appState->folderHeldElsewhere().isEmpty() ? uiText("menu.waitingForLastRun")
                                                                     : uiText("menu.waitingForOtherRun").arg(appState->folderHeldElsewhere());
    // The panels are said to be served only while the job server listens; before its first try
    // nothing is said of them.
    if (appState->isServingEditors()) text += u' ' + uiText("menu.editorPanelsServed");
    else if (appState->isJobServerUnavailable()) text += u' ' + uiText("menu.editorPanelsNotServed");
    // The text is set before updateSize because calculatedHeight measures the label; a longer
    // message may wrap onto another line and needs a taller popover.
    m_ownershipBanner->setText(text);
    m_ownershipBanner->setVisible(appState->isWaitingForOwnership());
    updateSize();
}

void MenuBarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateSize();  // the stored height may have changed while the popover was closed
}

void MenuBarView::updateSize() {
    // Never taller or wider than the screen it is on can show: the content scrolls instead.
    QSize size = popoverSize();
    // A wanted height of 920 on a screen with 800 available becomes 800. Without a screen the size
    // stays as calculated.
    if (const QScreen* shown = QWidget::screen()) size = size.boundedTo(shown->availableGeometry().size());
    setFixedSize(size);
    // The popover window follows at once, not on its next layout pass.
    if (QWidget* top = window(); top != this && top->layout()) top->layout()->activate();
}

}  // namespace kestrune
