/*
 * Builds the wizard screen that asks whether music is sorted into subfolders, and whether by mood
 * or by genre. Data runs in one circle: the check box and the segments write only to the shared
 * OnboardingState, its changed signal calls refresh(), and refresh() copies the state back into
 * the widgets. The settings are not touched here; OnboardingState commits the two values at Next.
 */
#include "ui/onboarding/MusicClassifyStepView.h"

#include "ui/common/Labels.h"
#include "ui/common/SegmentedControl.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/onboarding/FolderPreview.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/onboarding/OnboardingStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

namespace {
constexpr char kRoot[] = "01_Music";
}  // namespace

QStringList MusicClassifyStepView::exampleFolders(bool byGenre) {
    return byGenre ? QStringList{"EDM", "Hip Hop", "Rock", "Cinematic"} : QStringList{"Happy", "Dark", "Epic", "Peaceful"};
}

MusicClassifyStepView::MusicClassifyStepView(OnboardingState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("MusicClassifyStepView"));
    QVBoxLayout* column = onboarding_style::stepColumn(this, onboardingStepSpacing(OnboardingStep::musicClassify));
    column->addWidget(onboarding_style::stepIcon(QStringLiteral("music.note.list"), palette::brandBurntPeach(), this));
    column->addWidget(onboarding_style::stepTitle(uiText("onboarding.music.title"), 24, this));
    column->addWidget(onboarding_style::centered(onboarding_style::stepSubtitle(uiText("onboarding.music.subtitle"), 14, this)));

    auto* options = new QWidget(this);
    options->setFixedWidth(400);
    auto* optionsColumn = new QVBoxLayout(options);
    optionsColumn->setContentsMargins(0, 0, 0, 0);
    optionsColumn->setSpacing(16);
    // toggleCard fills m_toggle through the pointer, so it has to run before the connect below.
    optionsColumn->addWidget(onboarding_style::toggleCard(uiText("onboarding.music.auto_sort"), &m_toggle, options));
    connect(m_toggle, &QCheckBox::toggled, this,
            [this](bool on) { m_state.set(&OnboardingState::musicClassifyEnabled, on); });

    m_block = new QWidget(options);
    m_block->setObjectName(QStringLiteral("musicOptions"));
    auto* block = new QVBoxLayout(m_block);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(12);
    auto* sortBy = new QWidget(m_block);
    sortBy->setObjectName(QStringLiteral("sortByCard"));
    auto* sortRow = new QHBoxLayout(sortBy);
    sortRow->addWidget(textLabel(uiText("onboarding.music.sort_by"), 14, QFont::Medium, sortBy));
    sortRow->addStretch(1);
    // The same two segments as the settings' music section.
    m_picker = new SegmentedControl(sortBy);
    m_picker->addSegment(uiText("common.mood"));
    m_picker->addSegment(uiText("common.genre"));
    m_picker->setFixedWidth(200);
    // Index 0 is mood and any other index is genre. The order of the addSegment calls above and
    // the index chosen in refresh() have to agree with this.
    connect(m_picker, &SegmentedControl::activated, this, [this](int index) {
        m_state.set(&OnboardingState::musicMode, index == 0 ? MusicMode::mood : MusicMode::genre);
    });
    sortRow->addWidget(m_picker);
    onboarding_style::makeCard(sortBy, 1.0, 12);
    block->addWidget(sortBy);
    // Starts with the mood folders; the refresh() at the end of the constructor swaps them if the
    // state already says genre.
    m_preview = new FolderPreview(QLatin1String(kRoot), exampleFolders(false), m_block);
    block->addWidget(m_preview);
    optionsColumn->addWidget(m_block);
    column->addWidget(onboarding_style::centered(options));

    connect(&m_state, &OnboardingState::changed, this, &MusicClassifyStepView::refresh);
    refresh();
}

void MusicClassifyStepView::refresh() {
    // Without the blocker, setChecked could run the toggled handler and write back into the state
    // that is just being shown.
    const QSignalBlocker blocker(m_toggle);
    m_toggle->setChecked(m_state.musicClassifyEnabled);
    m_block->setVisible(m_state.musicClassifyEnabled);
    const bool byGenre = m_state.musicMode == MusicMode::genre;
    m_picker->setCurrentIndex(byGenre ? 1 : 0);
    // changed also fires for fields of other steps, so the preview gets new folders only when its
    // list differs. With genre chosen, the first refresh replaces the mood folders by the genre
    // ones and later refreshes leave them alone.
    if (m_preview->subfolders() != exampleFolders(byGenre)) m_preview->setFolders(QLatin1String(kRoot), exampleFolders(byGenre));
}

}  // namespace kestrune
