/*
 * Shows one queued download as a row and turns clicks on it into edits or callbacks. The
 * constructor builds the widgets once, apart from the manual folder picker, which is added when an
 * item first needs it; refresh() then sets texts, icons and visibility from m_item and the row's
 * own flags. Choices go to QueueItemEditor with the item's id, and the row does not alter m_item
 * itself: the result appears when setItem() brings the changed item. Selecting, retrying,
 * processing, revealing and changing the location go to the callbacks in m_actions. The category
 * and subfolder menus are filled each time they open.
 */
#include "ui/queue/QueueItemRow.h"

#include "ui/common/AssetTypeText.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Labels.h"
#include "ui/common/Spinner.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/queue/ManualFolderPicker.h"
#include "ui/queue/QueueItemEditor.h"
#include "ui/queue/StatusBadge.h"
#include "ui/queue/ThumbnailView.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

const QColor kPurple(175, 82, 222);
const QColor kCyan(50, 173, 230);
const QColor kOrange(255, 149, 0);
const QColor kGreen(52, 199, 89);
const QColor kBlue(0, 122, 255);
const QColor kRed(255, 59, 48);
// Exactly fits the two buttons of buildActions(): 37 + 6 spacing + 37 = 80. A change of the button
// width or the spacing needs a change here.
constexpr int kActionsWidth = 80;
// A reason is read whole in the popover's width, every language's sentences and an everyday path;
// only a path longer than that is shortened in the middle (and read whole in its tooltip).
constexpr int kReasonLines = 8;

// HexArgb keeps the alpha in the style sheet: a colour faded to 0.5 is written as #80 followed by
// its red, green and blue. The plain name() would drop it.
QString colorStyle(const QColor& color) { return QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)); }

QColor faded(QColor color, double opacity) {
    // Replaces the alpha rather than multiplying it. The colour is passed by value, so the shared
    // constants stay as they are.
    color.setAlphaF(float(opacity));
    return color;
}

QLabel* smallLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    // The colour lives in the label's style sheet, so a caller that sets another sheet must state
    // the colour again.
    label->setStyleSheet(colorStyle(color));
    return label;
}

QLabel* bullet(QWidget* parent) { return smallLabel(QStringLiteral("•"), 11, faded(palette::secondaryText(), 0.5), parent); }

QString menuButtonStyle(const QColor& color) {
    return QStringLiteral("QToolButton { border: none; padding: 0; color: %1; }"
                          "QToolButton::menu-indicator { image: none; width: 0; }")
        .arg(color.name(QColor::HexArgb));
}

// A plain menu button: text and symbol in 11 px, no bezel.
QToolButton* menuButton(QWidget* parent, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    // The button has no action of its own; a press opens the menu at once.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(12, 12));
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(11);
    button->setFont(font);
    return button;
}

// The selection toggle: a filled accent circle with a check, or a faint ring.
QIcon selectionIcon(bool selected) {
    constexpr int kSize = 36;  // drawn at twice the shown size
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 3 leaves a circle of 30 px. The ring's 2.5 px pen reaches 1.25 px beyond it, so
    // it is not cut off at the pixmap's edge.
    const QRectF ring(3, 3, kSize - 6, kSize - 6);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette::accent());
        painter.drawEllipse(ring);
        painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // These points are fixed for a 36 px pixmap and do not follow kSize.
        painter.drawPolyline(QPolygonF{{11, 18.5}, {16, 23.5}, {25, 13}});
    } else {
        painter.setPen(QPen(faded(palette::secondaryText(), 0.5), 2.5));
        painter.drawEllipse(ring);
    }
    return QIcon(pixmap);
}

QPushButton* iconButton(const QString& symbol, QWidget* parent, const QString& style) {
    auto* button = new QPushButton(parent);
    button->setIcon(Symbols::icon(symbol));
    button->setIconSize(QSize(10, 10));
    button->setFixedSize(37, 22);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(style);
    return button;
}

