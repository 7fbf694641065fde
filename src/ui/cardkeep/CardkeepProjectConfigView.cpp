/*
 * Builds the form for the shoot-wide options and keeps it in step with the wizard's record,
 * m_config, which is the only place the values live. The constructor builds a section for each
 * kind of media found, then refresh() fills the controls from the record. After that, a user's
 * edit is written to the record first, and edited() then redraws the controls from it and emits
 * configChanged(). Controls of sections that were not built stay nullptr, which the redraw code
 * tests for.
 */
#include "ui/cardkeep/CardkeepProjectConfigView.h"

#include "ui/cardkeep/CardkeepBrandBadge.h"
#include "ui/cardkeep/CardkeepStepFrame.h"
#include "ui/cardkeep/SectionHeader.h"
#include "ui/cardkeep/CardkeepNameCheck.h"
#include "ui/cardkeep/TagInputView.h"
#include "ui/common/Labels.h"
#include "ui/common/SegmentedControl.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// The cast is unchecked: it holds only for widgets whose layout is a QVBoxLayout, as makeSection()
// and labelledPicker() create them.
QVBoxLayout* sectionColumn(QWidget* widget) { return static_cast<QVBoxLayout*>(widget->layout()); }

// A label over a control, spacing 4.
QWidget* labelledPicker(QWidget* parent, const QString& key, QWidget* control) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(textLabel(uiText(key), 12, QFont::Normal, block));
    // Adding the control to this layout makes it a child of `block`, so hiding the block hides
    // label and control together.
    column->addWidget(control, 0, Qt::AlignLeft);
    return block;
}

QLabel* projectHintLabel(QWidget* parent) {
    QLabel* hint = textLabel(QString(), 11, QFont::Normal, parent, palette::secondaryText());
    hint->setWordWrap(true);
    return hint;
}

// These indexes must match the order of the addSegment() calls in buildVideo().
constexpr int kByTypeSegment = 0;
constexpr int kByAngleSegment = 1;

}  // namespace

CardkeepProjectConfigView::CardkeepProjectConfigView(CardkeepProjectConfig& config, const CardkeepScanResult& scanResult,
                                                     std::function<void()> onContinue, std::function<void()> onBack,
                                                     QWidget* parent)
    : QWidget(parent), m_config(config), m_onContinue(std::move(onContinue)), m_onBack(std::move(onBack)) {
    setObjectName(QStringLiteral("CardkeepProjectConfigView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* frame = new CardkeepStepFrame(uiText(QStringLiteral("cardkeep.projectconfig.title")),
                                        uiText(QStringLiteral("cardkeep.projectconfig.continue")), 12, 16, 12, this);
    column->addWidget(frame);
    m_content = frame->content();
    if ((m_brandBadge = CardkeepBrandBadge::create(scanResult.detectedBrand, m_content)))
        frame->column()->addWidget(m_brandBadge, 0, Qt::AlignLeft);
    buildGeneral();
    // A count of 0 skips the section, here and for audio and photos below.
    if (const qsizetype count = scanResult.videoFiles().size()) buildVideo(count);
    if (const qsizetype count = scanResult.audioFiles().size()) buildAudio(count);
    if (const qsizetype count = scanResult.photoFiles().size()) buildPhotos(count);
    frame->column()->addStretch(1);
    m_continue = frame->button();
    connect(frame, &CardkeepStepFrame::backClicked, this, [this] {
        if (m_onBack) m_onBack();
    });
    connect(m_continue, &QPushButton::clicked, this, [this] {
        if (m_onContinue) m_onContinue();
    });
    // Runs last because the controls are created without the record's values and need them before
    // the step is shown.
    refresh();
}

// Each section is appended to the content column, so the order of the build calls is the order on
// screen. Without a count the header gets no badge.
QWidget* CardkeepProjectConfigView::makeSection(const QString& titleKey, const QString& icon,
                                                std::optional<qsizetype> count) {
    auto* section = new QWidget(m_content);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Counts are plain digits, without grouping.
    const std::optional<QString> badge = count ? std::optional(QString::number(*count)) : std::nullopt;
    column->addWidget(new SectionHeader(uiText(titleKey), icon, badge, std::nullopt, section), 0, Qt::AlignLeft);
    sectionColumn(m_content)->addWidget(section);
    return section;
}

// The member pointer names the switch's field in the record, so one handler serves every switch.
// The box is not set from the record here: redrawControls() does that, and a new switch must be
// added there too.
QCheckBox* CardkeepProjectConfigView::makeSwitch(QWidget* section, const QString& key,
                                                 bool CardkeepProjectConfig::*field) {
    auto* box = new QCheckBox(uiText(key), section);
    QFont font = box->font();
    font.setPixelSize(12);
    box->setFont(font);
    sectionColumn(section)->addWidget(box);
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
        m_config.*field = on;
        edited();
    });
    return box;
}

