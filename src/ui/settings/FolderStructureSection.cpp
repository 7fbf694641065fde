/*
 * Lets the user pick a folder preset and, for the custom one, shows the stored template or a
 * prompt to select a folder, with progress and errors below. The buttons only start work in
 * FolderTemplateSetup; results come back through its stateChanged and through configChanged, and
 * both lead to redraw. That method works out the whole display anew from three sources: the view's
 * state for the preset, the config for the template and the setup for running work and errors. The
 * setup may be null, so each use of it is guarded.
 */
#include "ui/settings/FolderStructureSection.h"

#include "app/AppState.h"
#include "app/FolderTemplateSetup.h"
#include "ui/common/AssetTypeText.h"
#include "ui/common/FolderPanel.h"
#include "ui/common/SegmentedControl.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/settings/SettingsView.h"
#include "ui/common/SystemColors.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

namespace {

// In the order of the picker's segments: a segment's index is used as an index here and the other
// way round, so both orders have to change together.
const FolderStructurePreset kPresets[] = {FolderStructurePreset::standard, FolderStructurePreset::flat,
                                          FolderStructurePreset::custom};

// A label whose text is shortened in the middle to the width it gets.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Use this instead of setText: the label's own text is only the shortened form, and the next
    // resize replaces it from m_full. The tooltip shows the whole text.
    void setFullText(const QString& text) {
        m_full = text;
        setToolTip(text);
        elide();
    }
    QString fullText() const { return m_full; }

protected:
    // Shortens from m_full again and not from the shown text, so a label that gets wider regains
    // the characters it had lost.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }
    // A label normally asks for room for its text, which would stop the row from shrinking and
    // leave nothing to shorten. The 20 pixels are the same lower bound that elide uses.
    QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }

private:
    void elide() { QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, std::max(20, width()))); }
    QString m_full;
};

}  // namespace

// Takes seconds since the epoch, fractions included: 1.5 becomes 1500 milliseconds. Date and time
// are shown in local time.
QString FolderStructureSection::analyzedAtText(TimeStamp time) {
    const QLocale locale = Localization::shared().locale();
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(time * 1000));
    // The language's long date, month abbreviated and without the weekday: "5 Jun 2025".
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Exactly four d's are the weekday name, removed with a comma or full stop and the spaces
    // after it; the single d of the day number stays. A pattern such as "dddd, d MMMM yyyy"
    // becomes "d MMMM yyyy" here and "d MMM yyyy" after the next step.
    format.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(moment.date(), format.trimmed()) + ' ' + locale.toString(moment.time(), QLocale::ShortFormat);
}

