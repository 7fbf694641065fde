/*
 * Lets the user choose project, asset type and subfolder for one download item and hands the
 * choice to QueueItemEditor. The select methods, the text field and the overlay for a new name
 * change the selection and then call refreshChoices(), which redraws all that depends on it.
 * currentChoice() turns the selection into what would be filed, and both the preview line and
 * confirmSelection() use it, so the line shows what Confirm would do. Nothing is written before
 * Confirm, and closing the panel is left to the onDismiss callback.
 */
#include "ui/queue/ProjectPickerView.h"

#include "app/AppState.h"
#include "core/GenreList.h"
#include "core/MoodList.h"
#include "core/NLEType.h"
#include "core/PathChecks.h"
#include "projects/PathResolver.h"
#include "ui/common/AssetTypeText.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/queue/QueueItemEditor.h"
#include "ui/common/Labels.h"
#include "ui/common/ProjectLabels.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

constexpr int kSheetWidth = 320;

QString projectSymbol(const ProjectInfo& project) {
    // A path of no known type becomes -1, which matches no case and so ends at the plain document
    // symbol.
    switch (nleTypeFromProjectPath(project.projectPath).value_or(NLEType(-1))) {
    case NLEType::premiere: return QStringLiteral("film.fill");
    case NLEType::resolve: return QStringLiteral("film.stack.fill");
    }
    return QStringLiteral("doc.fill");
}