// No project, or one the item cannot be placed in while it is its project: the fix is another.
bool needsAnotherProject(const DownloadItem& item) {
    // Both the text of the fix button and its click ask this, so that what the button says matches
    // what it does.
    return !item.targetProject || item.previewKind == PreviewKind::refusal;
}

}  // namespace

QueueItemRow::QueueItemRow(const DownloadItem& item, bool isSelected, Actions actions, QueueItemEditor& editor,
                           ThumbnailService& thumbnails, QWidget* parent)
    : QFrame(parent), m_item(item), m_isSelected(isSelected), m_actions(std::move(actions)), m_editor(editor) {
    setObjectName(QStringLiteral("QueueItemRow"));
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 8, 4, 8);
    row->setSpacing(12);

    m_selectButton = new QToolButton(this);
    m_selectButton->setObjectName(QStringLiteral("selectButton"));
    m_selectButton->setAutoRaise(true);
    m_selectButton->setIconSize(QSize(18, 18));
    m_selectButton->setCursor(Qt::PointingHandCursor);
    connect(m_selectButton, &QToolButton::clicked, this, [this] {
        // A callback may be left unset; the click then does nothing. The other callbacks are
        // tested in the same way.
        if (m_actions.onSelect) m_actions.onSelect();
    });
    row->addWidget(m_selectButton);

    m_thumbnail = new ThumbnailView(thumbnails, this);
    row->addWidget(m_thumbnail);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    m_badge = new StatusBadge(this);
    nameLine->addWidget(m_badge);
    m_nameLabel = new ElidedLabel(Qt::ElideRight, this);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    QFont nameFont = m_nameLabel->font();
    nameFont.setPixelSize(13);
    nameFont.setWeight(QFont::Medium);
    m_nameLabel->setFont(nameFont);
    // The name takes the spare width, so it is the part that is shortened when the row is narrow,
    // while badge and count keep their size.
    nameLine->addWidget(m_nameLabel, 1);
    m_countLabel = smallLabel(QString(), 10, palette::secondaryText(), this);
    m_countLabel->setObjectName(QStringLiteral("fileCount"));
    // This replaces the sheet set by smallLabel(), which is why the text colour appears again
    // beside the background.
    m_countLabel->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 7px; padding: 1px 5px;")
                                    .arg(palette::secondaryText().name(QColor::HexArgb),
                                         faded(palette::secondaryText(), 0.12).name(QColor::HexArgb)));
    nameLine->addWidget(m_countLabel);
    column->addLayout(nameLine);

    column->addWidget(buildChoiceLine());
    m_subfolderNote = smallLabel(QString(), 10, kRed, this);
    m_subfolderNote->setObjectName(QStringLiteral("subfolderNote"));
    // Stays hidden until a typed name is refused; see submitSubfolderField().
    column->addWidget(m_subfolderNote);

    m_destinationLine = new QWidget(this);
    auto* destination = new QHBoxLayout(m_destinationLine);
    destination->setContentsMargins(0, 0, 0, 0);
    destination->setSpacing(4);
    auto* arrow = new QLabel(m_destinationLine);
    arrow->setPixmap(Symbols::pixmap(QStringLiteral("arrow.right"), 9));
    arrow->setStyleSheet(QStringLiteral("opacity: 0.6;"));
    // Aligned to the top, so the arrow stays beside the first line when the text wraps.
    destination->addWidget(arrow, 0, Qt::AlignTop);
    // The line where the file goes, or why it goes nowhere and what to do: up to four lines.
    m_destinationLabel = new ElidedLabel(Qt::ElideMiddle, m_destinationLine, 4);
    m_destinationLabel->setObjectName(QStringLiteral("destinationLabel"));
    QFont destinationFont = m_destinationLabel->font();
    destinationFont.setPixelSize(10);
    m_destinationLabel->setFont(destinationFont);
    m_destinationLabel->setStyleSheet(colorStyle(palette::secondaryText()));
    destination->addWidget(m_destinationLabel, 1);
    column->addWidget(m_destinationLine);

    // In its place, why the item goes nowhere and what to do: a reason, never a destination.
    QFont noticeFont = font();
    noticeFont.setPixelSize(10);
    // Returns the whole line and hands its label back through the last argument; refresh() needs
    // both, the line to show or hide and the label for the text.
    m_noticeLine = warningLine(this, noticeFont, palette::secondaryText(), kReasonLines, &m_noticeLabel);
    m_noticeLine->setObjectName(QStringLiteral("noticeLine"));
    m_noticeLabel->setObjectName(QStringLiteral("noticeLabel"));
    column->addWidget(m_noticeLine);

    m_waitingLine = new QWidget(this);
    m_waitingLine->setObjectName(QStringLiteral("waitingLine"));
    auto* waiting = new QHBoxLayout(m_waitingLine);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(4);
    auto* question = new QLabel(m_waitingLine);
    question->setPixmap(tintedSymbol(QStringLiteral("questionmark"), 10, kOrange));
    waiting->addWidget(question);
    // The text never changes, so no label is kept for it; refresh() only shows or hides the line.
    waiting->addWidget(smallLabel(uiText(QStringLiteral("queue.waiting_for_answer")), 10, kOrange, m_waitingLine), 1);
    column->addWidget(m_waitingLine);

    m_failureLine = new QWidget(this);
    auto* failure = new QHBoxLayout(m_failureLine);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(6);
    m_reasonLabel = new ElidedLabel(Qt::ElideMiddle, m_failureLine, kReasonLines);
    m_reasonLabel->setObjectName(QStringLiteral("failureReason"));
    QFont reasonFont = m_reasonLabel->font();
    reasonFont.setPixelSize(11);
    m_reasonLabel->setFont(reasonFont);
    m_reasonLabel->setStyleSheet(colorStyle(palette::secondaryText()));
    failure->addWidget(m_reasonLabel, 1);
    m_fixButton = new QPushButton(m_failureLine);
    m_fixButton->setObjectName(QStringLiteral("fixButton"));
    m_fixButton->setIconSize(QSize(10, 10));
    m_fixButton->setCursor(Qt::PointingHandCursor);
    QFont miniFont = m_fixButton->font();
    miniFont.setPixelSize(10);
    m_fixButton->setFont(miniFont);
    connect(m_fixButton, &QPushButton::clicked, this, [this] {
        // Must be read before onRetry: a retry recomputes the preview and may bring a new item
        // into this row, after which a refusal may no longer be seen and the project choice would
        // not open.
        const bool choose = needsAnotherProject(m_item);
        if (m_actions.onRetry) m_actions.onRetry();
        if (choose && m_actions.onChangeLocation) m_actions.onChangeLocation();
    });
    failure->addWidget(m_fixButton);
    column->addWidget(m_failureLine);

    m_column = column;  // the folder picker joins it when an item needs one

    row->addLayout(column, 1);
    row->addWidget(buildActions());
    // In the queue the space key previews the selection: no button keeps it for itself.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) button->setFocusPolicy(Qt::NoFocus);
    // Has to come last, because it uses the widgets built above without testing for null.
    refresh();
}

