/*
 * Lets the user keep a list of bins for videos or photos and sort the card's files into them. Bins
 * and assignments live in the card configuration shared with the caller; the editor holds the
 * inputs, the selection and the view state. Changes to bins or assignments go through edited,
 * which redraws from the configuration and then emits cardConfigChanged, whereas refresh redraws
 * without the signal. Assignments are stored by bin name, so renaming or removing a bin must also
 * update the map, and just for this editor's own files. setInputs supplies those files.
 */
#include "ui/cardkeep/CardkeepCategoryBinEditor.h"

#include "cardkeep/CardkeepStructureBuilder.h"
#include "core/Localization.h"
#include "ui/cardkeep/CardkeepBinRow.h"
#include "ui/cardkeep/CardkeepNameCheck.h"
#include "ui/cardkeep/CardkeepFileListModel.h"
#include "ui/cardkeep/CardkeepFileListView.h"
#include "ui/cardkeep/SectionHeader.h"
#include "ui/common/CardkeepQuickLookCoordinator.h"
#include "ui/common/Labels.h"
#include "ui/common/Capsule.h"
#include "ui/common/Symbols.h"
#include "ui/common/SystemColors.h"
#include "ui/common/Text.h"
#include "ui/common/Transitions.h"

#include <QActionGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

QString binEditorColor(const QColor& color) { return color.name(QColor::HexArgb); }

QToolButton* binSymbolButton(const QString& symbol, int size, const QColor& tint, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    button->setIcon(QIcon(tintedSymbol(symbol, size, tint)));
    button->setIconSize(QSize(size, size));
    return button;
}

// The section's file-count badge: secondary text on a secondary capsule at 15 %.
class FileCountBadge : public QLabel {
public:
    explicit FileCountBadge(QWidget* parent) : QLabel(parent) {
        QFont font = this->font();
        font.setPixelSize(10);
        font.setWeight(QFont::Medium);
        setFont(font);
        setContentsMargins(5, 1, 5, 1);
        setLabelColor(this, palette::secondaryText());
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        fillCapsule(this, withOpacity(palette::secondaryText(), 0.15));
        QLabel::paintEvent(event);
    }
};

}  // namespace