QLabel* text(const QString& value, int pixelSize, QWidget* parent, QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(value, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

void addCheckedAction(QMenu* menu, const QString& label, bool checked, const QIcon& icon,
                      const std::function<void()>& choose) {
    QAction* action = menu->addAction(icon, label);
    action->setCheckable(true);
    action->setChecked(checked);
    // The menu is the connection's context, so the callback cannot fire after the menu is gone.
    QObject::connect(action, &QAction::triggered, menu, choose);
}

}  // namespace

// Builds all widgets first and reads the item last, because filling the text field already
// triggers refreshChoices(), which touches most of them.
ProjectPickerView::ProjectPickerView(AppState& appState, std::optional<DownloadItem> item,
                                     std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent),
      m_appState(appState),
      m_item(std::move(item)),
      m_onDismiss(std::move(onDismiss)),
      m_editor(std::make_unique<QueueItemEditor>(appState)) {
    setObjectName(QStringLiteral("ProjectPickerView"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("pickerHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#pickerHeader { background: rgba(0,0,0,10); }"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 16, 20, 16);
    auto* headerSymbol = new QLabel(header);
    headerSymbol->setPixmap(Symbols::pixmap(QStringLiteral("folder.badge.plus"), 20));
    headerRow->addWidget(headerSymbol);
    headerRow->addWidget(text(uiText(QStringLiteral("picker.choose_project_type")), 16, header, QFont::DemiBold));
    headerRow->addStretch();
    column->addWidget(header);
    column->addWidget(faintDivider(this));

    auto* content = new QVBoxLayout;
    content->setContentsMargins(0, 20, 0, 0);
    content->setSpacing(20);

    m_projectButton = menuButton(QStringLiteral("projectButton"));
    m_projectMenu = new QMenu(m_projectButton);
    // Filled at each opening, so the list of recent projects and the tick are current.
    connect(m_projectMenu, &QMenu::aboutToShow, this, &ProjectPickerView::fillProjectMenu);
    m_projectButton->setMenu(m_projectMenu);
    content->addWidget(section(uiText(QStringLiteral("Project")), QStringLiteral("folder"), m_projectButton));

    m_typeButton = menuButton(QStringLiteral("typeButton"));
    auto* typeMenu = new QMenu(m_typeButton);
    for (AssetType type : kAllAssetTypes) {
        // Unknown cannot be picked, but an item predicted as unknown still shows it on the button
        // until another type is chosen.
        if (type == AssetType::unknown) continue;
        QAction* action = typeMenu->addAction(Symbols::icon(iconName(type)), displayName(type));
        connect(action, &QAction::triggered, this, [this, type] { selectType(type); });
    }
    m_typeButton->setMenu(typeMenu);
    content->addWidget(section(uiText(QStringLiteral("Type")), QStringLiteral("tag"), m_typeButton));

    auto* moodGenreRow = new QWidget(this);
    auto* moodGenre = new QHBoxLayout(moodGenreRow);
    moodGenre->setContentsMargins(0, 0, 0, 0);
    moodGenre->setSpacing(10);
    m_moodGenreButton = menuButton(QStringLiteral("moodGenreButton"));
    m_moodGenreMenu = new QMenu(m_moodGenreButton);
    // Built when it opens, so it follows the music setting as it is now.
    connect(m_moodGenreMenu, &QMenu::aboutToShow, this, &ProjectPickerView::fillMoodGenreMenu);
    m_moodGenreButton->setMenu(m_moodGenreMenu);
    moodGenre->addWidget(m_moodGenreButton, 1);
    auto* newFolder = new QPushButton(Symbols::icon(QStringLiteral("plus.circle")), uiText(QStringLiteral("common.new")),
                                      moodGenreRow);
    newFolder->setObjectName(QStringLiteral("newFolderButton"));
    connect(newFolder, &QPushButton::clicked, this, &ProjectPickerView::showSubfolderSheet);
    moodGenre->addWidget(newFolder);
    m_moodGenreSection = section(uiText(QStringLiteral("picker.subfolder_mood_genre")),
                                 QStringLiteral("folder.badge.gearshape"), moodGenreRow);
    content->addWidget(m_moodGenreSection);

    m_categoryButton = menuButton(QStringLiteral("categoryButton"));
    m_categoryMenu = new QMenu(m_categoryButton);
    // Filled at each opening so that the tick follows the category selected now.
    connect(m_categoryMenu, &QMenu::aboutToShow, this, &ProjectPickerView::fillCategoryMenu);
    m_categoryButton->setMenu(m_categoryMenu);
    m_categorySection = section(uiText(QStringLiteral("picker.sfx_category")), QStringLiteral("waveform.badge.plus"),
                                m_categoryButton);
    content->addWidget(m_categorySection);

    auto* customBox = new QWidget(this);
    auto* custom = new QVBoxLayout(customBox);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(4);
    m_customField = new QLineEdit(customBox);
    m_customField->setObjectName(QStringLiteral("customSubfolder"));
    m_customField->setPlaceholderText(uiText(QStringLiteral("Subfolder (optional)")));
    QFont fieldFont = m_customField->font();
    fieldFont.setPixelSize(13);
    m_customField->setFont(fieldFont);
    connect(m_customField, &QLineEdit::textChanged, this, [this] {
        // The note belongs to the name refused at the last Confirm; once the text changes it no
        // longer applies.
        m_fieldNote->hide();
        refreshChoices();
    });
    custom->addWidget(m_customField);
    m_fieldNote = text(uiText(QStringLiteral("queue.subfolder_invalid")), 11, customBox);
    m_fieldNote->setObjectName(QStringLiteral("fieldNote"));
    m_fieldNote->setStyleSheet(QStringLiteral("color: #ff3b30;"));
    m_fieldNote->hide();
    custom->addWidget(m_fieldNote);
    m_customSection = section(uiText(QStringLiteral("Subfolder")), QStringLiteral("folder.badge.plus"), customBox);
    content->addWidget(m_customSection);

    m_destinationLine = new QWidget(this);
    auto* destination = new QHBoxLayout(m_destinationLine);
    destination->setContentsMargins(20, 0, 20, 0);
    destination->setSpacing(4);
    destination->addStretch();
    auto* arrow = new QLabel(m_destinationLine);
    arrow->setPixmap(Symbols::pixmap(QStringLiteral("arrow.right"), 9));
    destination->addWidget(arrow);
    m_destination = new ElidedLabel(Qt::ElideMiddle, m_destinationLine);
    m_destination->setObjectName(QStringLiteral("destinationLine"));
    QFont destinationFont = m_destination->font();
    destinationFont.setPixelSize(10);
    m_destination->setFont(destinationFont);
    m_destination->setStyleSheet(QStringLiteral("color: %1;").arg(palette::secondaryText().name(QColor::HexArgb)));
    m_destination->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    destination->addWidget(m_destination);
    destination->addStretch();
    content->addWidget(m_destinationLine);

    // In its place, why the item would go nowhere: a reason, read whole, never after the arrow.
    m_noticeLine = warningLine(this, destinationFont, palette::secondaryText(), 8, &m_notice);
    // warningLine() has handed out its text label through m_notice. The margins match the 20 px of
    // the sections above.
    m_noticeLine->layout()->setContentsMargins(20, 0, 20, 0);
    m_notice->setObjectName(QStringLiteral("noticeLine"));
    content->addWidget(m_noticeLine);
    content->addStretch();
    column->addLayout(content, 1);
    column->addWidget(faintDivider(this));

    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("pickerFooter"));
    footer->setStyleSheet(QStringLiteral("QFrame#pickerFooter { background: rgba(0,0,0,6); }"));
    auto* buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(20, 14, 20, 14);
    buttons->setSpacing(12);
    m_cancel = new QPushButton(uiText(QStringLiteral("common.cancel")), footer);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &ProjectPickerView::cancel);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    m_confirm = new QPushButton(uiText(QStringLiteral("common.confirm")), footer);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 5px; "
                                            "padding: 4px 14px; } QPushButton:disabled { background: rgba(0,0,0,40); }")
                                 .arg(palette::accent().name()));
    connect(m_confirm, &QPushButton::clicked, this, &ProjectPickerView::confirmSelection);
    buttons->addWidget(m_confirm);
    column->addWidget(footer);

    // Escape leaves the panel only while the overlay is hidden, so it cannot throw away the whole
    // panel while a new name is being typed. The context includes child widgets, so the key also
    // works with the focus in the text field.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, [this] {
        if (m_sheet->isHidden()) cancel();
    }, Qt::WidgetWithChildrenShortcut);
    Q_UNUSED(escape);
    // Return confirms even while the Confirm button is disabled, so confirmSelection() has to
    // check for a missing project itself.
    connect(m_customField, &QLineEdit::returnPressed, this, &ProjectPickerView::confirmSelection);

    m_sheet = buildSheet();
    // A changed music setting switches the music section between mood and genre, and may move the
    // destination.
    connect(&m_appState, &AppState::configChanged, this, &ProjectPickerView::refreshChoices);

    // Filled from the item as it was when the panel opened.
    if (!m_item) {
        m_selectedProject = m_appState.preferredProject();
    } else {
        // The item's own project comes first; the preferred one only fills the gap.
        m_selectedProject = m_item->targetProject ? m_item->targetProject : m_appState.preferredProject();
        m_selectedType = m_item->predictedType;
        // Kept for every type, although only music reads it later: when the user switches to
        // music, the item's subfolder is already selected.
        m_selectedSubfolder = m_item->targetSubfolder.value_or(QString());
        m_selectedSfxCategory = m_item->predictedSfxCategory.value_or(QString());
        // Else an untouched Confirm would erase a subfolder chosen in the row.
        if (m_selectedType != AssetType::music && m_selectedType != AssetType::sfx)
            m_customField->setText(m_item->targetSubfolder.value_or(QString()));
    }
    // Needed even after setText(), which emits no signal when the text stays empty.
    refreshChoices();
}

