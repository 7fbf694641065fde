#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kestrune {

// The wizard's screens in order. The case names are sent as analytics data: keep them.
enum class OnboardingStep {
    welcome = 0,
    language = 1,
    musicClassify = 2,
    sfxSubfolders = 3,
    softwareSelection = 4,
    premierePlugin = 5,
    resolveSetup = 6,
    chromeExtension = 7,
    finderExtension = 8,
    projectSetup = 9,
    workflow = 10,
    terms = 11,
    complete = 12,
};

const QList<OnboardingStep>& allOnboardingSteps();
// No step for values outside 0...12.
std::optional<OnboardingStep> onboardingStepFromRaw(int raw);
inline int rawValue(OnboardingStep step) { return static_cast<int>(step); }
// "musicClassify"
QString onboardingStepName(OnboardingStep step);
// The vertical spacing of the step's content column.
int onboardingStepSpacing(OnboardingStep step);

}  // namespace kestrune