CardkeepCategoryBinEditor::CardkeepCategoryBinEditor(CardkeepFileCategory category, CardkeepCardConfig& config,
                                                     CardkeepTileImages::Request thumbnails,
                                                     CardkeepQuickLookCoordinator* quickLook, QWidget* parent)
    : QWidget(parent),
      m_category(category),
      m_config(config),
      m_quickLook(quickLook),
      m_tiles(new CardkeepTileImages(std::move(thumbnails), CardkeepTileImages::kMaxBytes, this)),
      m_model(new CardkeepFileListModel(this)) {
    setObjectName(QStringLiteral("CardkeepCategoryBinEditor"));
    // Selection and assignments are handed over as pointers to the live data, so a change to
    // either needs only a repaint. The bin names are a copy, which redrawBrowser renews.
    m_look.selected = &m_selected;
    m_look.assignments = &m_config.fileSubfolderMap;
    m_look.thumbnailSize = kMinThumbnailSize;
    m_delegate = new CardkeepFileRowDelegate(*m_model, *m_tiles, m_look, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const bool video = category == CardkeepFileCategory::video;
    m_header = new SectionHeader(uiText(video ? QStringLiteral("cardkeep.cardconfig.video_subfolders")
                                              : QStringLiteral("cardkeep.cardconfig.photo_subfolders")),
                                 video ? QStringLiteral("video") : QStringLiteral("photo"), QStringLiteral("0"),
                                 uiText(QStringLiteral("cardkeep.help.bins")), this);
    column->addWidget(m_header, 0, Qt::AlignLeft);
    // The bin block has to be built before the browser: both install this object as an event
    // filter, and the filter reads m_binList for every event it gets.
    buildBinBlock(column);
    buildBrowser(column);
    buildBatchBar(column);
    column->addStretch(1);
    connect(m_tiles, &CardkeepTileImages::arrived, m_model, &CardkeepFileListModel::pathChanged);
    // Bins already in the configuration show at once, with counts of 0 until setInputs names the
    // files.
    redrawBins();
    redrawBrowser();
}

CardkeepCategoryBinEditor::~CardkeepCategoryBinEditor() = default;

// Returns the list inside the shared configuration and not a copy, so changes through it take
// effect there, even from a const method.
QList<CardkeepSubfolderBin>& CardkeepCategoryBinEditor::bins() const {
    return m_category == CardkeepFileCategory::video ? m_config.videoBins : m_config.photoBins;
}

void CardkeepCategoryBinEditor::buildBinBlock(QVBoxLayout* column) {
    auto* binList = new QWidget(this);
    m_binList = new QVBoxLayout(binList);
    m_binList->setContentsMargins(0, 0, 0, 0);
    m_binList->setSpacing(4);
    binList->hide();
    // A removed row is deleted at the end of its fade, when redrawBins may long have returned; the
    // ChildRemoved event is then the cue to hide an empty list.
    binList->installEventFilter(this);
    column->addWidget(binList);

    auto* newRow = new QHBoxLayout;
    newRow->setSpacing(6);
    m_newBinField = new QLineEdit(this);
    m_newBinField->setObjectName(QStringLiteral("newBinName"));
    m_newBinField->setPlaceholderText(uiText(QStringLiteral("cardkeep.cardconfig.bins.name_placeholder")));
    QFont font = m_newBinField->font();
    font.setPixelSize(12);
    m_newBinField->setFont(font);
    m_addBinButton = binSymbolButton(QStringLiteral("plus.circle.fill"), 14, palette::accent(), this);
    m_addBinButton->setObjectName(QStringLiteral("addBin"));
    newRow->addWidget(m_newBinField, 1);
    newRow->addWidget(m_addBinButton);
    column->addLayout(newRow);
    m_refusal = textLabel(QString(), 11, QFont::Normal, this, kSystemOrange);
    m_refusal->setObjectName(QStringLiteral("binNameRefusal"));
    m_refusal->setWordWrap(true);
    m_refusal->hide();
    column->addWidget(m_refusal);
    // The reason stays until the name is edited.
    connect(m_newBinField, &QLineEdit::textEdited, m_refusal, &QWidget::hide);
    // Text of only spaces and tabs counts as empty, as it does in addBin. The icon is drawn anew
    // because its tint is part of the picture.
    const auto updateAddButton = [this] {
        const bool enabled = !trimSpacesAndTabs(m_newBinField->text()).isEmpty();
        m_addBinButton->setEnabled(enabled);
        m_addBinButton->setIcon(QIcon(tintedSymbol(QStringLiteral("plus.circle.fill"), 14,
                                                   enabled ? palette::accent() : palette::secondaryText())));
    };
    updateAddButton();
    // textChanged also fires when addBin clears the field, so the button turns grey again after
    // each addition; textEdited reports typing alone.
    connect(m_newBinField, &QLineEdit::textChanged, this, updateAddButton);
    connect(m_newBinField, &QLineEdit::returnPressed, this, &CardkeepCategoryBinEditor::addBin);
    connect(m_addBinButton, &QToolButton::clicked, this, &CardkeepCategoryBinEditor::addBin);
}

void CardkeepCategoryBinEditor::buildBrowser(QVBoxLayout* column) {
    m_browserBox = new QFrame(this);
    m_browserBox->setObjectName(QStringLiteral("fileBrowserBox"));
    m_browserBox->setStyleSheet(QStringLiteral("#fileBrowserBox { background: %1; border-radius: 8px; }")
                                    .arg(binEditorColor(palette::controlBackground())));
    auto* box = new QVBoxLayout(m_browserBox);
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(0);

    auto* header = new QWidget(m_browserBox);
    header->setObjectName(QStringLiteral("fileBrowserHeader"));
    header->setCursor(Qt::PointingHandCursor);
    header->installEventFilter(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(6);
    m_disclosure = new QToolButton(header);
    m_disclosure->setObjectName(QStringLiteral("fileBrowserDisclosure"));
    m_disclosure->setAutoRaise(true);
    m_disclosure->setCheckable(true);
    m_disclosure->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    m_disclosure->setIconSize(QSize(10, 10));
    headerRow->addWidget(m_disclosure);
    headerRow->addWidget(symbolLabel(QStringLiteral("internaldrive"), 11, header, palette::secondaryText()));
    headerRow->addWidget(textLabel(uiText(QStringLiteral("cardkeep.cardconfig.files_on_card")), 12, QFont::Medium, header));
    headerRow->addStretch(1);
    m_fileCountBadge = new FileCountBadge(header);
    headerRow->addWidget(m_fileCountBadge);
    m_totalSize = textLabel(QString(), 10, QFont::Normal, header, palette::secondaryText());
    headerRow->addWidget(m_totalSize);
    box->addWidget(header);
    connect(m_disclosure, &QToolButton::toggled, this, &CardkeepCategoryBinEditor::setFileBrowserExpanded);

    m_browserContent = new QWidget(m_browserBox);
    auto* content = new QVBoxLayout(m_browserContent);
    content->setContentsMargins(0, 4, 0, 0);
    content->setSpacing(4);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setContentsMargins(0, 0, 0, 2);
    sizeRow->setSpacing(8);
    sizeRow->addStretch(1);
    sizeRow->addWidget(symbolLabel(QStringLiteral("photo"), 9, m_browserContent, palette::secondaryText()));
    m_slider = new QSlider(Qt::Horizontal, m_browserContent);
    m_slider->setObjectName(QStringLiteral("thumbnailSize"));
    m_slider->setRange(kMinThumbnailSize, kMaxThumbnailSize);
    m_slider->setSingleStep(kThumbnailStep);
    m_slider->setPageStep(kThumbnailStep);
    m_slider->setTickInterval(kThumbnailStep);
    m_slider->setFixedWidth(100);
    sizeRow->addWidget(m_slider);
    sizeRow->addWidget(symbolLabel(QStringLiteral("photo"), 14, m_browserContent, palette::secondaryText()));
    content->addLayout(sizeRow);
    m_list = new CardkeepFileListView(*m_model, *m_delegate, m_browserContent);
    content->addWidget(m_list);
    box->addWidget(m_browserContent);
    column->addWidget(m_browserBox);

    // The value is rounded to the nearest step by integer division. With 24 and 8, a value of 35
    // gives (35 - 24 + 4) / 8 = 1 step and so 32, while 36 gives 2 steps and 40.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        // Snapped to the steps of 8 from 24.
        const int snapped = kMinThumbnailSize + (value - kMinThumbnailSize + kThumbnailStep / 2) / kThumbnailStep * kThumbnailStep;
        // Setting the snapped value runs this handler again, and that inner call updates the look,
        // so the outer one stops here.
        if (snapped != value) {
            m_slider->setValue(snapped);
            return;
        }
        if (m_look.thumbnailSize == snapped) return;
        m_look.thumbnailSize = snapped;
        m_delegate->lookChanged(*m_model);
        // The list height is worked out from the delegate's row height, so it comes after the new
        // size is in the look.
        updateListHeight();
    });
    connect(m_list, &CardkeepFileListView::fileClicked, this, [this](int file, bool shift, bool command) {
        handleFileClick(m_model->browsingOrder()[file].id, shift, command);
    });
    connect(m_list, &CardkeepFileListView::binLabelClicked, this, [this](int file, const QPoint& at) {
        if (QMenu* menu = binMenu(m_model->browsingOrder()[file].id)) menu->popup(at);
    });
    connect(m_list, &CardkeepFileListView::spacePressed, this, &CardkeepCategoryBinEditor::openQuickLook);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CardkeepCategoryBinEditor::updateListHeight);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &CardkeepCategoryBinEditor::updateListHeight);
}