QWidget* QueueItemRow::buildChoiceLine() {
    auto* line = new QWidget(this);
    auto* choices = new QHBoxLayout(line);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(8);

    m_typeButton = menuButton(line, QStringLiteral("typeButton"));
    auto* typeMenu = new QMenu(m_typeButton);
    for (AssetType type : kAllAssetTypes) {
        // Unknown can be shown as the item's present type, but it is not something to choose.
        if (type == AssetType::unknown) continue;
        QAction* action = typeMenu->addAction(Symbols::icon(iconName(type)), displayName(type));
        // The type is captured by value, while the id is read at the click, so the menu stays
        // right after setItem() has put another item in the row.
        connect(action, &QAction::triggered, this, [this, type] { m_editor.chooseType(m_item.id, type); });
    }
    m_typeButton->setMenu(typeMenu);
    choices->addWidget(m_typeButton);

    // Shares its place with the type button: refresh() shows one or the other, depending on
    // whether the item is being classified.
    m_classifyingBox = new QWidget(line);
    auto* classifying = new QHBoxLayout(m_classifyingBox);
    classifying->setContentsMargins(0, 0, 0, 0);
    classifying->setSpacing(4);
    classifying->addWidget(new Spinner(11, m_classifyingBox));
    classifying->addWidget(smallLabel(uiText(QStringLiteral("queue.classifying")), 11, palette::secondaryText(),
                                      m_classifyingBox));
    choices->addWidget(m_classifyingBox);

    m_genreLabel = smallLabel(QString(), 11, kPurple, line);
    m_genreLabel->setObjectName(QStringLiteral("genreLabel"));
    choices->addWidget(m_genreLabel);
    m_moodLabel = smallLabel(QString(), 11, kCyan, line);
    m_moodLabel->setObjectName(QStringLiteral("moodLabel"));
    choices->addWidget(m_moodLabel);

    // Kept as a member because it is hidden together with the category button. The bullet before
    // the subfolder button stays visible and needs no member.
    m_categoryBullet = bullet(line);
    choices->addWidget(m_categoryBullet);
    m_categoryButton = menuButton(line, QStringLiteral("categoryButton"));
    m_categoryMenu = new QMenu(m_categoryButton);
    // Filled on opening, so the check mark follows the category the item has at that moment.
    connect(m_categoryMenu, &QMenu::aboutToShow, this, &QueueItemRow::fillCategoryMenu);
    m_categoryButton->setMenu(m_categoryMenu);
    choices->addWidget(m_categoryButton);

    choices->addWidget(bullet(line));
    m_subfolderButton = menuButton(line, QStringLiteral("subfolderButton"));
    m_subfolderMenu = new QMenu(m_subfolderButton);
    // The disk is read when the menu opens, not whenever the row is drawn.
    connect(m_subfolderMenu, &QMenu::aboutToShow, this, &QueueItemRow::fillSubfolderMenu);
    m_subfolderButton->setMenu(m_subfolderMenu);
    choices->addWidget(m_subfolderButton);

    m_subfolderField = new QLineEdit(line);
    m_subfolderField->setObjectName(QStringLiteral("subfolderField"));
    m_subfolderField->setPlaceholderText(uiText(QStringLiteral("Add subfolder")));
    m_subfolderField->setFixedWidth(120);
    QFont fieldFont = m_subfolderField->font();
    fieldFont.setPixelSize(11);
    m_subfolderField->setFont(fieldFont);
    // Only the return key submits. Leaving the field does nothing, and the cancel button discards
    // the text.
    connect(m_subfolderField, &QLineEdit::returnPressed, this, &QueueItemRow::submitSubfolderField);
    choices->addWidget(m_subfolderField);
    m_subfolderCancel = new QToolButton(line);
    m_subfolderCancel->setObjectName(QStringLiteral("subfolderCancel"));
    m_subfolderCancel->setAutoRaise(true);
    m_subfolderCancel->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill")));
    m_subfolderCancel->setIconSize(QSize(11, 11));
    connect(m_subfolderCancel, &QToolButton::clicked, this, &QueueItemRow::closeSubfolderField);
    choices->addWidget(m_subfolderCancel);
    // Takes up the rest of the width, so that the visible controls stay together on the left.
    choices->addStretch();
    return line;
}

