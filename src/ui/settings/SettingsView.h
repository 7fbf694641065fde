#pragma once

#include "app/Relauncher.h"
#include "app/SettingsCommit.h"
#include "ui/common/ConfirmationSheet.h"
#include "ui/settings/SettingsContext.h"
#include "ui/settings/SettingsState.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;

namespace kestrune {

class PluginInstaller;
class SettingsSection;

// The settings screen: header with back (when the host gives a way back) and title, a tab bar of
// five tabs, and the selected tab's sections in a scroll area. Each time it is shown it copies the live settings into its working
// values; every change the user makes is written at once, field by field (SettingsCommit). Its own
// writes (loading, putting a switch back, the language put-back and confirmation) run no handler.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(const SettingsContext& context, std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~SettingsView() override;

    const SettingsState& state() const { return m_state; }
    SettingsState& mutableState() { return m_state; }
    SettingsCommit& commit() { return m_commit; }
    const SettingsContext& context() const { return m_context; }

    void selectTab(SettingsTab tab);
    QAbstractButton* tabButton(SettingsTab tab) const;
    QPushButton* backButton() const { return m_back; }
    QWidget* tabContent() const { return m_content; }
    ConfirmationSheet* languageAlert() const { return m_languageAlert; }
    // Asked when a confirmed language would relaunch the program during a card offload.
    ConfirmationSheet* quitQuestion() const { return m_quitQuestion; }

    // A switch changed by the user: writes it and runs its handler.
    void flagEdited(SettingsFlag flag, bool value);
    // The user picked a language in the menu: asks before anything is written.
    void languageChosen(const QString& code);

    // The key field, as typed; commitApiKey() stores it (non-empty and new) or removes the stored
    // key (empty, and a read found one).
    void apiKeyEdited(const QString& text);
    // `then` runs once the store has answered (at once when there is nothing to store).
    void commitApiKey(std::function<void()> then = {});
    // Tests the key in the field, after storing it: the key tested is the key stored. Only the
    // newest test's answer reaches the badge; editing the key voids a running test.
    void testConnection();
    bool hasUnsavedApiKey() const { return m_keyEdited; }

signals:
    // The stored key has been read and the field holds it now.
    void apiKeyLoaded(const QString& key);
    // A save of the key failed (true) or the failure is over (false).
    void apiKeyFailed(bool failed);
    void relaunchFailed();
    void connectionStatusChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class KeyRead { pending, present, absent, failed };

    QWidget* buildHeader();
    QWidget* buildTabBar();
    void showTab();
    void loadSettings();
    void loadSections();
    void handleStartAtLoginChange(bool enabled);
    void confirmLanguage();
    void applyLanguage();
    void setConnectionStatus(ClaudeConnectionStatus status);
    void addSection(SettingsSection* section, QWidget* into);

    SettingsContext m_context;
    SettingsCommit m_commit;
    std::function<void()> m_onDismiss;
    SettingsState m_state;
    Relauncher m_relauncher;

    QPushButton* m_back = nullptr;
    QList<QAbstractButton*> m_tabButtons;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QList<QPointer<SettingsSection>> m_sections;
    QPointer<ConfirmationSheet> m_languageAlert;
    QPointer<ConfirmationSheet> m_quitQuestion;
    PluginInstaller* m_installer = nullptr;

    KeyRead m_keyRead = KeyRead::pending;
    QString m_storedKey;
    bool m_keyEdited = false;
    int m_keyReadGeneration = 0;
    int m_testSequence = 0;
};

}  // namespace kestrune
