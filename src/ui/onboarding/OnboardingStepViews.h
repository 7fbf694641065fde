#pragma once

#include "ui/onboarding/OnboardingStep.h"

class QWidget;

namespace kestrune {

class OnboardingState;

// The screen of one step over the wizard's state.
QWidget* makeOnboardingStepView(OnboardingStep step, OnboardingState& state, QWidget* parent);

}  // namespace kestrune
