#pragma once

#include "platform/UserDefaults.h"
#include "ui/common/FolderPanel.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace kestrune {

class AnalyticsService;
class AppState;
class FolderTemplateService;
class LoginItem;
class SetupManager;

// What the wizard talks to. The program uses the shared instances; tests give their own.
struct OnboardingServices {
    // The wait for the job server's health answer; a server that does not answer in it is down.
    static constexpr int kProbeTimeoutMs = 5000;
    static constexpr char kTermsFileName[] = "terms_and_conditions.md";

    AppState* appState = nullptr;
    SetupManager* setup = nullptr;
    LoginItem* loginItem = nullptr;
    AnalyticsService* analytics = nullptr;
    std::function<UserDefaults()> defaults;
    std::uint16_t jobServerPort = 0;
    int probeTimeoutMs = kProbeTimeoutMs;
    // Asks for a folder; the answer comes later on the main thread, and never once `receiver` is gone.
    std::function<void(const FolderPanel::Request&, QObject* receiver, FolderPanel::Completion)> chooseFolder;
    // Whether the file-manager command is on; empty: the setup manager's answer. Runs off the main thread.
    std::function<bool()> finderExtensionStatus;
    const FolderTemplateService* templates = nullptr;
    QString termsFile;

    // The program's services.
    static OnboardingServices shared();
};

}  // namespace kestrune