// Builds both the empty and the template view once; later changes only show, hide and fill them.
// The texts stay blank until load or one of the connected signals calls redraw.
FolderStructureSection::FolderStructureSection(SettingsView& view, QWidget* parent)
    : SettingsSection(Card::solid, parent), m_view(view), m_setup(view.context().templates) {
    setObjectName(QStringLiteral("FolderStructureSection"));
    addTitle(uiText("settings.folder_structure"));
    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(label(uiText("settings.folder_preset"), 11, QFont::Normal, QColor(), this));
    m_preset = new SegmentedControl(this);
    m_preset->addSegment(uiText("workflow.folder.standard"));
    m_preset->addSegment(uiText("workflow.folder.flat"));
    m_preset->addSegment(uiText("workflow.folder.custom"));
    presetRow->addWidget(m_preset);
    presetRow->addStretch(1);
    body()->addLayout(presetRow);

    // Holds everything that belongs to the custom preset, so hiding this one widget hides the
    // prompt, template, progress and error together.
    m_custom = new QWidget(this);
    auto* custom = new QVBoxLayout(m_custom);
    custom->setContentsMargins(0, 4, 0, 0);
    custom->setSpacing(6);

    m_empty = new QWidget(m_custom);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(6);
    empty->addWidget(secondary(uiText("settings.template.none"), 12, m_empty));
    m_select = new QPushButton(uiText("onboarding.template.select_folder"), m_empty);
    empty->addWidget(m_select, 0, Qt::AlignLeft);
    custom->addWidget(m_empty);

    m_template = new QWidget(m_custom);
    auto* shown = new QVBoxLayout(m_template);
    shown->setContentsMargins(0, 0, 0, 0);
    shown->setSpacing(6);
    auto* header = new QHBoxLayout;
    auto* folderSymbol = new QLabel(m_template);
    folderSymbol->setPixmap(Symbols::pixmap(QStringLiteral("folder.fill"), 14));
    header->addWidget(folderSymbol);
    m_folderName = label(QString(), 12, QFont::Medium, QColor(), m_template);
    header->addWidget(m_folderName, 1);
    m_change = new QPushButton(uiText("settings.template.change"), m_template);
    header->addWidget(m_change);
    shown->addLayout(header);
    m_description = secondary(QString(), 11, m_template);
    QFont italic = m_description->font();
    italic.setItalic(true);
    m_description->setFont(italic);
    shown->addWidget(m_description);
    m_analyzedAt = secondary(QString(), 10, m_template);
    shown->addWidget(m_analyzedAt);

    auto* box = new QWidget(m_template);
    box->setObjectName(QStringLiteral("mappingBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#mappingBox { background: palette(window); border-radius: 4px; }"));
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(6, 6, 6, 6);
    rows->setSpacing(2);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(10);
    // One row for each mapping field. The path labels go into m_paths in the order of
    // mappingFields, and redraw relies on that to match label and field by index.
    for (const MappingField& field : mappingFields()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        QLabel* title = label(displayName(field.type), 10, QFont::Medium, QColor(), box);
        // The same width in each row lines up the arrows and paths.
        title->setFixedWidth(90);
        row->addWidget(title);
        auto* arrow = new QLabel(box);
        arrow->setPixmap(Symbols::pixmap(QStringLiteral("arrow.right"), 8));
        row->addWidget(arrow);
        auto* path = new MiddleElidedLabel(box);
        path->setFont(mono);
        row->addWidget(path, 1);
        m_paths.append(path);
        rows->addLayout(row);
    }
    shown->addWidget(box);
    m_reanalyze = new QPushButton(uiText("settings.template.reanalyze"), m_template);
    shown->addWidget(m_reanalyze, 0, Qt::AlignLeft);
    custom->addWidget(m_template);

    m_progress = new QWidget(m_custom);
    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    QWidget* spinner = SettingsSection::spinner(40, m_progress);
    progress->addWidget(spinner);
    m_progressText = secondary(QString(), 11, m_progress);
    progress->addWidget(m_progressText, 1);
    custom->addWidget(m_progress);
    m_error = label(QString(), 11, QFont::Normal, kSystemOrange, m_custom);
    m_error->setWordWrap(true);
    custom->addWidget(m_error);
    body()->addWidget(m_custom);

    connect(m_preset, &SegmentedControl::activated, this, [this](int index) {
        const FolderStructurePreset preset = kPresets[index];
        // A click on the preset already in use writes nothing to the config.
        if (m_view.state().folderStructurePreset == preset) return;
        // The view's state comes first because redraw reads the preset from there, also when the
        // config change itself brings a redraw through configChanged.
        m_view.mutableState().folderStructurePreset = preset;
        m_view.commit().commit([preset](Config& config) { config.folderStructurePreset = preset; });
        redraw();
    });
    connect(m_select, &QPushButton::clicked, this, &FolderStructureSection::chooseFolder);
    connect(m_change, &QPushButton::clicked, this, &FolderStructureSection::chooseFolder);
    connect(m_reanalyze, &QPushButton::clicked, this, [this] {
        if (m_setup) m_setup->reanalyze();
    });
    connect(view.context().appState, &AppState::configChanged, this, &FolderStructureSection::redraw);
    if (m_setup) connect(m_setup, &FolderTemplateSetup::stateChanged, this, &FolderStructureSection::redraw);
}