ProjectPickerView::~ProjectPickerView() = default;

// The name serves as object name only; the visible text and icon are set later, by
// refreshChoices() for all four buttons.
QToolButton* ProjectPickerView::menuButton(const QString& name) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setIconSize(QSize(14, 14));
    button->setStyleSheet(QStringLiteral("QToolButton { text-align: left; border: 1px solid rgba(0,0,0,0.18); "
                                         "border-radius: 5px; padding: 3px 8px; background: white; }"));
    return button;
}

// Moves the content into a box with its title, so that hiding the box hides both. refreshChoices()
// relies on this to swap whole sections by type.
QWidget* ProjectPickerView::section(const QString& title, const QString& symbol, QWidget* content) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* icon = new QLabel(box);
    icon->setPixmap(Symbols::pixmap(symbol, 13));
    titleRow->addWidget(icon);
    QLabel* label = text(title, 13, box, QFont::Medium);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(palette::secondaryText().name(QColor::HexArgb)));
    titleRow->addWidget(label, 1);
    column->addLayout(titleRow);
    content->setParent(box);
    column->addWidget(content);
    return box;
}

// The backdrop is in no layout of the panel, so its geometry is set by hand in
// showSubfolderSheet() and resizeEvent(). It starts hidden, which the Escape shortcut takes as "no
// overlay open".
QWidget* ProjectPickerView::buildSheet() {
    // An overlay inside the panel: a window of its own would take the focus and close the popover.
    auto* backdrop = new QFrame(this);
    backdrop->setObjectName(QStringLiteral("subfolderSheet"));
    backdrop->setStyleSheet(QStringLiteral("QFrame#subfolderSheet { background: rgba(0,0,0,70); }"));
    auto* centre = new QVBoxLayout(backdrop);
    auto* panel = new QFrame(backdrop);
    panel->setObjectName(QStringLiteral("sheetPanel"));
    panel->setFixedWidth(kSheetWidth);
    panel->setStyleSheet(QStringLiteral("QFrame#sheetPanel { background: white; border-radius: 10px; }"));
    centre->addWidget(panel, 0, Qt::AlignCenter);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);
    auto* titleRow = new QHBoxLayout;
    titleRow->addStretch();
    auto* icon = new QLabel(panel);
    icon->setPixmap(Symbols::pixmap(QStringLiteral("folder.badge.plus"), 16));
    titleRow->addWidget(icon);
    titleRow->addWidget(text(uiText(QStringLiteral("picker.new_subfolder")), 15, panel, QFont::DemiBold));
    titleRow->addStretch();
    column->addLayout(titleRow);
    m_sheetField = new QLineEdit(panel);
    m_sheetField->setObjectName(QStringLiteral("sheetField"));
    m_sheetField->setPlaceholderText(uiText(QStringLiteral("picker.name")));
    column->addWidget(m_sheetField);
    m_sheetNote = text(uiText(QStringLiteral("queue.subfolder_invalid")), 11, panel);
    m_sheetNote->setStyleSheet(QStringLiteral("color: #ff3b30;"));
    m_sheetNote->hide();
    column->addWidget(m_sheetNote);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* cancel = new QPushButton(uiText(QStringLiteral("common.cancel")), panel);
    cancel->setObjectName(QStringLiteral("sheetCancel"));
    connect(cancel, &QPushButton::clicked, this, &ProjectPickerView::closeSheet);
    buttons->addWidget(cancel);
    buttons->addStretch();
    m_sheetOk = new QPushButton(uiText(QStringLiteral("OK")), panel);
    m_sheetOk->setObjectName(QStringLiteral("sheetOk"));
    m_sheetOk->setEnabled(false);
    connect(m_sheetOk, &QPushButton::clicked, this, &ProjectPickerView::acceptSheet);
    buttons->addWidget(m_sheetOk);
    column->addLayout(buttons);
    connect(m_sheetField, &QLineEdit::textChanged, this, [this](const QString& input) {
        // A single character is enough to enable OK; whether the name is valid is decided in
        // acceptSheet().
        m_sheetOk->setEnabled(!input.isEmpty());
        m_sheetNote->hide();
    });
    connect(m_sheetField, &QLineEdit::returnPressed, this, &ProjectPickerView::acceptSheet);
    backdrop->hide();
    return backdrop;
}

void ProjectPickerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout does this for the overlay; without it, an open overlay would keep the old size and
    // leave part of the panel uncovered.
    m_sheet->setGeometry(rect());
    // The destination label gets a fixed width derived from the panel's, so it must be worked out
    // again.
    refreshChoices();
}

void ProjectPickerView::showSubfolderSheet() {
    // Clearing leftover text also disables OK through textChanged.
    m_sheetField->clear();
    m_sheetNote->hide();
    m_sheet->setGeometry(rect());
    m_sheet->show();
    // Puts the overlay above its siblings, so that it covers the controls behind it.
    m_sheet->raise();
    m_sheetField->setFocus();
}

void ProjectPickerView::acceptSheet() {
    const QString input = m_sheetField->text();
    // Return in the field gets here without the OK button, so its disabled state is no protection
    // against an empty name.
    if (input.isEmpty()) return;
    // Stored as typed, but it must be one folder name the project's disk can hold.
    if (!PathChecks::component(input, projectDisk())) {
        // The overlay stays open with the text in place, so the name can be corrected.
        m_sheetNote->show();
        return;
    }
    // The name only becomes the current selection here; it takes effect with Confirm like one
    // picked from the menu.
    m_selectedSubfolder = input;
    closeSheet();
    refreshChoices();
}

