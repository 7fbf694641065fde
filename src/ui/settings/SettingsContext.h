#pragma once

#include "app/FeedbackSender.h"
#include "app/Relauncher.h"
#include "platform/UserDefaults.h"

#include <QObject>
#include <QString>

#include <functional>

namespace kestrune {

class AnalyticsService;
class AppState;
class CardkeepTransferManager;
class FolderTemplateSetup;
class KeychainHelper;
class LoginItem;
class SetupManager;
class UpdateManager;
enum class PopoverBehavior;

// What the settings screen works with. The program uses the shared instances; tests give their
// own (an in-memory key store, a login item in a temporary folder, a relaunch that starts nothing).
struct SettingsContext {
    AppState* appState = nullptr;
    KeychainHelper* keychain = nullptr;
    LoginItem* loginItem = nullptr;
    AnalyticsService* analytics = nullptr;
    std::function<UserDefaults()> defaults;
    Relauncher::Options relaunch;
    // The offloads a relaunch would stop; null: the program's own.
    CardkeepTransferManager* transferManager = nullptr;
    // Whether the language-model service accepts a key; the answer comes on the main thread.
    std::function<void(const QString& key, QObject* receiver, std::function<void(bool)> done)> testApiKey;
    std::function<bool()> isBridgeRunning;
    std::function<bool()> isBridgeIncluded;  // empty: the bridge counts as part of the installation
    // Holds the hosting popover open while a dialog has the focus; empty in a window of its own.
    std::function<void(PopoverBehavior)> holdPopover;
    UpdateManager* updates = nullptr;
    SetupManager* setup = nullptr;
    std::function<void()> showOnboarding;
    FolderTemplateSetup* templates = nullptr;
    std::function<void(const QString& url)> openUrl;
    FeedbackSenderOptions feedback;

    // The program's services over the given state.
    static SettingsContext shared(AppState* appState);
};

}  // namespace kestrune