// The placeholder key is derived from the title key: "cardkeep.projectconfig.persons" gives
// "cardkeep.projectconfig.persons.placeholder". The field is given the record's list, and the
// handler copies nothing back.
TagInputView* CardkeepProjectConfigView::makeTagField(QWidget* section, const QString& titleKey,
                                                      QStringList CardkeepProjectConfig::*field) {
    auto* view = new TagInputView(uiText(titleKey), uiText(titleKey + QStringLiteral(".placeholder")),
                                  m_config.*field, section);
    sectionColumn(section)->addWidget(view);
    connect(view, &TagInputView::tagsChanged, this, &CardkeepProjectConfigView::edited);
    return view;
}

void CardkeepProjectConfigView::buildGeneral() {
    m_general = makeSection(QStringLiteral("cardkeep.projectconfig.general"), QStringLiteral("gearshape"), std::nullopt);
    m_multiDay = makeSwitch(m_general, QStringLiteral("cardkeep.projectconfig.multiday"),
                            &CardkeepProjectConfig::isMultiDayShoot);
    m_dateSource = new SegmentedControl(m_general);
    // Segments follow the order of allCardkeepDateSources(), so a segment's index is also the
    // index of its source in that list. The handler below and redrawControls() both rely on this.
    for (const CardkeepDateSource source : allCardkeepDateSources()) m_dateSource->addSegment(displayName(source));
    m_dateSourceBlock = labelledPicker(m_general, QStringLiteral("cardkeep.projectconfig.datesource"), m_dateSource);
    sectionColumn(m_general)->addWidget(m_dateSourceBlock);
    connect(m_dateSource, &SegmentedControl::activated, this, [this](int index) {
        // value() falls back to materialDate for an index outside the list.
        m_config.dateSource = allCardkeepDateSources().value(index, CardkeepDateSource::materialDate);
        edited();
    });
}

void CardkeepProjectConfigView::buildVideo(qsizetype count) {
    m_video = makeSection(QStringLiteral("cardkeep.projectconfig.video"), QStringLiteral("film"), count);
    m_multiCamera = makeSwitch(m_video, QStringLiteral("cardkeep.projectconfig.multicam"),
                               &CardkeepProjectConfig::hasMultipleCameras);
    m_multiCameraHint = projectHintLabel(m_video);
    m_multiCameraHint->setText(uiText(QStringLiteral("cardkeep.projectconfig.multicam.hint")));
    sectionColumn(m_video)->addWidget(m_multiCameraHint);
    m_splitMode = new SegmentedControl(m_video);
    m_splitMode->addSegment(uiText(QStringLiteral("cardkeep.camera.split.type")));
    m_splitMode->addSegment(uiText(QStringLiteral("cardkeep.camera.split.angle")));
    m_splitModeBlock = labelledPicker(m_video, QStringLiteral("cardkeep.projectconfig.splitmode"), m_splitMode);
    m_splitModeHint = projectHintLabel(m_splitModeBlock);
    // Placed inside the block, below the picker, so it is hidden along with it.
    sectionColumn(m_splitModeBlock)->addWidget(m_splitModeHint);
    sectionColumn(m_video)->addWidget(m_splitModeBlock);
    connect(m_splitMode, &SegmentedControl::activated, this, [this](int index) {
        m_config.cameraSplitMode =
            index == kByAngleSegment ? CardkeepCameraSplitMode::byAngle : CardkeepCameraSplitMode::byType;
        edited();
    });
}