QWidget* QueueItemRow::buildActions() {
    auto* actions = new QWidget(this);
    actions->setFixedWidth(kActionsWidth);
    auto* pair = new QHBoxLayout(actions);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(6);
    m_revealButton = iconButton(QStringLiteral("folder.fill"), actions,
                                QStringLiteral("QPushButton { border: 1px solid rgba(0,0,0,0.18); border-radius: 5px; "
                                               "background: white; }"));
    m_revealButton->setObjectName(QStringLiteral("revealButton"));
    m_revealButton->setToolTip(uiText(QStringLiteral("Open in Finder")));
    connect(m_revealButton, &QPushButton::clicked, this, [this] {
        if (m_actions.onOpenInFinder) m_actions.onOpenInFinder();
    });
    pair->addWidget(m_revealButton);
    // The disabled state has its own paler green, since refresh() often disables this button while
    // it stays in view.
    m_processButton = iconButton(QStringLiteral("play.fill"), actions,
                                 QStringLiteral("QPushButton { border: none; border-radius: 5px; background: %1; }"
                                                "QPushButton:disabled { background: %2; }")
                                     .arg(kGreen.name(), faded(kGreen, 0.35).name(QColor::HexArgb)));
    m_processButton->setObjectName(QStringLiteral("processButton"));
    connect(m_processButton, &QPushButton::clicked, this, [this] {
        if (m_actions.onProcess) m_actions.onProcess();
    });
    pair->addWidget(m_processButton);
    return actions;
}