void CardkeepCategoryBinEditor::buildBatchBar(QVBoxLayout* column) {
    m_batchBar = new QFrame(this);
    m_batchBar->setObjectName(QStringLiteral("batchBar"));
    m_batchBar->setStyleSheet(QStringLiteral("#batchBar { background: %1; border-radius: 8px; }")
                                  .arg(binEditorColor(withOpacity(palette::accent(), 0.1))));
    auto* row = new QHBoxLayout(m_batchBar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    m_selectedCount = textLabel(QString(), 11, QFont::Medium, m_batchBar);
    row->addWidget(m_selectedCount);
    row->addStretch(1);
    row->addWidget(textLabel(uiText(QStringLiteral("cardkeep.cardconfig.assign_to")), 11, QFont::Normal, m_batchBar,
                             palette::secondaryText()));
    m_batchButton = new QToolButton(m_batchBar);
    m_batchButton->setObjectName(QStringLiteral("batchAssign"));
    m_batchButton->setText(uiText(QStringLiteral("cardkeep.cardconfig.assign_to")));
    m_batchButton->setIcon(QIcon(tintedSymbol(QStringLiteral("chevron.down"), 9, Qt::white)));
    m_batchButton->setIconSize(QSize(9, 9));
    m_batchButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_batchButton->setLayoutDirection(Qt::RightToLeft);  // the chevron after the text
    m_batchButton->setPopupMode(QToolButton::InstantPopup);
    m_batchButton->setCursor(Qt::PointingHandCursor);
    m_batchButton->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border: none;"
                                                " border-radius: 5px; padding: 4px 8px; font-size: 11px;"
                                                " font-weight: 500; }"
                                                "QToolButton::menu-indicator { image: none; width: 0; }")
                                     .arg(palette::accent().name()));
    auto* menu = new QMenu(m_batchButton);
    // Bins can be added, renamed or removed while the bar exists, so the menu is filled again at
    // each opening.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillBatchMenu(menu); });
    fillBatchMenu(menu);
    m_batchButton->setMenu(menu);
    row->addWidget(m_batchButton);
    m_batchBar->hide();
    column->addWidget(m_batchBar);
}