void CardkeepProjectConfigView::buildAudio(qsizetype count) {
    m_audio = makeSection(QStringLiteral("cardkeep.projectconfig.audio"), QStringLiteral("waveform"), count);
    m_persons = makeTagField(m_audio, QStringLiteral("cardkeep.projectconfig.persons"), &CardkeepProjectConfig::audioPersons);
    // Gives the persons field a check from the start, until the actual kind of disk is passed in.
    // It must come after m_persons is set, or the call returns without doing anything.
    setDestinationFileSystem(FileSystemKind::posix);
    m_wildtrack = makeSwitch(m_audio, QStringLiteral("cardkeep.projectconfig.wildtrack"), &CardkeepProjectConfig::hasWildtrack);
    m_audioPerDay = makeSwitch(m_audio, QStringLiteral("cardkeep.projectconfig.audio_per_day"),
                               &CardkeepProjectConfig::linkAudioToDayStructure);
}

void CardkeepProjectConfigView::setDestinationFileSystem(FileSystemKind kind) {
    // A card without audio has no persons field, so callers need not test for one.
    if (!m_persons) return;
    // Each person is a folder.
    m_persons->setCheck([kind](const QString& name) { return folderNameRefusal(name, kind); });
}

void CardkeepProjectConfigView::buildPhotos(qsizetype count) {
    m_photos = makeSection(QStringLiteral("cardkeep.projectconfig.photos"), QStringLiteral("photo"), count);
    m_categories = makeTagField(m_photos, QStringLiteral("cardkeep.projectconfig.categories"),
                                &CardkeepProjectConfig::photoCategories);
    m_splitRaw = makeSwitch(m_photos, QStringLiteral("cardkeep.projectconfig.split_raw"), &CardkeepProjectConfig::splitRawJpeg);
}

// Redraws before the signal, so listeners find the dependent blocks already shown or hidden.
void CardkeepProjectConfigView::edited() {
    // The tag fields show their own edits.
    redrawControls();
    emit configChanged();
}

// For changes made to the record from outside this view: unlike edited(), it also refreshes the
// tag fields and emits nothing itself.
void CardkeepProjectConfigView::refresh() {
    redrawControls();
    if (m_persons) m_persons->refresh();
    if (m_categories) m_categories->refresh();
}

void CardkeepProjectConfigView::redrawControls() {
    const auto setSwitch = [](QCheckBox* box, bool on) {
        if (!box) return;
        // Without the blocker, setChecked() would emit toggled() whenever the state changes, and a
        // mere redraw would run edited() and report a change nobody made.
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    };
    setSwitch(m_multiDay, m_config.isMultiDayShoot);
    m_dateSource->setCurrentIndex(static_cast<int>(allCardkeepDateSources().indexOf(m_config.dateSource)));
    // Only the visibility follows the switch. The chosen source stays in the record and is back
    // when the switch is turned on again.
    m_dateSourceBlock->setVisible(m_config.isMultiDayShoot);
    if (m_video) {
        setSwitch(m_multiCamera, m_config.hasMultipleCameras);
        // The hint and the split block take turns. With several cameras and the mode still `none`,
        // the hint is hidden and the block shows with no segment checked.
        m_multiCameraHint->setVisible(!m_config.hasMultipleCameras);
        m_splitModeBlock->setVisible(m_config.hasMultipleCameras);
        const CardkeepCameraSplitMode mode = m_config.cameraSplitMode;
        // `none` has no segment: none is checked until the user picks one.
        m_splitMode->setCurrentIndex(mode == CardkeepCameraSplitMode::byAngle  ? kByAngleSegment
                                     : mode == CardkeepCameraSplitMode::byType ? kByTypeSegment
                                                                               : -1);
        // Every mode but byAngle, `none` included, gets the camera names text.
        m_splitModeHint->setText(uiText(mode == CardkeepCameraSplitMode::byAngle
                                            ? QStringLiteral("cardkeep.projectconfig.camera_angles.placeholder")
                                            : QStringLiteral("cardkeep.projectconfig.camera_names.placeholder")));
    }
    if (m_audio) {
        setSwitch(m_wildtrack, m_config.hasWildtrack);
        setSwitch(m_audioPerDay, m_config.linkAudioToDayStructure);
    }
    if (m_photos) {
        setSwitch(m_splitRaw, m_config.splitRawJpeg);
    }
}

}  // namespace kestrune
