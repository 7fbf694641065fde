/*
 * Builds the settings screen and carries each edit from a section to where it is kept. Sections
 * are filled from one shared working state and report switches back through flagEdited, which
 * updates that state before writing the setting. The selected tab's sections exist only while it
 * is selected; the state outlives them and refills them when a tab is rebuilt. Showing the view
 * reloads the settings and starts an asynchronous read of the language-model key. Answers that
 * arrive late are told apart by counters: one for key reads, one for connection tests.
 */
#include "ui/settings/SettingsView.h"

#include "app/AppState.h"
#include "core/AnalyticsService.h"
#include "core/KeychainHelper.h"
#include "platform/LoginItem.h"
#include "ui/common/ConfirmationSheet.h"
#include "ui/common/OffloadQuitQuestion.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/settings/AnalyticsSection.h"
#include "ui/settings/AppUpdateSection.h"
#include "ui/settings/DownloadsFolderSection.h"
#include "ui/settings/FeedbackTabView.h"
#include "ui/settings/FolderStructureSection.h"
#include "ui/settings/PluginInstaller.h"
#include "ui/settings/PluginUpdateSection.h"
#include "ui/settings/SetupSection.h"
#include "ui/settings/WebsiteListSection.h"
#include "ui/settings/ClaudeClassificationSection.h"
#include "ui/settings/GenreMoodDetectionSection.h"
#include "ui/settings/LanguageSection.h"
#include "ui/settings/MusicClassificationSection.h"
#include "ui/settings/ProjectBehaviorSection.h"
#include "ui/settings/ProjectRootsSection.h"
#include "ui/settings/SettingsTabButton.h"
#include "ui/settings/SfxSubfoldersSection.h"
#include "ui/settings/WindowBehaviorSection.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// A plain QWidget paints its palette's Window colour only with autoFillBackground on, so both are
// set. The palette is copied, changed and set again, which leaves its other colours as they were.
void fillBackground(QWidget* widget, qreal opacity) {
    QColor color = kestrune::palette::controlBackground();
    color.setAlphaF(opacity);
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

}  // namespace

// context.appState is dereferenced here and again at each load, so it must not be null and must
// outlive the view. The working state still holds its start values at this point; the real
// settings arrive with the first show event.
SettingsView::SettingsView(const SettingsContext& context, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_commit(*context.appState),
      m_onDismiss(std::move(onDismiss)),
      m_relauncher(context.relaunch) {
    setObjectName(QStringLiteral("SettingsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(SettingsSection::divider(this));
    layout->addWidget(buildTabBar());
    layout->addWidget(SettingsSection::divider(this));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(m_scroll, 1);
    // Has to come last: showTab marks the buttons made by buildTabBar and puts its content into
    // m_scroll, so both must exist by now.
    showTab();
}

SettingsView::~SettingsView() = default;

QWidget* SettingsView::buildHeader() {
    auto* header = new QWidget(this);
    fillBackground(header, 1.0);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);

    const auto backLabel = [](QPushButton* button) {
        button->setIcon(Symbols::icon(QStringLiteral("chevron.left")));
        button->setIconSize(QSize(12, 12));
        QFont font = button->font();
        font.setPixelSize(13);
        button->setFont(font);
        button->setFlat(true);
    };
    m_back = new QPushButton(uiText("common.back"), header);
    m_back->setObjectName(QStringLiteral("dismissButton"));
    backLabel(m_back);
    QPalette accent = m_back->palette();
    accent.setColor(QPalette::ButtonText, kestrune::palette::accent());
    m_back->setPalette(accent);
    m_back->setCursor(Qt::PointingHandCursor);
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_onDismiss) m_onDismiss();
    });
    // Without a way back (a window of its own) the link would lead nowhere; its room keeps the
    // title in the middle.
    QSizePolicy keepRoom = m_back->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_back->setSizePolicy(keepRoom);
    if (!m_onDismiss) m_back->hide();
    row->addWidget(m_back);
    row->addStretch(1);

    auto* title = new QLabel(uiText("common.settings"), header);
    QFont font = title->font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    row->addWidget(title);
    row->addStretch(1);

    // An empty twin of the back button keeps the title in the middle.
    auto* invisible = new QWidget(header);
    // Measured after the icon and font are set, since both change the button's size hint. Equal
    // widths at the two ends and equal stretches between them centre the title.
    invisible->setFixedSize(m_back->sizeHint());
    row->addWidget(invisible);
    return header;
}