void FolderStructureSection::load(const SettingsState& state) {
    // The position in kPresets is the segment index: flat is found at 1, so the second segment is
    // selected.
    m_preset->setCurrentIndex(static_cast<int>(std::find(std::begin(kPresets), std::end(kPresets), state.folderStructurePreset) -
                                               std::begin(kPresets)));
    redraw();
}

// Shared by the select and change buttons. With a template stored, the panel starts at that
// template's source folder.
void FolderStructureSection::chooseFolder() {
    FolderPanel::Request request;
    request.message = uiText("onboarding.template.panel_message");
    request.parentWindow = window();
    request.holdPopover = m_view.context().holdPopover;
    if (const auto& stored = m_view.context().appState->config().customFolderTemplate) request.startFolder = stored->sourcePath;
    // A copy for the callback, which then needs nothing from this section. It turns null if the
    // setup is destroyed while the panel is open, and the choice is then dropped, as it is when no
    // folder comes back.
    QPointer<FolderTemplateSetup> setup = m_setup;
    // The run belongs to the setup: it goes on when this section is gone.
    FolderPanel::choose(request, nullptr, [setup](const std::optional<QString>& folder) {
        if (folder && setup) setup->select(*folder);
    });
}

// Can be called at any time and as often as needed, since it reads everything afresh and keeps
// nothing from the call before.
void FolderStructureSection::redraw() {
    m_custom->setVisible(m_view.state().folderStructurePreset == FolderStructurePreset::custom);
    const std::optional<CustomFolderTemplate>& stored = m_view.context().appState->config().customFolderTemplate;
    const bool scanning = m_setup && m_setup->isScanning();
    const bool analyzing = m_setup && m_setup->isAnalyzing();
    m_empty->setVisible(!stored);
    m_template->setVisible(stored.has_value());
    if (stored) {
        m_folderName->setText(QFileInfo(stored->sourcePath).fileName());
        const FolderTypeMapping& mapping = stored->mapping;
        m_description->setText(mapping.description.value_or(QString()));
        m_description->setVisible(mapping.description.has_value());
        // Without a time the label keeps its old text, which isn't seen because the next line
        // hides it.
        if (mapping.analyzedAt)
            m_analyzedAt->setText(uiText("settings.template.analyzed_at") + ' ' + analyzedAtText(*mapping.analyzedAt));
        m_analyzedAt->setVisible(mapping.analyzedAt.has_value());
        for (qsizetype i = 0; i < m_paths.size(); ++i) {
            // Each mapping field holds a pointer to a member of the mapping, so this reads the
            // path that belongs to row i.
            const std::optional<QString>& path = mapping.*(mappingFields()[i].field);
            // A missing path and an empty one are treated alike: both show a dash in the secondary
            // colour.
            const bool present = path && !path->isEmpty();
            // The cast holds because only MiddleElidedLabel objects are put into m_paths.
            auto* shown = static_cast<MiddleElidedLabel*>(m_paths[i]);
            shown->setFullText(present ? *path : QStringLiteral("-"));
            QPalette palette = shown->palette();
            // Set in both cases, since a row that showed a dash may have a path after a new
            // analysis, and the other way round.
            palette.setColor(QPalette::WindowText, present ? QApplication::palette().color(QPalette::WindowText)
                                                           : kestrune::palette::secondaryText());
            shown->setPalette(palette);
        }
    }
    // No second analysis can be started from here while one is running.
    m_reanalyze->setEnabled(!analyzing);
    // The template view has no scanning row.
    m_progress->setVisible(analyzing || (scanning && !stored));
    // Scanning wins if both are under way. With neither, the text is set too, but the row is
    // hidden.
    m_progressText->setText(uiText(scanning ? "onboarding.template.scanning" : "onboarding.template.analyzing"));
    const std::optional<QString> error = m_setup ? m_setup->error() : std::nullopt;
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

}  // namespace kestrune