void QueueItemRow::setItem(const DownloadItem& item) {
    // An equal item costs no redraw. A field left out of the item's comparison would therefore not
    // reach the screen when it alone changes.
    if (item == m_item) return;
    m_item = item;
    refresh();
}

void QueueItemRow::setWaitingForAnswer(bool waiting) {
    // Waiting is not part of the item, so it arrives separately and survives a setItem().
    if (waiting == m_waitingForAnswer) return;
    m_waitingForAnswer = waiting;
    refresh();
}

void QueueItemRow::setSelected(bool selected) {
    if (selected == m_isSelected) return;
    m_isSelected = selected;
    refresh();
}

// Called by refresh() when an item first needs a folder chosen by hand. The picker is made once;
// afterwards it is only hidden and shown again.
void QueueItemRow::addManualPicker() {
    ManualFolderPicker::Actions pickerActions;
    pickerActions.onSelect = [this](const QString& folder) {
        // The row keeps the choice as well, because refresh() hands it to the picker again each
        // time it runs.
        m_selectedManualFolder = folder;
        m_manualPicker->setSelection(folder);
    };
    // Storing the folder also clears needsManualClassification, so the picker disappears once the
    // changed item comes back through setItem().
    pickerActions.onConfirm = [this](const QString& folder) { m_editor.chooseManualFolder(m_item.id, folder); };
    pickerActions.onSkip = [this] { m_editor.skip(m_item.id); };
    m_manualPicker = new ManualFolderPicker(std::move(pickerActions), this);
    // The constructor's loop has already run by now, even when its own closing refresh() adds the
    // picker.
    for (QAbstractButton* button : m_manualPicker->findChildren<QAbstractButton*>()) button->setFocusPolicy(Qt::NoFocus);
    m_column->addWidget(m_manualPicker);
}