void ProjectPickerView::closeSheet() { m_sheet->hide(); }

// The naming rules depend on the disk that holds the project's folder, so one name may pass for
// one project and fail for another. Without a project the posix rules apply.
FileSystemKind ProjectPickerView::projectDisk() const {
    return m_selectedProject ? FileSystemType::of(m_editor->projectFolder(*m_selectedProject)) : FileSystemKind::posix;
}

void ProjectPickerView::fillProjectMenu() {
    m_projectMenu->clear();
    addCheckedAction(m_projectMenu, uiText(QStringLiteral("picker.none_selected")), !m_selectedProject, QIcon(),
                     [this] { selectProject(std::nullopt); });
    const QList<ProjectInfo>& projects = m_appState.recentProjects();
    // The labels are built from the whole list and come back in its order, so labels[i] belongs to
    // projects[i].
    const QStringList labels = projectLabels(projects, ownFoldersOf(m_appState.pathResolver()));
    // Each action keeps a copy of its project, not a reference or an index, so a press does not
    // depend on the list staying the same.
    for (qsizetype i = 0; i < projects.size(); ++i)
        addCheckedAction(m_projectMenu, labels[i], m_selectedProject == projects[i],
                         Symbols::icon(projectSymbol(projects[i])), [this, project = projects[i]] { selectProject(project); });
}

// What the music section shows: the chosen subfolder, or else the item's predicted genre or mood,
// depending on the setting. With genre mode, nothing chosen and a predicted genre "Jazz", it
// returns "Jazz". It is for display only: currentChoice() leaves the subfolder unset in that case
// and the placement decides. Empty if there is no item or no prediction.
QString ProjectPickerView::moodOrGenreFolder() const {
    if (!m_selectedSubfolder.isEmpty() || !m_item) return m_selectedSubfolder;
    // Without a folder chosen, the placement files music by the mood or genre the item carries.
    const bool genre = m_appState.config().musicClassification == MusicMode::genre;
    return (genre ? m_item->predictedGenre : m_item->predictedMood).value_or(QString());
}