// clear deletes the old actions, which the menu owns, and their connections go with them, so
// refilling does not stack up handlers. A missing name stands for no bin and makes batchAssign
// drop the assignments.
void CardkeepCategoryBinEditor::fillBatchMenu(QMenu* menu) {
    menu->clear();
    connect(menu->addAction(uiText(QStringLiteral("cardkeep.cardconfig.unassigned"))), &QAction::triggered, this,
            [this] { batchAssign(std::nullopt); });
    menu->addSeparator();
    for (const QString& name : binNames())
        connect(menu->addAction(name), &QAction::triggered, this, [this, name] { batchAssign(name); });
}

// Builds a menu for one file that deletes itself when closed, or gives null when there are no bins
// to choose from. The file and name are captured by value, because the menu is used after this
// function has returned.
QMenu* CardkeepCategoryBinEditor::binMenu(const QUuid& file) {
    const QStringList names = binNames();
    if (names.isEmpty()) return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto entry = m_config.fileSubfolderMap.find(file);
    const bool assigned = entry != m_config.fileSubfolderMap.end();
    QAction* none = menu->addAction(uiText(QStringLiteral("\u2014")));
    none->setCheckable(true);
    none->setChecked(!assigned);
    connect(none, &QAction::triggered, this, [this, file] { chooseBin(file, std::nullopt); });
    menu->addSeparator();
    for (const QString& name : names) {
        QAction* action = menu->addAction(name);
        action->setCheckable(true);
        action->setChecked(assigned && *entry == name);
        connect(action, &QAction::triggered, this, [this, file, name] { chooseBin(file, name); });
    }
    return menu;
}

// Counts the row widgets that still exist and not m_binRows, because redrawBins takes a removed
// row out of that list while it is still fading.
void CardkeepCategoryBinEditor::showBinListWhileItHoldsRows() {
    // A last row folding away keeps the list on screen until it is gone.
    QWidget* list = m_binList->parentWidget();
    list->setVisible(!list->findChildren<CardkeepBinRow*>(Qt::FindDirectChildrenOnly).isEmpty());
}