QWidget* SettingsView::buildTabBar() {
    auto* bar = new QWidget(this);
    fillBackground(bar, 0.5);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(0);
    for (SettingsTab tab : allSettingsTabs()) {
        auto* button = new SettingsTabButton(tab, bar);
        button->setObjectName(QStringLiteral("tab") + rawValue(tab));
        connect(button, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        // Appended in the order of allSettingsTabs(), which tabButton() relies on to turn a tab
        // into an index.
        m_tabButtons.append(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    return bar;
}

QAbstractButton* SettingsView::tabButton(SettingsTab tab) const {
    // A tab that is not in the list has index -1, for which QList::value returns a null pointer
    // instead of failing.
    return m_tabButtons.value(allSettingsTabs().indexOf(tab));
}

void SettingsView::selectTab(SettingsTab tab) {
    // Choosing the tab already on screen keeps its widgets, and with them whatever they hold that
    // is not in the state. The m_content test lets the same tab through while nothing has been
    // built yet.
    if (m_state.selectedTab == tab && m_content) return;
    m_state.selectedTab = tab;
    showTab();
}

void SettingsView::addSection(SettingsSection* section, QWidget* into) {
    into->layout()->addWidget(section);
    // Connected before the load, which does no harm: if filling a switch emits flagEdited with the
    // state's own value, the handler finds nothing changed and returns.
    connect(section, &SettingsSection::flagEdited, this, &SettingsView::flagEdited);
    section->load(m_state);
    m_sections.append(section);
}

// Builds the selected tab's content from scratch on each call. A section therefore must not be the
// sole holder of a value that should survive a change of tab.
void SettingsView::showTab() {
    for (QAbstractButton* button : m_tabButtons) {
        // The cast holds because buildTabBar puts nothing but SettingsTabButton objects into this
        // list.
        auto* tabButton = static_cast<SettingsTabButton*>(button);
        tabButton->setSelected(tabButton->tab() == m_state.selectedTab);
    }
    // Emptied before the new sections are added, so that loadSections reaches only those of the
    // tab now shown.
    m_sections.clear();
    // Created without a parent; the scroll area takes ownership in setWidget below.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent") + rawValue(m_state.selectedTab));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    switch (m_state.selectedTab) {
    case SettingsTab::general:
        addSection(new LanguageSection(*this, content), content);
        addSection(new ProjectRootsSection(*this, content), content);
        addSection(new DownloadsFolderSection(*this, content), content);
        addSection(new WindowBehaviorSection(*this, content), content);
        addSection(new ProjectBehaviorSection(content), content);
        addSection(new FolderStructureSection(*this, content), content);
        addSection(new AnalyticsSection(content), content);
        break;
    case SettingsTab::classification:
        addSection(new MusicClassificationSection(*this, content), content);
        addSection(new SfxSubfoldersSection(content), content);
        addSection(new ClaudeClassificationSection(*this, content), content);
        addSection(new GenreMoodDetectionSection(content), content);
        break;
    case SettingsTab::websites:
        addSection(new WebsiteListSection(WebsiteListSection::Kind::stock, *this, content), content);
        addSection(new WebsiteListSection(WebsiteListSection::Kind::blacklist, *this, content), content);
        break;
    case SettingsTab::updates:
        if (m_context.updates) addSection(new AppUpdateSection(*this, content), content);
        if (m_context.updates && m_context.setup) {
            // Made on the first visit to this tab and owned by the view, not by the content. It
            // survives a change of tab, so a later visit's sections connect to the same installer.
            if (!m_installer) m_installer = new PluginInstaller(*m_context.setup, this);
            addSection(new PluginUpdateSection(*this, *m_installer, content), content);
            addSection(new SetupSection(*this, *m_installer, content), content);
        }
        break;
    case SettingsTab::feedback:
        addSection(new FeedbackTabView(*m_context.appState, m_context.feedback, content), content);
        break;
    }
    column->addStretch(1);
    m_scroll->setWidget(content);  // deletes the previous tab's content
    m_content = content;
}

// ---- load ------------------------------------------------------------------------------------

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadSettings();
}

void SettingsView::hideEvent(QHideEvent* event) {
    // A typed key is kept even when nothing else changes before the window goes.
    if (m_keyEdited) commitApiKey();
    QWidget::hideEvent(event);
}

// Fills the working values at once, while the key follows whenever the store answers. Both marks
// of the key are reset first, so until then commitApiKey treats the stored key as unknown.
void SettingsView::loadSettings() {
    m_state.load(m_context.appState->config());
    m_keyEdited = false;
    m_keyRead = KeyRead::pending;
    // Each load gets its own number. If the view is shown twice quickly, the first read carries 1
    // while the counter is already 2, so its answer is dropped and cannot overwrite the newer one.
    const int generation = ++m_keyReadGeneration;
    if (m_context.keychain) {
        m_context.keychain->read(KeychainHelper::kClaudeApiKeyAccount, this,
                                 [this, generation](KeychainHelper::KeyRead read) {
                                     if (generation != m_keyReadGeneration) return;
                                     using Outcome = KeychainHelper::KeyRead::Outcome;
                                     m_keyRead = read.outcome == Outcome::present  ? KeyRead::present
                                                 : read.outcome == Outcome::absent ? KeyRead::absent
                                                                                   : KeyRead::failed;
                                     // Remembered even when the user has typed meanwhile:
                                     // commitApiKey compares the field with it to see whether a
                                     // save is needed.
                                     if (m_keyRead == KeyRead::present) m_storedKey = read.value;
                                     // What the user typed meanwhile stays.
                                     if (m_keyEdited) return;
                                     // An absent key and a failed read both leave the field empty;
                                     // m_keyRead keeps them apart, which matters when an empty
                                     // field is committed.
                                     m_state.claudeAPIKey = m_keyRead == KeyRead::present ? read.value : QString();
                                     emit apiKeyLoaded(m_state.claudeAPIKey);
                                 });
    }
    loadSections();
}

void SettingsView::loadSections() {
    // The entries are guarded pointers, so a section that has been deleted reads as null and is
    // passed over.
    for (const QPointer<SettingsSection>& section : m_sections)
        if (section) section->load(m_state);
}

// ---- handlers --------------------------------------------------------------------------------

void SettingsView::flagEdited(SettingsFlag flag, bool value) {
    // A reference into the working state, so the assignment below updates the state itself.
    // Comparing first stops a value that is already there from being written or reported again.
    bool& field = flagValue(m_state, flag);
    if (field == value) return;
    field = value;
    // Takes its own path because the setting may be written only after the login item has accepted
    // the change.
    if (flag == SettingsFlag::startAtLogin) return handleStartAtLoginChange(value);
    m_commit.setFlag(configFlag(flag), value);
    // Consent goes to the analytics service as opting in or out, and is not also tracked as a
    // feature. The setting itself has been written even when there is no service.
    if (flag == SettingsFlag::analyticsEnabled) {
        if (!m_context.analytics) return;
        if (value)
            m_context.analytics->optIn();
        else
            m_context.analytics->optOut();
        return;
    }
    const QString feature = trackedFeatureName(flag);
    if (!feature.isEmpty() && m_context.analytics)
        m_context.analytics->track(AnalyticsEvent::featureToggled(feature, value));
}

// Changes the login item first and writes the setting only if that worked. A missing login item
// counts as a failure, so the switch goes back.
void SettingsView::handleStartAtLoginChange(bool enabled) {
    LoginItem* item = m_context.loginItem;
    const bool changed = item && (enabled ? item->enableStartAtLogin().ok() : item->disableStartAtLogin().ok());
    if (changed) {
        m_commit.setFlag(&Config::startAtLogin, enabled);
        // Reported once the login item has really changed.
        if (m_context.analytics)
            m_context.analytics->track(AnalyticsEvent::featureToggled(trackedFeatureName(SettingsFlag::startAtLogin), enabled));
        return;
    }
    // Put back on the next turn of the event loop, after the switch has finished handling its own
    // change. flagEdited has already stored the new value, so the state is reverted before the
    // sections reload. With this view as context, the timer does nothing once the view is gone.
    QTimer::singleShot(0, this, [this, enabled] {
        m_state.startAtLogin = !enabled;
        loadSections();
    });
}

void SettingsView::languageChosen(const QString& code) {
    if (code == m_state.appLanguage) return;
    m_state.pendingLanguage = code;
    // The menu shows the language in use until the change is confirmed.
    loadSections();
    m_state.showLanguageChangeAlert = true;
    // Picking another language while a question is open replaces that question. The newer code is
    // already in pendingLanguage, so the new sheet's answer applies to it.
    if (m_languageAlert) m_languageAlert->deleteLater();
    m_languageAlert = new ConfirmationSheet(uiText("settings.language.change_title"),
                                            uiText("settings.language.change_message"),
                                            uiText("settings.language.change_confirm"), uiText("common.cancel"),
                                            false, this);
    connect(m_languageAlert, &ConfirmationSheet::confirmed, this, [this] {
        // The flag is cleared first because confirmLanguage may go straight through to the
        // relaunch.
        m_state.showLanguageChangeAlert = false;
        confirmLanguage();
    });
    connect(m_languageAlert, &ConfirmationSheet::cancelled, this, [this] {
        m_state.showLanguageChangeAlert = false;
        m_state.pendingLanguage.reset();
    });
}

// The relaunch ends this program, and ending it stops every card offload: during one it asks the
// question Quit asks. Cancel keeps the offload, and the language in use (nothing is written).
void SettingsView::confirmLanguage() {
    if (!m_state.pendingLanguage) return;
    if (!OffloadQuitQuestion::isNeeded(m_context.transferManager)) return applyLanguage();
    // One question at a time. Its answer reads pendingLanguage only when given, so it covers the
    // latest choice.
    if (m_quitQuestion) return;
    m_quitQuestion = OffloadQuitQuestion::ask(this);
    // Answered: it goes (later), and the next confirmation asks again.
    connect(m_quitQuestion, &ConfirmationSheet::confirmed, this, [this] {
        m_quitQuestion = nullptr;
        applyLanguage();
    });
    connect(m_quitQuestion, &ConfirmationSheet::cancelled, this, [this] {
        m_quitQuestion = nullptr;
        m_state.pendingLanguage.reset();
    });
}

// The order matters: the setting and the language list are written and synchronized before the
// relaunch, so that the next start can find them. If the relaunch fails, the new language stays
// written and the signal tells listeners that this program is still running.
void SettingsView::applyLanguage() {
    if (!m_state.pendingLanguage) return;
    const QString code = *m_state.pendingLanguage;
    m_state.appLanguage = code;
    loadSections();
    m_commit.setLanguage(code);
    UserDefaults defaults = m_context.defaults ? m_context.defaults() : UserDefaults::standard();
    defaults.set(QString::fromLatin1(AppState::kLanguagesKey), QStringList{code});
    defaults.synchronize();
    if (!m_relauncher.relaunch()) emit relaunchFailed();
}

// ---- the language-model key ------------------------------------------------------------------

void SettingsView::apiKeyEdited(const QString& text) {
    m_state.claudeAPIKey = text;
    m_keyEdited = true;
    // The badge vouched for another key.
    ++m_testSequence;
    setConnectionStatus({});
}

// The one place where the status changes, so that each change is also announced.
void SettingsView::setConnectionStatus(ClaudeConnectionStatus status) {
    m_state.claudeConnectionStatus = std::move(status);
    emit connectionStatusChanged();
}

void SettingsView::testConnection() {
    if (m_state.claudeAPIKey.isEmpty()) return;
    // Numbers this test so that older answers can be recognised. If it is test 5 and the key is
    // then edited, the counter moves to 6 and the answer to 5 is ignored. The number is checked
    // twice, since both the save and the test itself may take time.
    const int sequence = ++m_testSequence;
    setConnectionStatus({ClaudeConnectionStatus::Kind::testing, {}});
    // The key is captured by value, so what is tested is the text from the moment of the click.
    commitApiKey([this, sequence, key = m_state.claudeAPIKey] {
        if (sequence != m_testSequence || !m_context.testApiKey) return;
        m_context.testApiKey(key, this, [this, sequence](bool accepted) {
            if (sequence != m_testSequence) return;
            if (accepted)
                setConnectionStatus({ClaudeConnectionStatus::Kind::connected, {}});
            else
                setConnectionStatus({ClaudeConnectionStatus::Kind::failed, QStringLiteral("Connection failed")});
        });
    });
}

// Ends in one of four ways: no store, an empty field, text equal to the stored key, or a real
// save. On the paths that need no store call, `then` runs before this method returns, so callers
// must not count on it coming later.
void SettingsView::commitApiKey(std::function<void()> then) {
    if (!m_context.keychain) {
        if (then) then();
        return;
    }
    const QString text = m_state.claudeAPIKey;
    const QString key = QString::fromLatin1(KeychainHelper::kClaudeApiKeyAccount);
    if (text.isEmpty()) {
        // Only a read that found a key proves there is one to remove: a failed or unanswered read
        // must not turn into a deletion.
        m_keyEdited = false;
        if (m_keyRead != KeyRead::present) {
            if (then) then();
            return;
        }
        // The record of the stored key is cleared along with the removal, so committing an empty
        // field again sends no second removal.
        m_keyRead = KeyRead::absent;
        m_storedKey.clear();
        m_context.keychain->remove(key, this, then);
        return;
    }
    // The comparison counts only while a key is known to be stored. After a failed read,
    // m_storedKey proves nothing, so the text is saved even if it happens to match.
    if (m_keyRead == KeyRead::present && text == m_storedKey) {
        m_keyEdited = false;
        if (then) then();
        return;
    }
    // Cleared before the save starts: typing while it runs sets the mark again, and a successful
    // answer leaves that mark alone.
    m_keyEdited = false;
    m_context.keychain->save(key, text, this, [this, text, then](bool stored) {
        if (stored) {
            m_keyRead = KeyRead::present;
            // The text that was sent, not the field, which may have changed since. The next commit
            // of the same text then ends early.
            m_storedKey = text;
            emit apiKeyFailed(false);
        } else {
            m_keyEdited = m_state.claudeAPIKey == text;
            emit apiKeyFailed(true);
        }
        if (then) then();
    });
}

}  // namespace kestrune