// The tick follows what the button shows, so a predicted mood is ticked although nobody picked it.
// A subfolder made in the overlay that is not among the options leaves everything unticked.
void ProjectPickerView::fillMoodGenreMenu() {
    m_moodGenreMenu->clear();
    const QString shown = moodOrGenreFolder();
    addCheckedAction(m_moodGenreMenu, uiText(QStringLiteral("common.none")), shown.isEmpty(), QIcon(),
                     [this] { selectSubfolder(QString()); });
    // The same setting decides here and in moodOrGenreFolder(); if the two disagreed, a predicted
    // genre would be looked for among the moods.
    const QStringList& options = m_appState.config().musicClassification == MusicMode::genre
                                     ? GenreList::shared().genres()
                                     : MoodList::shared().moods();
    for (const QString& option : options)
        addCheckedAction(m_moodGenreMenu, option, shown == option, QIcon(), [this, option] { selectSubfolder(option); });
}

void ProjectPickerView::fillCategoryMenu() {
    m_categoryMenu->clear();
    // "No category" is stored as an empty string, which currentChoice() turns into an unset
    // category.
    addCheckedAction(m_categoryMenu, uiText(QStringLiteral("picker.no_category")), m_selectedSfxCategory.isEmpty(),
                     QIcon(), [this] { selectSfxCategory(QString()); });
    for (const QString& category : QueueItemEditor::sfxCategories())
        addCheckedAction(m_categoryMenu, category, m_selectedSfxCategory == category, QIcon(),
                         [this, category] { selectSfxCategory(category); });
}

void ProjectPickerView::selectProject(const std::optional<ProjectInfo>& project) {
    // A name already typed is judged by the new project's disk in the refresh that follows.
    m_selectedProject = project;
    refreshChoices();
}

void ProjectPickerView::selectType(AssetType type) {
    // Only the type changes. Subfolder, category and typed text stay as they were, so going back
    // to an earlier type brings its choice back.
    m_selectedType = type;
    refreshChoices();
}

void ProjectPickerView::selectSubfolder(const QString& subfolder) {
    m_selectedSubfolder = subfolder;
    refreshChoices();
}

void ProjectPickerView::selectSfxCategory(const QString& category) {
    m_selectedSfxCategory = category;
    refreshChoices();
}

// The one place that maps the selection to the widgets; every change to the selection has to end
// here, or the buttons, the visible section and the preview would show the old state. It changes
// no selection itself, so calling it again does no harm.
void ProjectPickerView::refreshChoices() {
    m_projectButton->setText(m_selectedProject ? projectLabel(*m_selectedProject, m_appState.recentProjects(),
                                                                  ownFoldersOf(m_appState.pathResolver()))
                                               : uiText(QStringLiteral("picker.none_selected")));
    m_projectButton->setIcon(m_selectedProject ? Symbols::icon(projectSymbol(*m_selectedProject)) : QIcon());
    m_typeButton->setText(displayName(m_selectedType));
    m_typeButton->setIcon(Symbols::icon(iconName(m_selectedType)));
    const bool music = m_selectedType == AssetType::music;
    const bool sfx = m_selectedType == AssetType::sfx;
    m_moodGenreSection->setVisible(music);
    m_categorySection->setVisible(sfx);
    // One of the three sections is visible at a time: mood or genre for music, category for sfx,
    // the free text field for the rest.
    m_customSection->setVisible(!music && !sfx);
    const QString moodOrGenre = moodOrGenreFolder();
    m_moodGenreButton->setText(moodOrGenre.isEmpty() ? uiText(QStringLiteral("common.none")) : moodOrGenre);
    m_categoryButton->setText(m_selectedSfxCategory.isEmpty() ? uiText(QStringLiteral("picker.no_category"))
                                                              : m_selectedSfxCategory);

    // The line is where Confirm would file the item, as the placement decides it.
    std::optional<DestinationLine> line;
    // No project and a refused name both give no choice; then both the destination line and the
    // notice stay hidden.
    if (const auto choice = currentChoice()) {
        // The preview works on a copy, so the item held by the panel is not touched.
        DownloadItem item = m_item.value_or(DownloadItem{});
        if (!m_item) item.path = QStringLiteral("/download");  // no download yet: only its folder counts
        line = m_editor->pickerPreview(item, *choice);
    }
    // A preview that is not a destination is a reason. At most one of the two lines is shown,
    // since both visibilities hang on this flag.
    const bool saysWhy = line && line->kind != PreviewKind::destination;
    m_destinationLine->setVisible(line && !saysWhy);
    m_noticeLine->setVisible(saysWhy);
    if (saysWhy) m_notice->setFullText(breakableAtSlashes(line->text));
    if (line && !saysWhy) {
        m_destination->setFullText(line->text);
        // Centred with its arrow, as wide as its text up to the panel's width.
        const int room = std::max(width(), 200) - 60;
        // The 4 px are slack so that text which just fits is not elided. In a panel of 400 px the
        // room is 340: a text of 250 px gets 254, one of 500 px gets 340 and is cut in the middle.
        m_destination->setFixedWidth(std::min(room, m_destination->fontMetrics().horizontalAdvance(line->text) + 4));
    }
    // A refused name does not disable Confirm: the press is what brings up the note under the
    // field.
    m_confirm->setEnabled(m_selectedProject.has_value());
}

