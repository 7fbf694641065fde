/*
 * Ties a checkbox to one flag of the shared state and shows a folder preview while the flag is on.
 * A click writes the flag through the state, and refresh, run at construction and on each changed
 * signal, copies it back to the checkbox and the preview. The preview thus follows the state, not
 * the checkbox directly.
 */
#include "ui/onboarding/SfxSubfoldersStepView.h"

#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/onboarding/FolderPreview.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/onboarding/OnboardingStyle.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

SfxSubfoldersStepView::SfxSubfoldersStepView(OnboardingState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("SfxSubfoldersStepView"));
    QVBoxLayout* column = onboarding_style::stepColumn(this, onboardingStepSpacing(OnboardingStep::sfxSubfolders));
    column->addWidget(onboarding_style::stepIcon(QStringLiteral("speaker.wave.3.fill"), palette::brandSandyClay(), this));
    column->addWidget(onboarding_style::stepTitle(uiText("onboarding.sfx.title"), 24, this));
    column->addWidget(onboarding_style::centered(onboarding_style::stepSubtitle(uiText("onboarding.sfx.subtitle"), 14, this)));

    auto* options = new QWidget(this);
    options->setFixedWidth(400);
    auto* optionsColumn = new QVBoxLayout(options);
    optionsColumn->setContentsMargins(0, 0, 0, 0);
    optionsColumn->setSpacing(16);
    optionsColumn->addWidget(onboarding_style::toggleCard(uiText("onboarding.sfx.auto_sort"), &m_toggle, options));
    // toggleCard has filled m_toggle through the pointer it was given, so the connection must come
    // after it.
    connect(m_toggle, &QCheckBox::toggled, this,
            [this](bool on) { m_state.set(&OnboardingState::sfxSubfoldersEnabled, on); });
    m_preview = new FolderPreview(QStringLiteral("04_SFX"), {"Impacts", "Swooshes", "Foley", "Ambience"}, options);
    optionsColumn->addWidget(m_preview);
    column->addWidget(onboarding_style::centered(options));

    connect(&m_state, &OnboardingState::changed, this, &SfxSubfoldersStepView::refresh);
    refresh();
}

void SfxSubfoldersStepView::refresh() {
    // Without the blocker, setChecked would emit toggled on a change and write the value back into
    // the state in the middle of a refresh. It lasts until the end of the method.
    const QSignalBlocker blocker(m_toggle);
    m_toggle->setChecked(m_state.sfxSubfoldersEnabled);
    m_preview->setVisible(m_state.sfxSubfoldersEnabled);
}

}  // namespace kestrune