// Sets the widgets from the current state without working out what changed, so it can be called
// again at no risk of a different result. Only the two looks at the disk, the folder test and the
// list of project folders, are remembered between calls.
void QueueItemRow::refresh() {
    const DownloadItem& item = m_item;
    const bool classifying = item.status == ItemStatus::classifying;

    m_selectButton->setIcon(selectionIcon(m_isSelected));
    m_selectButton->setToolTip(uiText(m_isSelected ? QStringLiteral("queue.deselect") : QStringLiteral("queue.select")));

    if (item.path != m_folderTestPath) {  // one look at the disk per path
        m_folderTestPath = item.path;
        // Has to be settled before the thumbnail and the manual picker, which are both given the
        // answer further down.
        m_isFolder = QFileInfo(item.path).isDir();
    }
    m_thumbnail->setInputs(item.path, m_isFolder, item.predictedType, classifying);

    m_badge->setStatus(item.status, item.failureReason);
    m_nameLabel->setFullText(QFileInfo(item.path).fileName());
    // An item without a list of child files counts as 0, which hides the count just as an empty
    // list does.
    const int childCount = item.childFiles ? int(item.childFiles->size()) : 0;
    m_countLabel->setVisible(childCount > 0);
    m_countLabel->setText(uiPlural(QStringLiteral("queue.file_count"), childCount));

    m_typeButton->setVisible(!classifying);
    m_classifyingBox->setVisible(classifying);
    m_typeButton->setText(displayName(item.predictedType));
    m_typeButton->setIcon(Symbols::icon(iconName(item.predictedType)));
    m_typeButton->setStyleSheet(menuButtonStyle(palette::accent()));

    const bool music = item.predictedType == AssetType::music;
    const bool sfx = item.predictedType == AssetType::sfx;
    m_genreLabel->setVisible(music && item.predictedGenre);
    // The text is set even while the label is hidden, so a missing genre must fall back to an
    // empty string. The mood below follows the same pattern.
    m_genreLabel->setText(QStringLiteral("• ") + item.predictedGenre.value_or(QString()));
    m_moodLabel->setVisible(music && item.predictedMood);
    m_moodLabel->setText(QStringLiteral("• ") + item.predictedMood.value_or(QString()));
    m_categoryBullet->setVisible(sfx);
    m_categoryButton->setVisible(sfx);
    m_categoryButton->setText(item.predictedSfxCategory.value_or(uiText(QStringLiteral("queue.category_placeholder"))));
    // Orange marks a chosen category, the secondary colour the placeholder. The subfolder button
    // does the same with green.
    m_categoryButton->setStyleSheet(menuButtonStyle(item.predictedSfxCategory ? kOrange : palette::secondaryText()));

    m_subfolderButton->setVisible(!m_isAddingSubfolder);
    m_subfolderField->setVisible(m_isAddingSubfolder);
    m_subfolderCancel->setVisible(m_isAddingSubfolder);
    // An empty note would still take up a line in the column, so it is shown only with text in it
    // and the field open.
    m_subfolderNote->setVisible(m_isAddingSubfolder && !m_subfolderNote->text().isEmpty());
    m_subfolderButton->setText(item.targetSubfolder.value_or(uiText(QStringLiteral("queue.subfolder"))));
    m_subfolderButton->setStyleSheet(menuButtonStyle(item.targetSubfolder ? kGreen : palette::secondaryText()));

    // Only a queued item shows its preview. A failed one, for instance, may still hold a preview
    // but shows its failure line instead.
    const bool hasLine = item.status == ItemStatus::queued && item.previewPath && !item.previewPath->isEmpty();
    // For the other kinds previewPath holds a sentence rather than a path, so it must not appear
    // behind the destination arrow.
    const bool saysWhy = item.previewKind != PreviewKind::destination;
    m_destinationLine->setVisible(hasLine && !saysWhy);
    m_destinationLabel->setFullText(saysWhy ? QString() : item.previewPath.value_or(QString()));
    // Filed, but its download could not be removed where it lay: said where the reason would be.
    const bool stayed = item.status == ItemStatus::completed && item.sourceStayed;
    // Never visible together with the destination line: that one needs a queued item without a
    // reason, while this one needs a reason, or a completed item whose download stayed behind.
    m_noticeLine->setVisible((hasLine && saysWhy) || stayed);
    // The stayed case is tested first, as a completed item may still carry a reason from an
    // earlier preview.
    m_noticeLabel->setFullText(stayed    ? uiText(QStringLiteral("status.completed.source_stayed"))
                               : saysWhy ? breakableAtSlashes(item.previewPath.value_or(QString()))
                                         : QString());

    const bool failed = item.status == ItemStatus::failed;
    m_failureLine->setVisible(failed);
    // A failure without a recorded reason leaves the fix button alone on its line.
    m_reasonLabel->setVisible(item.failureReason.has_value());
    m_reasonLabel->setFullText(breakableAtSlashes(item.failureReason.value_or(QString())));
    // A failed item with a project and no refusal offers a plain retry. With no project, or with a
    // refusal, the button asks for another project, and its click opens that choice after the
    // retry.
    if (!needsAnotherProject(item)) {
        m_fixButton->setText(uiText(QStringLiteral("queue.fix.retry")));
        m_fixButton->setIcon(Symbols::icon(QStringLiteral("arrow.counterclockwise")));
        m_fixButton->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid rgba(0,0,0,0.2); border-radius: 4px; "
                                                  "padding: 1px 6px; background: white; }"));
    } else {
        m_fixButton->setText(uiText(QStringLiteral("queue.fix.select_project")));
        m_fixButton->setIcon(Symbols::icon(QStringLiteral("folder.badge.plus")));
        m_fixButton->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 4px; "
                                                  "padding: 1px 6px; color: %1; background: white; }")
                                       .arg(kBlue.name()));
    }

    // After this line the picker exists whenever the item needs one, so the block below uses it
    // without a test. An item that never needs one never pays for it.
    if (item.needsManualClassification && !m_manualPicker) addManualPicker();
    if (m_manualPicker) m_manualPicker->setVisible(item.needsManualClassification);
    if (item.needsManualClassification) {
        // The project's folders are read once per item, not on a change of selection or hover.
        if (m_manualFoldersFor != item) {
            m_manualFoldersFor = item;
            m_manualPicker->setFolders(m_editor.getProjectSubfolders(item));
        }
        m_manualPicker->setForFolder(m_isFolder);
        // Given after the folders, so that a choice made before this refresh is marked in the list
        // now shown.
        m_manualPicker->setSelection(m_selectedManualFolder);
    }

    m_waitingLine->setVisible(m_waitingForAnswer);
    const bool processing = item.status == ItemStatus::processing;
    m_processButton->setIcon(Symbols::icon(processing ? QStringLiteral("hourglass") : QStringLiteral("play.fill")));
    // Pressing it while the question is open brings the question forward. The placement passes a
    // classifying item over: its type, and so its folder, are not known yet.
    // A file that cannot be placed in its project is not offered for placing: its line says why.
    const bool refused = item.previewKind == PreviewKind::refusal;
    // The first case that holds gives the text. Waiting comes before processing because a waiting
    // item can still be pressed, and the tooltip must say what that press does.
    m_processButton->setToolTip(uiText(m_waitingForAnswer ? QStringLiteral("queue.show_question")
                                       : processing       ? QStringLiteral("queue.processing")
                                       : classifying      ? QStringLiteral("queue.process_classifying")
                                       : refused          ? QStringLiteral("queue.process_refused")
                                                          : QStringLiteral("queue.process")));
    // A queued item with a project and a normal preview can be processed; without a project it
    // cannot. An open question enables the button whatever the status. Failed and skipped items
    // are not excluded, as long as they have a project and are not refused.
    m_processButton->setEnabled(m_waitingForAnswer || (!processing && !classifying && !refused &&
                                                       item.status != ItemStatus::completed &&
                                                       item.targetProject.has_value()));
    // Selection is painted by paintEvent() and not by a child widget, so the row itself has to be
    // repainted.
    update();
}