// Builds the choice from the source that goes with the type: m_selectedSubfolder for music, the
// category for sfx, the text field for the rest. Both a missing project and a refused name return
// nullopt; refusedName tells them apart, and a caller that does not care, like refreshChoices(),
// passes nothing.
std::optional<QueueItemEditor::PickerChoice> ProjectPickerView::currentChoice(bool* refusedName) const {
    if (refusedName) *refusedName = false;
    if (!m_selectedProject) return std::nullopt;
    QueueItemEditor::PickerChoice choice;
    choice.project = *m_selectedProject;
    choice.type = m_selectedType;
    // Passed along whatever the type is, unlike the subfolder, which is chosen by type below.
    if (!m_selectedSfxCategory.isEmpty()) choice.sfxCategory = m_selectedSfxCategory;
    if (m_selectedType == AssetType::music) {
        // Left unset when nothing was chosen, which lets the placement fall back on the item's
        // mood or genre.
        if (!m_selectedSubfolder.isEmpty()) choice.subfolder = m_selectedSubfolder;
    } else if (m_selectedType == AssetType::sfx) {
        // For sfx the category doubles as the folder name.
        if (!m_selectedSfxCategory.isEmpty()) choice.subfolder = m_selectedSfxCategory;
    } else {
        // Blanks around the name are dropped first, so "  Titles " becomes "Titles", and a field
        // holding only spaces counts as empty and not as a refused name.
        const QString typed = PathChecks::trimSpacesAndTabs(m_customField->text());
        if (!typed.isEmpty()) {
            // A typed name becomes a folder: one plain name or nothing is written.
            const auto checked = PathChecks::component(typed, projectDisk());
            if (!checked) {
                if (refusedName) *refusedName = true;
                return std::nullopt;
            }
            // Takes the name as the check returned it, not as it was typed.
            choice.subfolder = *checked;
        }
    }
    return choice;
}

// Has three outcomes: a refused name shows the note and keeps the panel open, a missing project
// does nothing, and a valid choice is written and the panel dismissed.
void ProjectPickerView::confirmSelection() {
    bool refused = false;
    const auto choice = currentChoice(&refused);
    if (refused) {
        m_fieldNote->show();
        return;
    }
    if (!choice) return;
    // The item is named by its id, so the editor does not depend on the panel's copy from when it
    // opened. Without an item there is nothing to write and Confirm just closes the panel.
    if (m_item) m_editor->confirmPicker(m_item->id, *choice);
    dismiss();
}

// The selection lives in this panel alone, so leaving without Confirm needs no undo.
void ProjectPickerView::cancel() { dismiss(); }

// The panel does not hide itself; without a callback it stays open. Both callers make this their
// last step, so a write has been handed over before the owner hears of the dismissal.
void ProjectPickerView::dismiss() {
    if (m_onDismiss) m_onDismiss();
}

}  // namespace kestrune
