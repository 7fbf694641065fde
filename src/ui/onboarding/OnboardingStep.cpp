/*
 * Lists the wizard's steps and maps them to numbers, names and column spacing. The step machine
 * walks by raw number, so the list and the range check both count from 0 to complete, which has to
 * stay the last value with no gaps before it.
 */
#include "ui/onboarding/OnboardingStep.h"

namespace kestrune {

const QList<OnboardingStep>& allOnboardingSteps() {
    // Built on the first call and shared afterwards, so the returned reference stays valid for
    // callers.
    static const QList<OnboardingStep> steps = [] {
        QList<OnboardingStep> list;
        for (int raw = 0; raw <= rawValue(OnboardingStep::complete); ++raw) list.append(static_cast<OnboardingStep>(raw));
        return list;
    }();
    return steps;
}

std::optional<OnboardingStep> onboardingStepFromRaw(int raw) {
    // Tested before the cast: -1 and 13 give no step, 12 gives complete.
    if (raw < 0 || raw > rawValue(OnboardingStep::complete)) return std::nullopt;
    return static_cast<OnboardingStep>(raw);
}

QString onboardingStepName(OnboardingStep step) {
    // Without a default case a compiler can warn about a step that has no name; a value outside
    // the enum reaches the empty string below.
    switch (step) {
    case OnboardingStep::welcome: return QStringLiteral("welcome");
    case OnboardingStep::language: return QStringLiteral("language");
    case OnboardingStep::musicClassify: return QStringLiteral("musicClassify");
    case OnboardingStep::sfxSubfolders: return QStringLiteral("sfxSubfolders");
    case OnboardingStep::softwareSelection: return QStringLiteral("softwareSelection");
    case OnboardingStep::premierePlugin: return QStringLiteral("premierePlugin");
    case OnboardingStep::resolveSetup: return QStringLiteral("resolveSetup");
    case OnboardingStep::chromeExtension: return QStringLiteral("chromeExtension");
    case OnboardingStep::finderExtension: return QStringLiteral("finderExtension");
    case OnboardingStep::projectSetup: return QStringLiteral("projectSetup");
    case OnboardingStep::workflow: return QStringLiteral("workflow");
    case OnboardingStep::terms: return QStringLiteral("terms");
    case OnboardingStep::complete: return QStringLiteral("complete");
    }
    return {};
}

int onboardingStepSpacing(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::resolveSetup:
    case OnboardingStep::chromeExtension:
    case OnboardingStep::finderExtension: return 20;
    case OnboardingStep::workflow:
    case OnboardingStep::terms: return 16;
    default: return 24;
    }
}

}  // namespace kestrune