void QueueItemRow::fillCategoryMenu() {
    // Deletes the menu's own actions with their connections, so that entries do not pile up from
    // one opening to the next.
    m_categoryMenu->clear();
    for (const QString& category : QueueItemEditor::sfxCategories()) {
        // An item without a category equals none of the names, so no entry gets the check mark.
        const bool current = m_item.predictedSfxCategory == category;
        QAction* action = current ? m_categoryMenu->addAction(Symbols::icon(QStringLiteral("checkmark")), category)
                                  : m_categoryMenu->addAction(category);
        connect(action, &QAction::triggered, this, [this, category] {
            m_editor.chooseSfxCategory(m_item.id, category);
        });
    }
}

void QueueItemRow::fillSubfolderMenu() {
    m_subfolderMenu->clear();
    const QIcon check = Symbols::icon(QStringLiteral("checkmark"));
    QAction* none = m_subfolderMenu->addAction(uiText(QStringLiteral("queue.no_subfolder")));
    // No subfolder is a choice like the others and carries the check mark when it is the current
    // one.
    if (!m_item.targetSubfolder) none->setIcon(check);
    connect(none, &QAction::triggered, this, [this] { m_editor.chooseSubfolder(m_item.id, std::nullopt); });
    // None means there is nothing to offer, and then the separator is left out too. The menu still
    // has its first entry and the one for adding a name.
    if (const auto existing = m_editor.detectExistingSubfolders(m_item)) {
        m_subfolderMenu->addSeparator();
        for (const QString& name : *existing) {
            QAction* action = m_subfolderMenu->addAction(name);
            action->setObjectName(QStringLiteral("existingSubfolder"));
            if (m_item.targetSubfolder == name) action->setIcon(check);
            connect(action, &QAction::triggered, this, [this, name] { m_editor.chooseSubfolder(m_item.id, name); });
        }
    }
    m_subfolderMenu->addSeparator();
    QAction* add = m_subfolderMenu->addAction(Symbols::icon(QStringLiteral("plus")), uiText(QStringLiteral("Add subfolder...")));
    connect(add, &QAction::triggered, this, &QueueItemRow::openSubfolderField);
}

