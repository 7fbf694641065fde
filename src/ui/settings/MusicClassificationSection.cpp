/*
 * Shows a two-way picker for how music is sorted and saves each change at once. A user's pick goes
 * first into the screen's shared state, then into the stored config, so the two agree. In the
 * other direction load() sets the picker from a given state. Both directions rely on the order in
 * which the segments are added.
 */
#include "ui/settings/MusicClassificationSection.h"

#include "ui/common/SegmentedControl.h"
#include "ui/common/Text.h"
#include "ui/settings/SettingsView.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kestrune {

MusicClassificationSection::MusicClassificationSection(SettingsView& view, QWidget* parent)
    : SettingsSection(Card::faint, parent) {
    setObjectName(QStringLiteral("MusicClassificationSection"));
    addTitle(uiText("settings.music_classification"));
    auto* row = new QHBoxLayout;
    row->addWidget(label(uiText("settings.mode"), 11, QFont::Normal, QColor(), this));
    // The position is the meaning here: segment 0 is mood and segment 1 is genre, both in the
    // handler below and in load().
    m_picker = new SegmentedControl(this);
    m_picker->addSegment(uiText("common.mood"));
    m_picker->addSegment(uiText("common.genre"));
    row->addWidget(m_picker);
    row->addStretch(1);
    body()->addLayout(row);
    connect(m_picker, &SegmentedControl::activated, this, [&view](int index) {
        const MusicMode mode = index == 0 ? MusicMode::mood : MusicMode::genre;
        // Picking the segment that is already in force stops here, so it causes no write.
        if (view.state().musicMode == mode) return;
        view.mutableState().musicMode = mode;
        view.commit().commit([mode](Config& config) { config.musicClassification = mode; });
    });
}

void MusicClassificationSection::load(const SettingsState& state) {
    m_picker->setCurrentIndex(state.musicMode == MusicMode::mood ? 0 : 1);
}

}  // namespace kestrune