bool CardkeepCategoryBinEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_binList->parentWidget() && event->type() == QEvent::ChildRemoved) showBinListWhileItHoldsRows();
    // The whole header works as a switch: the release toggles the arrow, whose signal then leads
    // to setFileBrowserExpanded.
    if (watched->objectName() == QStringLiteral("fileBrowserHeader") && event->type() == QEvent::MouseButtonRelease) {
        m_disclosure->toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The comparison has to happen before the old inputs are overwritten. Sorting files into days is
// skipped when nothing it depends on has changed, but an empty model is filled in any case.
void CardkeepCategoryBinEditor::setInputs(const Inputs& inputs) {
    const bool regroupNeeded = inputs.files != m_inputs.files || inputs.shootDays != m_inputs.shootDays ||
                               inputs.useTimestamp != m_inputs.useTimestamp ||
                               inputs.isMultiDay != m_inputs.isMultiDay || m_model->rowCount() == 0;
    m_inputs = inputs;
    // The id set is rebuilt ahead of redrawBins, which counts files through it.
    m_ownFiles.clear();
    for (const CardkeepSourceFile& file : inputs.files) m_ownFiles.insert(file.id);
    if (regroupNeeded) regroup();
    redrawBins();
    redrawBrowser();
}

// Day headings need at least two shoot days: a multi-day shoot with a single day is shown as a
// flat list like an ordinary one.
void CardkeepCategoryBinEditor::regroup() {
    m_grouped = m_inputs.isMultiDay && m_inputs.shootDays.size() > 1;
    if (!m_grouped) {
        m_model->setFlat(m_inputs.files);
    } else {
        const auto dayFiles = CardkeepStructureBuilder::shared().assignFilesToDays(m_inputs.files, m_inputs.shootDays,
                                                                                   m_inputs.useTimestamp);
        QList<CardkeepFileListModel::Day> days;
        // The days keep the order of the inputs, and a day on which no file falls is passed on
        // with an empty list.
        for (const CardkeepShootDay& day : m_inputs.shootDays) days.append({day, dayFiles.value(day.id)});
        m_model->setGrouped(days);
    }
    updateListHeight();
}

// Emits nothing, so the owner can call it while handling cardConfigChanged without starting a
// loop.
void CardkeepCategoryBinEditor::refresh() {
    redrawBins();
    redrawBrowser();
}

bool CardkeepCategoryBinEditor::isGrouped() const { return m_grouped; }
const QList<CardkeepSourceFile>& CardkeepCategoryBinEditor::browsingOrder() const { return m_model->browsingOrder(); }

QStringList CardkeepCategoryBinEditor::binNames() const {
    return m_category == CardkeepFileCategory::video ? m_config.effectiveVideoBinNames() : m_config.effectivePhotoBinNames();
}

// Goes through this editor's files and not the whole map, which holds both kinds. If a video bin
// and a photo bin are both called Day 1, with 3 videos and 5 photos in them, the video editor
// shows 3.
int CardkeepCategoryBinEditor::fileCount(const QString& binName) const {
    int count = 0;
    for (const QUuid& id : m_ownFiles) {
        const auto entry = m_config.fileSubfolderMap.constFind(id);
        if (entry != m_config.fileSubfolderMap.constEnd() && *entry == binName) ++count;
    }
    return count;
}

// Not just a test: a refusal also puts its reason on screen below the name field. Both adding and
// renaming come through here.
bool CardkeepCategoryBinEditor::refused(const QString& name) {
    const std::optional<QString> reason = folderNameRefusal(name, m_destination);
    if (!reason) return false;
    m_refusal->setText(*reason);
    m_refusal->show();
    return true;
}

void CardkeepCategoryBinEditor::addBin() {
    const QString name = trimSpacesAndTabs(m_newBinField->text());
    // The button is disabled for an empty name, but Return reaches this method without it.
    if (name.isEmpty()) return;
    // Refused and doubled names keep the field's text, so it can be mended.
    if (refused(name)) return;
    for (const CardkeepSubfolderBin& bin : std::as_const(bins()))
        if (bin.name == name) return;
    m_refusal->hide();
    bins().append({QUuid::createUuid(), name});
    m_newBinField->clear();
    // Marks the new bin for redrawBins, which slides in the row with this id and then forgets it;
    // it has to be set before edited.
    m_appearing = bins().last().id;
    edited();
}

void CardkeepCategoryBinEditor::removeBin(const QUuid& binId) {
    QList<CardkeepSubfolderBin>& list = bins();
    const auto found = std::find_if(list.begin(), list.end(), [&](const CardkeepSubfolderBin& b) { return b.id == binId; });
    if (found == list.end()) return;
    // A copy, because the map is searched by this name and the bin itself is about to go.
    const QString name = found->name;
    // Only this kind's files: a bin of the other kind with the same name keeps its files.
    for (const QUuid& id : std::as_const(m_ownFiles)) {
        const auto entry = m_config.fileSubfolderMap.find(id);
        if (entry != m_config.fileSubfolderMap.end() && *entry == name) m_config.fileSubfolderMap.erase(entry);
    }
    list.removeIf([&](const CardkeepSubfolderBin& b) { return b.id == binId; });
    edited();
}

// Returns false when the name is not taken over, which makes the row put its old text back. A name
// that is the same after trimming counts as accepted but changes nothing and sends no signal.
bool CardkeepCategoryBinEditor::renameBin(const QUuid& binId, const QString& typed) {
    QList<CardkeepSubfolderBin>& list = bins();
    const auto found = std::find_if(list.begin(), list.end(), [&](const CardkeepSubfolderBin& b) { return b.id == binId; });
    if (found == list.end()) return false;
    const QString name = trimSpacesAndTabs(typed);
    if (name.isEmpty() || refused(name)) return false;
    for (const CardkeepSubfolderBin& other : std::as_const(list))
        if (other.id != binId && other.name == name) return false;
    const QString old = found->name;
    if (old == name) return true;
    found->name = name;
    // The entries follow the name, so the count and the planner agree.
    for (const QUuid& id : std::as_const(m_ownFiles)) {
        const auto entry = m_config.fileSubfolderMap.find(id);
        if (entry != m_config.fileSubfolderMap.end() && *entry == old) *entry = name;
    }
    edited();
    return true;
}

// No name means unassign, so the entry is removed and not set to an empty string. The selection is
// used up by the assignment, and clearing it before edited lets the redraw hide the batch bar.
void CardkeepCategoryBinEditor::batchAssign(const std::optional<QString>& binName) {
    for (const QUuid& id : std::as_const(m_selected)) {
        if (binName) m_config.fileSubfolderMap.insert(id, *binName);
        else m_config.fileSubfolderMap.remove(id);
    }
    m_selected.clear();
    edited();
}

// A menu opened on a selected file acts on the whole selection. With four files selected, choosing
// on one of them moves all four; choosing on a fifth moves that one and leaves the selection
// alone.
void CardkeepCategoryBinEditor::chooseBin(const QUuid& file, const std::optional<QString>& binName) {
    if (m_selected.contains(file)) {
        batchAssign(binName);
        return;
    }
    // Unassigning a file that had no bin changes nothing, so no signal is sent.
    if (binName) m_config.fileSubfolderMap.insert(file, *binName);
    else if (!m_config.fileSubfolderMap.remove(file)) return;
    edited();
}

// A plain click selects one file, command toggles one, and shift selects a range from the last
// plain or command click. That anchor does not move with a range: after a click on position 2,
// shift on 5 selects 2 to 5, and shift on 0 then selects 0 to 2. Command together with shift adds
// the range to the selection.
void CardkeepCategoryBinEditor::handleFileClick(const QUuid& file, bool shift, bool command) {
    if (shift && m_lastClicked) {
        const int anchor = m_model->indexOf(*m_lastClicked);
        const int clicked = m_model->indexOf(file);
        if (anchor >= 0 && clicked >= 0) {
            if (!command) m_selected.clear();
            const QList<CardkeepSourceFile>& order = m_model->browsingOrder();
            for (int i = std::min(anchor, clicked); i <= std::max(anchor, clicked); ++i) m_selected.insert(order[i].id);
        } else {
            // The anchor or the clicked file is no longer in the list, so this counts as a plain
            // click.
            m_selected = {file};
            m_lastClicked = file;
        }
    } else if (command) {
        if (!m_selected.remove(file)) m_selected.insert(file);
        m_lastClicked = file;
    } else {
        m_selected = {file};
        m_lastClicked = file;
    }
    redrawBrowser();
}

// Prefers the file clicked last; without one, the first selected file in browsing order is taken.
// A file that has left the list opens nothing.
void CardkeepCategoryBinEditor::openQuickLook() {
    const QList<CardkeepSourceFile>& order = m_model->browsingOrder();
    std::optional<QUuid> target = m_lastClicked;
    if (!target)
        for (const CardkeepSourceFile& file : order)
            if (m_selected.contains(file.id)) {
                target = file.id;
                break;
            }
    if (!target) return;
    const int position = m_model->indexOf(*target);
    if (position < 0) return;
    CardkeepQuickLookCoordinator& coordinator = m_quickLook ? *m_quickLook : CardkeepQuickLookCoordinator::shared();
    coordinator.toggle(order[position].relativePath);
}

void CardkeepCategoryBinEditor::setFileBrowserExpanded(bool expanded) {
    m_browserExpanded = expanded;
    redrawBrowser();
}

void CardkeepCategoryBinEditor::edited() {
    redrawBins();
    redrawBrowser();
    emit cardConfigChanged();
}

// Matches rows to bins by id. Kept rows are taken out of m_binRows one by one, so what is left
// there at the end belongs to removed bins: with rows A, B and C and bins A and C, row B remains
// and fades out.
void CardkeepCategoryBinEditor::redrawBins() {
    const QList<CardkeepSubfolderBin>& list = bins();
    // Rows are kept by bin id, so a field being edited keeps its focus.
    QList<CardkeepBinRow*> rows;
    for (const CardkeepSubfolderBin& bin : list) {
        const auto found = std::find_if(m_binRows.begin(), m_binRows.end(),
                                        [&](CardkeepBinRow* row) { return row->binId() == bin.id; });
        CardkeepBinRow* row = found != m_binRows.end() ? *found : nullptr;
        if (row) {
            m_binRows.erase(found);
            row->display(bin, fileCount(bin.name));
        } else {
            row = new CardkeepBinRow(bin, fileCount(bin.name), this);
            if (bin.id == m_appearing) Transitions::slideInFromTop(row, m_animationMs);
            // The handlers hold a copy of the id, because the bin's place in the list can change
            // or vanish while the row lives.
            const QUuid id = bin.id;
            connect(row, &CardkeepBinRow::removeRequested, this, [this, id] { removeBin(id); });
            connect(row, &CardkeepBinRow::renameRequested, this, [this, id, row](const QString& name) {
                if (!renameBin(id, name)) row->revertName();
            });
        }
        rows.append(row);
    }
    m_appearing.reset();
    for (CardkeepBinRow* gone : std::as_const(m_binRows)) Transitions::fadeOutAndDelete(gone, m_animationMs);
    m_binRows = rows;
    // Inserting by index also moves rows that were already in the layout and gives new rows the
    // list widget as their parent.
    for (int i = 0; i < rows.size(); ++i) m_binList->insertWidget(i, rows[i]);
    showBinListWhileItHoldsRows();
}

void CardkeepCategoryBinEditor::redrawBrowser() {
    qint64 total = 0;
    for (const CardkeepSourceFile& file : std::as_const(m_inputs.files)) total += file.fileSize;
    m_fileCountBadge->setText(QString::number(m_inputs.files.size()));
    m_totalSize->setText(Localization::shared().byteCount(total));
    m_header->setBadge(QString::number(m_inputs.files.size()));
    {
        // Without the blocker a change of the check mark would emit toggled and come back here
        // through setFileBrowserExpanded.
        const QSignalBlocker blocker(m_disclosure);
        m_disclosure->setChecked(m_browserExpanded);
    }
    m_disclosure->setIcon(QIcon(tintedSymbol(m_browserExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                             10, palette::secondaryText())));
    m_browserContent->setVisible(m_browserExpanded);
    m_look.binNames = binNames();
    m_list->viewport()->update();
    const bool batch = !m_selected.isEmpty() && !m_look.binNames.isEmpty();
    // This method runs on each click, so the animations start only when the bar's state flips and
    // not while it stays the same.
    if (batch != m_batchShown) {
        m_batchShown = batch;
        if (batch) {
            m_batchBar->show();
            Transitions::slideInFromTop(m_batchBar, m_animationMs);
        } else {
            Transitions::fadeOutAndHide(m_batchBar, m_animationMs);
        }
    }
    // While the bar fades out, its label keeps the last count instead of jumping to 0.
    if (batch)
        m_selectedCount->setText(
            uiPlural(QStringLiteral("cardkeep.cardconfig.selected_count %lld"), m_selected.size()));
}

// Adds up row heights only until the maximum is reached, so a card with thousands of files does
// not cost a pass over all rows. Below the maximum, three file rows of 30 would give 92 with the 2
// added; an empty list gives 2, which is raised to 40.
void CardkeepCategoryBinEditor::updateListHeight() {
    int height = 0;
    for (int row = 0; row < m_model->rowCount() && height < kMaxListHeight; ++row)
        height += m_model->rowAt(row).isDay ? CardkeepFileRowDelegate::kDayRowHeight : m_delegate->fileRowHeight();
    m_list->setFixedHeight(std::clamp(height + 2, 40, kMaxListHeight));
}

}  // namespace kestrune