void QueueItemRow::openSubfolderField() {
    m_isAddingSubfolder = true;
    m_subfolderNote->clear();
    // Shows the field and hides the button first, so that the focus goes to a field already in
    // view.
    refresh();
    m_subfolderField->setFocus();
}

void QueueItemRow::submitSubfolderField() {
    const auto result = m_editor.submitNewSubfolder(m_item.id, m_subfolderField->text());
    // A refused name keeps the field open with its text, so it can be corrected. The label gives a
    // general sentence and the tooltip the reason from the check.
    if (result.outcome == QueueItemEditor::NameOutcome::refused) {
        m_subfolderNote->setText(uiText(QStringLiteral("queue.subfolder_invalid")));
        m_subfolderNote->setToolTip(result.note);
        // No refresh() follows on this path, so the note is shown here.
        m_subfolderNote->show();
        return;
    }
    // Reached for a stored name and for an empty one alike: pressing return in an empty field
    // simply closes it.
    closeSubfolderField();
}

// Ends both a finished entry and a cancelled one. Text and note are cleared so that the next
// opening starts empty.
void QueueItemRow::closeSubfolderField() {
    m_isAddingSubfolder = false;
    m_subfolderField->clear();
    m_subfolderNote->clear();
    refresh();
}

void QueueItemRow::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    // Hovering changes only the painted background, so a repaint is enough and refresh() is not
    // needed.
    m_isHovered = true;
    update();
}

void QueueItemRow::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    m_isHovered = false;
    update();
}

void QueueItemRow::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // Acts on release and only inside the row, so dragging out before letting go cancels the
    // click. Enabled buttons take their own clicks, so this serves the area around them.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_actions.onChangeLocation)
        m_actions.onChangeLocation();
}

void QueueItemRow::paintEvent(QPaintEvent* event) {
    // The tint is painted before the frame, and child widgets are drawn after their parent, so it
    // lies behind the row's content. Hovered and selected share one tint; the selection icon tells
    // them apart.
    if (m_isHovered || m_isSelected) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, faded(palette::accent(), 0.1));
    }
    QFrame::paintEvent(event);
}

}  // namespace kestrune
