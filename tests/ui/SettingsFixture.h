#pragma once

#include "app/AppStateFixture.h"
#include "app/FolderTemplateSetup.h"
#include "app/UpdateManager.h"
#include "platform/Notifier.h"
#include "projects/FolderTemplateService.h"
#include "projects/SetupFixture.h"
#include "projects/SetupManager.h"
#include "core/KeychainHelper.h"
#include "platform/MemoryKeyStore.h"
#include "ui/PopoverContext.h"
#include "ui/settings/SettingsContext.h"
#include "ui/settings/SettingsView.h"

#include <QColor>
#include <QTemporaryDir>

class QLabel;

#include <atomic>

#include <memory>

namespace kestrune::test {

// The in-memory key store, whose searches can be held until the test lets them answer.
class HeldKeyStore : public KeyStore {
public:
    Result<std::vector<KeyStoreItem>, KeyStoreError> find(const KeyStoreAttributes& match) override;
    Result<QString, KeyStoreError> store(const KeyStoreAttributes& attributes, const QString& label,
                                         const QByteArray& secret) override;
    Status<KeyStoreError> remove(const QString& itemId) override;

    void hold() { m_held = true; }
    void release();
    // The stored key, when there is one.
    std::optional<QString> key();

    MemoryKeyStore memory;

private:
    std::atomic<bool> m_held{false};
};

// The real file operations, except that copying a file waits while the copier is held.
class HeldCopier : public Copier {
public:
    int copyFile(const QString& from, const QString& to) override;
    std::atomic<bool> held{false};
    std::atomic<int> copies{0};
    std::atomic<int> failWith{0};  // an errno for every copy, 0: none
};

// A started application state in a temporary home (real config.json, real login item in the
// home's autostart folder, the loopback analytics backend) and the settings screen over it, with
// an in-memory key store and a relaunch that only records.
class SettingsFixture : public AppStateFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // The interface language of the run.
    virtual const char* language() const { return "en"; }

    // Starts the state over `config` (stored as config.json first).
    void start(Config config);
    SettingsContext context();
    // A shown screen; waits until the key store's first answer when `waitForKey`.
    SettingsView& open(bool waitForKey = true);
    // Saves the open screen as build/screens/<name>, scrolled so that `showing` is in view.
    void saveScreen(const QString& name, QWidget* showing = nullptr);
    // The events waiting to be sent, by type.
    QStringList queuedEventTypes() const;
    // The stored settings as JSON.
    Json storedJson() const;

    std::shared_ptr<HeldKeyStore> m_keyStore = std::make_shared<HeldKeyStore>();
    std::unique_ptr<KeychainHelper> m_keychain;
    std::unique_ptr<SettingsView> m_view;
    int m_dismissed = 0;
    QList<QStringList> m_relaunches;  // program, then its arguments
    int m_quits = 0;
    bool m_relaunchStarts = true;
    bool m_bridgeRunning = false;
    bool m_bridgeIncluded = true;
    std::function<void(const QString&, QObject*, std::function<void(bool)>)> m_testApiKey;

    // The Updates tab: the carried panel and extension in a resources folder of our own, an
    // update feed on the loopback server.
    void makeUpdates(const std::optional<QString>& feedUrl);
    QString installedPanel() const { return m_home.path() + "/" + SetupManager::kInstalledPanelFolder; }
    QTemporaryDir m_resources;
    std::shared_ptr<HeldCopier> m_copier = std::make_shared<HeldCopier>();
    std::unique_ptr<SetupManager> m_setup;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<UpdateManager> m_updates;
    QStringList m_opened;
    int m_onboardingShown = 0;
    QList<PopoverBehavior> m_popoverBehaviors;

    // The folder-structure section: the analysis service on a loopback stand-in.
    LoopbackHttpServer m_proxy;
    std::optional<QString> m_proxyURL;
    std::unique_ptr<FolderTemplateService> m_templateService;
    std::unique_ptr<FolderTemplateSetup> m_templates;
};

// The colour most of a symbol's opaque pixels have: the tint it is drawn in.
QColor inkOf(const QLabel* symbol);
// The colour in the middle of a widget as drawn.
QColor fillOf(QWidget* widget);

}  // namespace kestrune::test
